/*
 * Checks a toolbar both through its own interface and through the Qt buttons it puts in the form's
 * window. The fixture writes an icon to a temporary folder, loads it into an image list, builds
 * the row of buttons and shows the form. Tests then look up a Qt button by caption to click it,
 * measure it or grab its pixels, while a handler records the clicks. A separate test covers images
 * that the list must refuse.
 */
#include "runtime/runtime_error.h"
#include "ui/form.h"
#include "ui/image_list.h"
#include "ui/toolbar.h"
#include "widget_lookup.h"

#include <QImage>
#include <QTemporaryDir>
#include <QAbstractButton>

#include <gtest/gtest.h>

#include <vector>

namespace varnel::ui {
namespace {

// The host's toolbar: two buttons and a disabled one between separators, over one image
// whose light-grey border is the transparent colour.
class ToolbarTest : public ::testing::Test {
protected:
    ToolbarTest()
    {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(qRgb(192, 192, 192));
        // Paints a red square over columns and rows 8 to 23, which leaves a grey border 8 pixels
        // wide.
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x)
                image.setPixel(x, y, qRgb(200, 0, 0));
        const QString file = folder.filePath(QStringLiteral("icon.png"));
        image.save(file);
        images.SetMaskColor(0xC0C0C0);
        // The first image gets index 1, which the buttons below pass as their image.
        EXPECT_EQ(images.Add(file.toStdString()), 1);
        // Separators take an index too: Open is 1, Run Plugin 3 and Exit 5, with separators at 2
        // and 4.
        toolbar.AddButton("Open  ", 1);
        toolbar.AddSeparator();
        toolbar.AddButton("Run Plugin", 1).SetEnabled(false);
        toolbar.AddSeparator();
        toolbar.AddButton("Exit  ", 1);
        toolbar.OnButtonClick([this](const ToolbarButton& button) {
            clicked.push_back(button.Index());
            clicked.push_back(button.Index()); // the index reads the same every time
        });
        form.Show();
    }

    // The caption must match exactly, trailing spaces included; without a match the result is
    // null.
    QAbstractButton* Shown(const QString& text) const
    {
        for (auto* button : test::WindowTitled(QStringLiteral("Toolbar"))->findChildren<QAbstractButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    QTemporaryDir folder;
    Form form{"Toolbar", 618, 489, StartUpPosition::WindowsDefault};
    ImageList images;
    // Built from form and images, so it must be declared after both.
    Toolbar toolbar{form, images, 40};
    // Gets two equal entries for each click, as the handler reads the index twice.
    std::vector<int> clicked;
};

TEST_F(ToolbarTest, ButtonClickPassesTheClickedButton)
{
    // Qt's click() does nothing on a disabled button, so clicked stays empty here. The two later
    // clicks give 3, 3 and 5, 5.
    Shown(QStringLiteral("Run Plugin"))->click(); // disabled: no event
    toolbar.Buttons(3).SetEnabled(true);
    Shown(QStringLiteral("Run Plugin"))->click();
    Shown(QStringLiteral("Exit  "))->click();
    EXPECT_EQ(clicked, (std::vector<int>{3, 3, 5, 5}));
    EXPECT_TRUE(toolbar.Buttons(3).Enabled());
}

TEST_F(ToolbarTest, KeepsItsButtonsByIndexFromOne)
{
    ASSERT_EQ(toolbar.ButtonCount(), 5);
    EXPECT_EQ(toolbar.Buttons(1).Caption(), "Open  ");
    EXPECT_EQ(toolbar.Buttons(2).Style(), ButtonStyle::Separator);
    EXPECT_EQ(toolbar.Buttons(5).Image(), 1);
    // The indexes just outside the valid range 1 to 5. The failure line is reached only if Buttons
    // doesn't throw.
    for (int index : {0, 6}) {
        try {
            toolbar.Buttons(index);
            ADD_FAILURE() << "button " << index << " exists";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), errors::SubscriptOutOfRange);
        }
    }
}

TEST_F(ToolbarTest, LiesAlongTheTopWithEqualButtonsInOrder)
{
    const QWidget* row = Shown(QStringLiteral("Open  "))->parentWidget();
    // The row spans the form's width of 618 and has the height of 40 given to the toolbar.
    EXPECT_EQ(row->geometry(), QRect(0, 0, 618, 40));
    std::vector<QRect> buttons;
    for (const char* caption : {"Open  ", "Run Plugin", "Exit  "}) {
        const QAbstractButton* button = Shown(QString::fromLatin1(caption));
        ASSERT_NE(button, nullptr) << caption;
        buttons.push_back(button->geometry());
    }
    for (const QRect& button : buttons) {
        // Widths must agree although the captions differ in length.
        EXPECT_EQ(button.width(), buttons[0].width());
        EXPECT_EQ(button.top(), 0);
        EXPECT_EQ(button.height(), 40);
    }
    EXPECT_LT(buttons[0].right(), buttons[1].left()); // a separator between each two
    EXPECT_LT(buttons[1].right(), buttons[2].left());
}

TEST_F(ToolbarTest, ShowsTheImageAboveTheWholeCaption)
{
    const QImage shown = Shown(QStringLiteral("Open  "))->grab().toImage();
    // -1 means not found. Rows are scanned from the top, so the last assignment leaves the lowest
    // matching row.
    int lastImageRow = -1;
    int firstTextRow = -1;
    int lastTextRow = -1;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel(shown.pixel(x, y));
            // Sorts pixels by colour: the icon's red (200, 0, 0) counts as image, and other dark
            // pixels count as caption. The grey border, with lightness 192, matches neither.
            if (pixel.red() > 150 && pixel.green() < 60)
                lastImageRow = y;
            else if (pixel.lightness() < 100) {
                firstTextRow = firstTextRow < 0 ? y : firstTextRow;
                lastTextRow = y;
            }
        }
    ASSERT_GE(lastImageRow, 0) << "no image";
    ASSERT_GE(firstTextRow, 0) << "no caption";
    EXPECT_LT(lastImageRow, firstTextRow);
    // At least one row below the lowest dark pixel must be free of text.
    EXPECT_LT(lastTextRow, shown.height() - 1) << "the caption is cut off at the bottom";
}

TEST_F(ToolbarTest, MakesTheMaskColourTransparent)
{
    const QImage icon = Shown(QStringLiteral("Open  "))->icon().pixmap(32, 32).toImage();
    ASSERT_EQ(icon.size(), QSize(32, 32));
    // The corner belongs to the grey border, whose 192 per channel equals the mask colour
    // 0xC0C0C0.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    // qRgb sets alpha to 255, so this also checks that the red square stays opaque.
    EXPECT_EQ(icon.pixel(16, 16), qRgb(200, 0, 0));
}

TEST(ImageListTest, RefusesImagesThatAreNot32By32OrCannotBeRead)
{
    QTemporaryDir folder;
    const QString small = folder.filePath(QStringLiteral("small.png"));
    // This file can be read but has the wrong size, while missing.png is never created. Both must
    // end in the same error number, with the path in the message.
    QImage(16, 16, QImage::Format_RGB32).save(small);
    ImageList images;
    for (const QString& path : {small, folder.filePath(QStringLiteral("missing.png"))}) {
        try {
            images.Add(path.toStdString());
            ADD_FAILURE() << path.toStdString() << " was added";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), errors::InvalidPicture);
            EXPECT_TRUE(QString::fromStdString(error.what()).contains(path)) << error.what();
        }
    }
    // A refused image must not leave an entry behind.
    EXPECT_EQ(images.Count(), 0);
}

} // namespace
} // namespace varnel::ui
