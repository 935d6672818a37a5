// Both programs' windows used from the keyboard alone, and what a screen reader is told
// about them: on the offscreen platform, through the keys' events and Qt's accessible
// interfaces, which the AT-SPI bridge passes on unchanged.
#include "ui/command_button.h"
#include "ui/form.h"
#include "ui/image_list.h"
#include "ui/picture_box.h"
#include "ui/toolbar.h"

#include "support/accessible_lookup.h"
#include "support/case_name.h"
#include "support/wait_until.h"
#include "widget_lookup.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// GoogleTest finds PrintTo through the namespace of the argument's type, so this one has to stay
// in the global namespace with QString. Moved into varnel::ui it would no longer be found.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varnel::ui {
namespace {

// A key pressed and let go on the widget with the focus, as the window system delivers it.
void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Read once, before either event: a Tab press moves the focus, and the release still goes to
    // the widget that took the press.
    QWidget* focused = QApplication::focusWidget();
    // ASSERT_NE returns from this function alone; a test that must stop here too wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(focused, nullptr) << "no widget has the focus";
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    // sendEvent runs the handlers before it returns, so the events can live on the stack and
    // callers can check the result at once, without an event loop.
    QApplication::sendEvent(focused, &press);
    QApplication::sendEvent(focused, &release);
}

QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<none>");
}

QString FocusedName() { return QApplication::focusWidget() ? AccessibleName(QApplication::focusWidget()) : QString(); }

// The names that Tab visits from the focus, one per press, count times.
QStringList TabThrough(int count, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QStringList visited;
    for (int i = 0; i < count; ++i) {
        // Qt takes Key_Tab with ShiftModifier as a step backwards, so the same key serves both
        // directions. The name is read after the press, so the widget that had the focus at the
        // start is listed only if the tabs come round to it.
        PressKey(Qt::Key_Tab, modifiers);
        visited << FocusedName();
    }
    return visited;
}

// Has to succeed before any key is sent: QApplication has a focus widget only while one of its
// windows is active. Activation may arrive later than the request, hence the wait.
void Activate(const QString& title)
{
    QWidget* window = test::WindowTitled(title);
    ASSERT_NE(window, nullptr) << title.toStdString();
    window->activateWindow();
    ASSERT_TRUE(varnel::test::WaitUntil([&] { return QApplication::activeWindow() == window; })) << title.toStdString();
}

// The host's window: the toolbar with a disabled Run Plugin, and the picture area below.
class HostWindow : public Form {
public:
    HostWindow() : Form("Keyboard host", 618, 489, StartUpPosition::WindowsDefault)
    {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 200));
        const QString file = folder.filePath(QStringLiteral("icon.png"));
        image.save(file);
        images.Add(file.toStdString());
        // Made in the body because images must hold its icon first, and member initialisers run
        // before that. The toolbar's 40 pixels and the picture's 449 fill the window's 489.
        toolbar = std::make_unique<Toolbar>(*this, images, 40);
        picture = std::make_unique<PictureBox>(*this, 0, 40, 618, 449);
        // Separators take an index too: Open is 1, Run Plugin 3 and Exit 5. The tests rely on
        // these numbers in Buttons(3) and in the 5 expected in clicked, so an item added before
        // them shifts both.
        toolbar->AddButton("Open  ", 1);
        toolbar->AddSeparator();
        toolbar->AddButton("Run Plugin", 1).SetEnabled(false);
        toolbar->AddSeparator();
        toolbar->AddButton("Exit  ", 1);
        toolbar->OnButtonClick([this](const ToolbarButton& button) { clicked.push_back(button.Index()); });
    }

    // Matches the accessible name, not the caption, so "Exit" finds the button whose text is
    // "Exit" with two blanks. Returns null when no button matches. The window found by title is
    // used directly, so show the host first.
    QAbstractButton* Shown(const QString& name) const
    {
        for (auto* button : test::WindowTitled(QStringLiteral("Keyboard host"))->findChildren<QAbstractButton*>())
            if (AccessibleName(button) == name)
                return button;
        return nullptr;
    }

    // Declared first and so destroyed last: the folder with the icon file outlives the image list
    // and the toolbar.
    QTemporaryDir folder;
    ImageList images;
    std::unique_ptr<Toolbar> toolbar;
    std::unique_ptr<PictureBox> picture;
    std::vector<int> clicked;
};

// The plug-in's window, made in its order and given its tab indexes.
class PluginWindow : public Form {
public:
    PluginWindow() : Form("Keyboard plug-in", 594, 421, StartUpPosition::WindowsDefault)
    {
        // The indexes follow the order in which the members are made, not the one on screen, where
        // Get Data at x = 8 stands left of Modify Image at 129.
        modifyImage.SetTabIndex(0);
        picture.SetTabIndex(1);
        getData.SetTabIndex(2);
        close.SetTabIndex(3);
        // With index 0 disabled, the first tab stop at start is the picture, index 1.
        modifyImage.SetEnabled(false);
        getData.OnClick([this] { clicked.push_back("Get Data"); });
        close.OnClick([this] { clicked.push_back("Close"); });
    }

