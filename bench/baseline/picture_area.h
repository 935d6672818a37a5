#pragma once

#include <QImage>
#include <QWidget>

namespace varnel::bench {

// A widget that shows a picture of its own size from its top-left corner.
class PictureArea : public QWidget {
public:
    PictureArea(QWidget* parent, const QRect& geometry);
    QImage& picture() { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

} // namespace varnel::bench
