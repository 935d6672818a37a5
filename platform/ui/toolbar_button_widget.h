#pragma once

#include <QAbstractButton>

namespace varnel::ui {

// A toolbar button that shows its image above its caption within the toolbar's height:
// the image as large as fits (up to 32 x 32), the caption in the application's font. A
// frame shows while the pointer is over it or it is pressed. Tab reaches it and Space or
// Enter presses it, with the style's focus frame once the keyboard moved the focus; a
// click leaves the focus where it was, as on a toolbar.
class ToolbarButtonWidget final : public QAbstractButton {
public:
    // caption in Qt's form (ToQtCaption); icon may be null.
    ToolbarButtonWidget(const QString& caption, const QIcon& icon, int height);

    QSize sizeHint() const override;
    int ImageSide() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace varnel::ui