    CommandButton modifyImage{*this, "Modify Image", 129, 6, 111, 29};
    PictureBox picture{*this, 1, 44, 593, 377};
    CommandButton getData{*this, "Get Data", 8, 6, 111, 29};
    // The doubled ampersand stands for one literal "&" in the caption, and the accessible name has
    // the single one.
    CommandButton close{*this, "Close Plugin && Transfer Data", 250, 6, 195, 29};
    std::vector<std::string> clicked;
};

// GoogleTest builds a new fixture for each test, so both windows start hidden, with empty click
// lists and their initial enabled states. A test shows the window it needs, and the keys go to the
// one activated last.
class KeyboardTest : public ::testing::Test {
protected:
    void ShowHost()
    {
        host.Show();
        ASSERT_NO_FATAL_FAILURE(Activate(QStringLiteral("Keyboard host")));
    }
    void ShowPlugin()
    {
        plugin.Show();
        ASSERT_NO_FATAL_FAILURE(Activate(QStringLiteral("Keyboard plug-in")));
    }

    HostWindow host;
    PluginWindow plugin;
};

TEST_F(KeyboardTest, TabVisitsTheToolbarButtonsThenThePictureAndPassesOverADisabledOne)
{
    ASSERT_NO_FATAL_FAILURE(ShowHost());
    EXPECT_EQ(FocusedName(), QStringLiteral("Open")) << "the first tab stop has the focus at start";
    // Three presses go once round the three enabled stops and end on Open again, so the backward
    // round below starts from the same place.
    EXPECT_EQ(TabThrough(3), (QStringList{QStringLiteral("Exit"), QStringLiteral("Picture"), QStringLiteral("Open")}));
    EXPECT_EQ(TabThrough(3, Qt::ShiftModifier),
              (QStringList{QStringLiteral("Picture"), QStringLiteral("Exit"), QStringLiteral("Open")}));

    // Index 3 is Run Plugin. The round now has four stops, so it takes four presses to return to
    // Open.
    host.toolbar->Buttons(3).SetEnabled(true);
    EXPECT_EQ(TabThrough(4), (QStringList{QStringLiteral("Run Plugin"), QStringLiteral("Exit"),
                                          QStringLiteral("Picture"), QStringLiteral("Open")}));
}

TEST_F(KeyboardTest, ThePlugInKeepsItsTabIndexesAndPassesOverModifyImageWhileDisabled)
{
    ASSERT_NO_FATAL_FAILURE(ShowPlugin());
    EXPECT_EQ(FocusedName(), QStringLiteral("Picture"));
    EXPECT_EQ(TabThrough(3), (QStringList{QStringLiteral("Get Data"), QStringLiteral("Close Plugin & Transfer Data"),
                                          QStringLiteral("Picture")}));

    // Enabling the button leaves the focus on the picture, index 1, so the round runs 2, 3, 0, 1.
    plugin.modifyImage.SetEnabled(true);
    EXPECT_EQ(TabThrough(4), (QStringList{QStringLiteral("Get Data"), QStringLiteral("Close Plugin & Transfer Data"),
                                          QStringLiteral("Modify Image"), QStringLiteral("Picture")}));
}

struct PressCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool presses;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class KeyPressTest : public KeyboardTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(KeyPressTest, PressesTheFocusedButtonOfEitherWindow)
{
    const PressCase& press = GetParam();
    // Used as a vector length below: 1 expects a single click, 0 an empty list.
    const size_t expected = press.presses ? 1 : 0;

    ASSERT_NO_FATAL_FAILURE(ShowHost());
    // Tab passes over the disabled Run Plugin, so the key reaches Exit, whose index is the 5
    // expected below.
    PressKey(Qt::Key_Tab); // Exit
    ASSERT_NO_FATAL_FAILURE(PressKey(press.key, press.modifiers));
    EXPECT_EQ(host.clicked, std::vector<int>(expected, 5)) << "toolbar";

    // Activating the second window moves the focus there, so the same key is now tried on a
    // command button.
    ASSERT_NO_FATAL_FAILURE(ShowPlugin());
    PressKey(Qt::Key_Tab); // Get Data
    ASSERT_NO_FATAL_FAILURE(PressKey(press.key, press.modifiers));
    EXPECT_EQ(plugin.clicked, std::vector<std::string>(expected, "Get Data")) << "command button";
}

