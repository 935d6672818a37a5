/*
 * Checks a form's life as a window: its fixed size and buttons, its place on the screen, its
 * unloading, its mouse pointer and its part in ending the program. CountingForm counts the unload
 * events and can run a callback in them, which lets a test make the event fail. The tests reach
 * the underlying QWidget by its title, so the forms carry distinct captions. Most steps act
 * directly on a shown form, while the test of the program's end works through timers inside the
 * application's event loop.
 */
#include "captured_messages.h"
#include "ui_test_application.h"
#include "runtime/runtime_error.h"
#include "ui/application.h"
#include "ui/form.h"
#include "support/wait_until.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QWindow>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace varnel::ui {
namespace {

class CountingForm : public Form {
public:
    explicit CountingForm(const std::string& caption, std::function<void()> onUnload = {})
        : Form(caption, 618, 489, StartUpPosition::CenterScreen), onUnload_(std::move(onUnload))
    {
    }
    int unloads = 0;

protected:
    // Counts before running the callback, so that an event that throws is still counted.
    void OnUnload() override
    {
        ++unloads;
        // Calling an empty std::function would throw std::bad_function_call, and most tests pass
        // no callback.
        if (onUnload_)
            onUnload_();
    }

private:
    std::function<void()> onUnload_;
};

TEST(FormTest, IsAFixedWindowOfTheClientSizeWithACloseBoxOnly)
{
    CountingForm form("Fixed");
    form.Show();
    QWidget* window = test::WindowTitled(QStringLiteral("Fixed"));
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(window->size(), QSize(618, 489));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), QSize(618, 489));
    EXPECT_EQ(window->maximumSize(), QSize(618, 489));
    EXPECT_EQ(form.ClientWidth(), 618);
    EXPECT_EQ(form.ClientHeight(), 489);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->isVisible());
}

TEST(FormTest, CenterScreenPutsTheWindowInTheMiddleOfTheScreen)
{
    CountingForm form("Centred");
    form.Show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect window = test::WindowTitled(QStringLiteral("Centred"))->frameGeometry();
    // Compares the left margin with the right one. On an area from 0 to 799, a frame from 91 to
    // 708 leaves 91 on both sides. Two pixels of slack allow for odd remainders.
    EXPECT_LE(std::abs((window.left() - area.left()) - (area.right() - window.right())), 2);
    EXPECT_LE(std::abs((window.top() - area.top()) - (area.bottom() - window.bottom())), 2);
}

TEST(FormTest, UnloadRaisesTheEventOnceAndHidesTheWindow)
{
    CountingForm byCall("Unloaded by call");
    CountingForm byCloseBox("Unloaded by close box");
    byCall.Show();
    byCloseBox.Show();

    byCall.Unload();
    // The second call finds the form unloaded and must not raise the event again.
    byCall.Unload();
    // Closing the widget itself takes the route of the close box, which must end in the same state
    // as Unload.
    test::WindowTitled(QStringLiteral("Unloaded by close box"))->close();

    for (const CountingForm* form : {&byCall, &byCloseBox}) {
        EXPECT_EQ(form->unloads, 1);
        EXPECT_FALSE(form->Loaded());
    }
    // The window is still found by its title after unloading: it is hidden, not deleted.
    EXPECT_FALSE(test::WindowTitled(QStringLiteral("Unloaded by call"))->isVisible());
    EXPECT_FALSE(test::WindowTitled(QStringLiteral("Unloaded by close box"))->isVisible());
}

TEST(FormTest, AnUnloadEventThatFailsIsReportedAndTheFormClosesAllTheSame)
{
    test::CapturedMessages captured;
    CountingForm form("Failing unload", [] { throw RuntimeError(errors::Overflow, "Overflow"); });
    form.Show();
    // The exception must stay inside this call; if it got out, the checks below would not run.
    form.Unload();
    EXPECT_FALSE(form.Loaded());
    EXPECT_FALSE(test::WindowTitled(QStringLiteral("Failing unload"))->isVisible());
    ASSERT_EQ(captured.messages.size(), 1u);
    EXPECT_EQ(captured.messages[0].prompt, "Run-time error '6':\n\nOverflow");
}

TEST(FormTest, TheProgramEndsWhenItsLastFormUnloads)
{
    CountingForm first("First");
    CountingForm second("Second");
    first.Show();
    second.Show();
    // Timers, because the forms have to unload while Run is executing its event loop.
    QTimer::singleShot(0, [&] { first.Unload(); });
    // That this runs shows the loop outlived the first form; unloading the second is what ends it,
    // with exit code 0.
    QTimer::singleShot(10, [&] {
        EXPECT_EQ(first.unloads, 1);
        second.Unload();
    });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); }); // bound: fails below, never hangs
    EXPECT_EQ(test::TheApplication().Run(), 0);
    EXPECT_EQ(second.unloads, 1);
}

TEST(FormTest, TheHourglassPointerShowsOverTheWindowAtOnce)
{
    CountingForm form("Pointer");
    form.Show();
    QWidget* window = test::WindowTitled(QStringLiteral("Pointer"));

    form.SetMousePointer(11);
    EXPECT_EQ(form.MousePointer(), 11);
    // Set once a widget has a cursor of its own instead of its parent's.
    EXPECT_TRUE(window->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);

    form.SetMousePointer(0);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);

    for (int invalid : {-1, 16, 99}) {
        try {
            form.SetMousePointer(invalid);
            ADD_FAILURE() << "pointer " << invalid << " was accepted";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), errors::InvalidPropertyValue);
        }
    }
    // A refused value leaves the pointer as it was before the loop.
    EXPECT_EQ(form.MousePointer(), 0);
}

// The hourglass is loaded while the program idles after its first frame; that must show
// nothing: no other window, and the form's own pointer as it was.
TEST(FormTest, PreparingTheHourglassAfterTheFirstFrameShowsNothing)
{
    CountingForm form("Idle");
    form.Show();
    QWidget* window = test::WindowTitled(QStringLiteral("Idle"));
    // The first frame is painted on exposure, and the preparation runs once that is done.
    ASSERT_TRUE(varnel::test::WaitUntil([&] { return window->windowHandle()->isExposed(); }));
    // Handles what the exposure queued, so that the preparation has had its turn before the
    // checks.
    QCoreApplication::processEvents();

    for (QWindow* other : QGuiApplication::topLevelWindows())
        EXPECT_TRUE(other == window->windowHandle() || !other->isVisible()) << other->title().toStdString();
    // Still without a cursor of its own: the preparation did not touch the form's pointer.
    EXPECT_FALSE(window->testAttribute(Qt::WA_SetCursor));
    form.SetMousePointer(11);
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
}

} // namespace
} // namespace varnel::ui
