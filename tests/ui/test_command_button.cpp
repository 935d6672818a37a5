/*
 * Tests how a command button's caption reaches Qt, how its clicks and enabled state behave, and
 * how tab indexes order the controls of a form. The caption rules run as a table of cases against
 * ToQtCaption alone. The other tests build real forms, then look up the Qt widgets behind them and
 * compare what those widgets report.
 */
#include "support/case_name.h"
#include "ui/caption.h"
#include "ui/command_button.h"
#include "ui/form.h"
#include "ui/picture_box.h"
#include "widget_lookup.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace varnel::ui {
namespace {

struct CaptionCase {
    // RowName reads this member to name the case, so it must differ from row to row.
    const char* name;
    const char* caption;
    const char* qtText; // what Qt is given: "&&" is Qt's escaped "&"
};

// GoogleTest finds this by argument-dependent lookup and prints the caption when a case fails,
// rather than the bytes of the struct.
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << '"' << c.caption << '"'; }

class CaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionTest, ShowsDoubledAmpersandAsOneAndMakesNoAccessKey)
{
    EXPECT_EQ(ToQtCaption(GetParam().caption).toStdString(), GetParam().qtText);
}

// In "&&&Both" one pair survives as Qt's escaped ampersand and the odd one is dropped, which
// leaves "&&Both".
INSTANTIATE_TEST_SUITE_P(Captions, CaptionTest,
                         ::testing::Values(CaptionCase{"Plain", "Get Data", "Get Data"},
                                           CaptionCase{"DoubledAmpersand", "Close Plugin && Transfer Data",
                                                       "Close Plugin && Transfer Data"},
                                           CaptionCase{"AccessKey", "&Open", "Open"}, // an access key on the platform
                                           CaptionCase{"TrailingAmpersand", "Trailing&", "Trailing"},
                                           CaptionCase{"ThreeAmpersands", "&&&Both", "&&Both"},
                                           CaptionCase{"TrailingBlanks", "Open  ", "Open  "}, // trailing blanks stay
                                           CaptionCase{"Empty", "", ""}),
                         varnel::test::RowName{});

TEST(CommandButtonTest, ShowsTheCaptionWithoutShortcutAndRunsItsClick)
{
    Form form("Buttons", 200, 60, StartUpPosition::WindowsDefault);
    CommandButton button(form, "Close Plugin && Transfer Data", 10, 6, 150, 29);
    int clicks = 0;
    button.OnClick([&] { ++clicks; });

    auto* shown = test::ChildOf<QPushButton>(QStringLiteral("Buttons"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("Close Plugin && Transfer Data"));
    EXPECT_TRUE(shown->shortcut().isEmpty());
    EXPECT_FALSE(shown->isDefault());
    EXPECT_FALSE(shown->autoDefault());
    EXPECT_EQ(shown->geometry(), QRect(10, 6, 150, 29));
    EXPECT_EQ(button.Caption(), "Close Plugin && Transfer Data");

    shown->click();
    button.SetEnabled(false);
    shown->click(); // a disabled button does not click
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.Enabled());
}

TEST(TabOrderTest, FollowsTheTabIndexesNotTheOrderOfMaking)
{
    // The plug-in's window: Get Data 2, Modify Image 0, Close 3, picture area 1.
    Form form("Tab order", 594, 421, StartUpPosition::WindowsDefault);
    // The controls are made with indexes 2, 0, 3, 1, so a focus chain in order of construction
    // could not pass.
    CommandButton getData(form, "Get Data", 8, 6, 111, 29);
    CommandButton modifyImage(form, "Modify Image", 129, 6, 111, 29);
    CommandButton close(form, "Close", 250, 6, 195, 29);
    PictureBox picture(form, 1, 44, 593, 377);
    getData.SetTabIndex(2);
    modifyImage.SetTabIndex(0);
    close.SetTabIndex(3);
    picture.SetTabIndex(1);

    QWidget* window = test::WindowTitled(QStringLiteral("Tab order"));
    const auto name = [&](QWidget* widget) {
        if (auto* button = qobject_cast<QPushButton*>(widget))
            return button->text();
        // The picture is not a QPushButton, so it is recognised by its top left corner at (1, 44);
        // an unexpected widget gives an empty name, which fails the comparison.
        return widget == window->childAt(1, 44) ? QStringLiteral("picture") : QString();
    };
    QStringList order;
    QWidget* widget = window->childAt(129, 6); // Modify Image
    // The focus chain is a ring, so the walk ends on coming back to Modify Image. The test comes
    // last because the first widget already meets the end condition.
    do {
        // The chain may also hold widgets that Tab does not stop at, and these are left out.
        if (widget->focusPolicy() & Qt::TabFocus)
            order << name(widget);
        widget = widget->nextInFocusChain();
    } while (widget != window->childAt(129, 6));
    EXPECT_EQ(order, (QStringList{QStringLiteral("Modify Image"), QStringLiteral("picture"), QStringLiteral("Get Data"),
                                  QStringLiteral("Close")}));
}

} // namespace
} // namespace varnel::ui