// Return and the keypad's Enter are separate key codes in Qt, so each has its own case. The names
// become part of the test names and must be unique, made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyPressTest,
                         ::testing::Values(PressCase{"Space", Qt::Key_Space, Qt::NoModifier, true},
                                           PressCase{"Return", Qt::Key_Return, Qt::NoModifier, true},
                                           PressCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, true},
                                           PressCase{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier, false},
                                           PressCase{"Letter", Qt::Key_O, Qt::NoModifier, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, EnterHeldDownPressesOnce)
{
    ASSERT_NO_FATAL_FAILURE(ShowPlugin());
    PressKey(Qt::Key_Tab); // Get Data
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The last argument marks the event as an auto-repeat. No release is sent between the two, as
    // when the key stays down.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget(), &first);
    QApplication::sendEvent(QApplication::focusWidget(), &repeated);
    EXPECT_EQ(plugin.clicked, std::vector<std::string>{"Get Data"});
}

TEST_F(KeyboardTest, AToolbarButtonShowsTheFocusOnceTheKeyboardMovedIt)
{
    ASSERT_NO_FATAL_FAILURE(ShowHost());
    // Enabled before the first grab; otherwise the pictures would also differ by the disabled look
    // and prove nothing about the focus.
    host.toolbar->Buttons(3).SetEnabled(true);
    QAbstractButton* runPlugin = host.Shown(QStringLiteral("Run Plugin"));
    ASSERT_NE(runPlugin, nullptr);
    // The focus is still on Open here, so this is the button's look without it.
    const QImage unfocused = runPlugin->grab().toImage();
    PressKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), runPlugin);
    EXPECT_NE(runPlugin->grab().toImage(), unfocused);
    PressKey(Qt::Key_Tab);
    EXPECT_EQ(runPlugin->grab().toImage(), unfocused) << "the frame stays after the focus left";
}

TEST_F(KeyboardTest, AClickOnAToolbarButtonLeavesTheFocusWhereItWas)
{
    ASSERT_NO_FATAL_FAILURE(ShowHost());
    // Open is the first stop, so one step back wraps round to the last.
    PressKey(Qt::Key_Tab, Qt::ShiftModifier); // the picture
    QWidget* picture = QApplication::focusWidget();
    host.Shown(QStringLiteral("Exit"))->click();
    EXPECT_EQ(QApplication::focusWidget(), picture);
    EXPECT_EQ(host.clicked, std::vector<int>{5});
}

struct AccessibleCase {
    const char* window;
    const char* name;
    QAccessible::Role role;
};

void PrintTo(const AccessibleCase& c, std::ostream* os) { *os << c.window << ": " << c.name; }

class AccessibleTest : public KeyboardTest, public ::testing::WithParamInterface<AccessibleCase> {};

// Each name is found among the window's accessible descendants, with its role.
TEST_P(AccessibleTest, NamesEveryControlWithoutThePaddingOfItsCaption)
{
    host.Show();
    plugin.Show();
    const AccessibleCase& expected = GetParam();
    // Collects the names met during the search, so that a failure shows what was there instead.
    QStringList seen;
    QAccessibleInterface* accessible =
        varnel::test::FindAccessible(QString::fromLatin1(expected.window), QString::fromLatin1(expected.name), &seen);
    ASSERT_NE(accessible, nullptr) << "no accessible named \"" << expected.name
                                   << "\"; names: " << seen.join(u'|').toStdString();
    EXPECT_EQ(accessible->role(), expected.role);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, AccessibleTest,
    ::testing::Values(AccessibleCase{"Keyboard host", "Keyboard host", QAccessible::Window},
                      AccessibleCase{"Keyboard host", "Commands", QAccessible::ToolBar},
                      AccessibleCase{"Keyboard host", "Open", QAccessible::PushButton},
                      AccessibleCase{"Keyboard host", "Run Plugin", QAccessible::PushButton},
                      AccessibleCase{"Keyboard host", "Exit", QAccessible::PushButton},
                      AccessibleCase{"Keyboard host", "Picture", QAccessible::Graphic},
                      AccessibleCase{"Keyboard plug-in", "Keyboard plug-in", QAccessible::Window},
                      AccessibleCase{"Keyboard plug-in", "Get Data", QAccessible::PushButton},
                      AccessibleCase{"Keyboard plug-in", "Close Plugin & Transfer Data", QAccessible::PushButton},
                      AccessibleCase{"Keyboard plug-in", "Picture", QAccessible::Graphic}),
    [](const auto& info) { // the window, then the control: Keyboard_Space_host_Open
        // Both windows have a "Picture", so the window's name is needed to keep the test names
        // unique.
        return varnel::test::CaseName(info.param.window) + "_" + varnel::test::CaseName(info.param.name);
    });

TEST_F(KeyboardTest, CaptionsKeepTheirBlanksOnScreen)
{
    host.Show();
    ASSERT_NE(host.Shown(QStringLiteral("Open")), nullptr);
    // Found by its trimmed accessible name, yet text() still has both trailing blanks. No key is
    // sent, so the window needs no activation.
    EXPECT_EQ(host.Shown(QStringLiteral("Open"))->text(), QStringLiteral("Open  "));
    EXPECT_EQ(host.Shown(QStringLiteral("Exit"))->text(), QStringLiteral("Exit  "));
}

} // namespace
} // namespace varnel::ui
