/*
 * Checks that an exception thrown in an event handler ends as a message box while the program
 * keeps running, and what text that box shows. Errors reach the box from a clicked button, from a
 * report queued for the event loop, or from a direct call of Guarded. The tests that expect
 * messages create a CapturedMessages first and then read prompts and titles from its list.
 */
#include "captured_messages.h"
#include "runtime/runtime_error.h"
#include "support/case_name.h"
#include "ui/application.h"
#include "ui/command_button.h"
#include "ui/event_guard.h"
#include "ui/form.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace varnel::ui {
namespace {

TEST(EventGuardTest, ReportsAHandlersRunTimeErrorAndTheProgramKeepsRunning)
{
    test::CapturedMessages captured;
    Form form("Guarded", 200, 60, StartUpPosition::WindowsDefault);
    CommandButton failing(form, "Fail", 0, 0, 80, 29);
    CommandButton working(form, "Work", 90, 0, 80, 29);
    failing.OnClick([] { throw RuntimeError(errors::TypeMismatch, "Type mismatch"); });
    bool worked = false;
    working.OnClick([&] { worked = true; });
    // The children come in order of creation: index 0 is Fail, index 1 is Work.
    const auto buttons = test::WindowTitled(QStringLiteral("Guarded"))->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);

    buttons[0]->click(); // the exception must not leave the click
    ASSERT_EQ(captured.messages.size(), 1u);
    EXPECT_EQ(captured.messages[0].prompt, "Run-time error '13':\n\nType mismatch");
    EXPECT_EQ(captured.messages[0].title, QApplication::applicationName().toStdString());

    // Events go on: a queued one runs and another handler works.
    bool queuedRan = false;
    // Queued after the failure, so it shows that the event loop still delivers.
    QTimer::singleShot(0, [&] { queuedRan = true; });
    DoEvents();
    buttons[1]->click();
    EXPECT_TRUE(queuedRan);
    EXPECT_TRUE(worked);
    // Still the one message from Fail: neither the queued event nor Work added a report.
    EXPECT_EQ(captured.messages.size(), 1u);
}

TEST(EventGuardTest, ALaterReportWaitsForTheEventLoop)
{
    test::CapturedMessages captured;
    // Queues the report and returns; DoEvents below is what delivers it.
    ReportRunTimeErrorLater(RuntimeError(errors::Overflow, "Overflow"));
    EXPECT_TRUE(captured.messages.empty()) << "no message box while the caller is still running";
    DoEvents();
    ASSERT_EQ(captured.messages.size(), 1u);
    EXPECT_EQ(captured.messages[0].prompt, "Run-time error '6':\n\nOverflow");
}

TEST(EventGuardTest, ReportsExceptionsThatAreNoRunTimeErrors)
{
    test::CapturedMessages captured;
    Guarded([] { throw std::logic_error("broken invariant"); });
    // An int has no what(), so just the common start of the text is checked below.
    Guarded([] { throw 42; });
    ASSERT_EQ(captured.messages.size(), 2u);
    EXPECT_EQ(captured.messages[0].prompt, "Run-time error:\n\nbroken invariant");
    EXPECT_NE(captured.messages[1].prompt.find("Run-time error"), std::string::npos);
}

struct ErrorTextCase {
    const char* name;
    // Signed, so that an HRESULT with its top bit set is a negative number.
    int32_t number;
    const char* expected;
};

void PrintTo(const ErrorTextCase& c, std::ostream* os) { *os << c.number; }

class RunTimeErrorTextTest : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(RunTimeErrorTextTest, NamesTheNumberAsThePlatformDoes)
{
    EXPECT_EQ(RunTimeErrorText(RuntimeError(GetParam().number, "What went wrong")), GetParam().expected);
}

// 0x80020005 is 2147614725 unsigned; less 4294967296 that gives -2147352571, the decimal number
// expected before the hexadecimal one.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RunTimeErrorTextTest,
    ::testing::Values(ErrorTextCase{"Overflow", errors::Overflow, "Run-time error '6':\n\nWhat went wrong"},
                      // HRESULTs are negative: the decimal number and its hexadecimal form
                      ErrorTextCase{"Hresult", static_cast<int32_t>(0x80020005u),
                                    "Run-time error '-2147352571 (80020005)':\n\nWhat went wrong"}),
    varnel::test::RowName{});

TEST(MessageBoxTest, GivesAnEmptyTitleTheProgramsName)
{
    test::CapturedMessages captured;
    MsgBox("Hello");
    MsgBox("Hello", "Greeting");
    ASSERT_EQ(captured.messages.size(), 2u);
    EXPECT_EQ(captured.messages[0].title, QApplication::applicationName().toStdString());
    EXPECT_EQ(captured.messages[1].title, "Greeting");
}

} // namespace
} // namespace varnel::ui
