/*
 * Keeps a picture as large as the widget, white at first, and repaints just the exposed rectangle
 * from it.
 */
#include "picture_area.h"

#include <QPaintEvent>
#include <QPainter>

namespace varnel::bench {

PictureArea::PictureArea(QWidget* parent, const QRect& geometry)
    : QWidget(parent), picture_(geometry.size(), QImage::Format_RGB32)
{
    setGeometry(geometry);
    // paintEvent covers all it is asked for, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    picture_.fill(Qt::white);
}

void PictureArea::paintEvent(QPaintEvent* event)
{
    QPainter(this).drawImage(event->rect(), picture_, event->rect());
}

} // namespace varnel::bench
