/*
 * Draws a toolbar button by hand, with its image above its caption. The height is fixed on
 * construction; ImageSide derives the image's size from it and from the font, and both sizeHint
 * and paintEvent use that result, so measuring and drawing agree.
 */
#include "ui/toolbar_button_widget.h"

#include "ui/button_keys.h"

#include <QStyleOptionFocusRect>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>

namespace varnel::ui {
namespace {

constexpr int kMargin = 2;
constexpr int kPadding = 6;
constexpr int kLargestImageSide = 32;

} // namespace

ToolbarButtonWidget::ToolbarButtonWidget(const QString& caption, const QIcon& icon, int height)
{
    setText(caption);
    setIcon(icon);
    setFocusPolicy(Qt::TabFocus);
    PressOnEnter(*this);
    // Makes Qt repaint when the pointer enters or leaves, which the hover frame in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(height);
}

int ToolbarButtonWidget::ImageSide() const
{
    // The three margins lie above the image, between image and caption, and below the caption. At
    // height 50 with a font 15 high, the side is 50 - 15 - 6 = 29; a toolbar too low for both
    // gives 0.
    return std::clamp(height() - fontMetrics().height() - 3 * kMargin, 0, kLargestImageSide);
}

QSize ToolbarButtonWidget::sizeHint() const
{
    // Measured with the mnemonic flag that the painting uses, so the ampersand marking a shortcut
    // adds no width.
    const int textWidth = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    return {std::max(textWidth, ImageSide()) + 2 * kPadding, height()};
}

void ToolbarButtonWidget::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    option.initFrom(this);
    option.state |= QStyle::State_AutoRaise;
    const bool pressed = isDown() && isEnabled();
    const bool hovered = underMouse() && isEnabled();
    if (pressed || hovered) {
        option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);
    }
    const int side = ImageSide();
    const int shift = pressed ? 1 : 0; // a pressed button's face moves in, as the style's own do
    const QRect image((width() - side) / 2 + shift, kMargin + shift, side, side);
    icon().paint(&painter, image, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // QRect's bottom() is the last row inside the image, hence the 1: a side of 29 from row 2 ends
    // at row 30, and the caption starts at 33.
    const QRect caption(shift, image.bottom() + 1 + kMargin, width(), fontMetrics().height());
    painter.drawItemText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, palette(), isEnabled(),
                         text(), QPalette::ButtonText);
    if (hasFocus()) {
        // The style draws it only after the keyboard moved the focus (State_KeyboardFocusChange).
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace varnel::ui
