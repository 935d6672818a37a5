/*
 * Paints the test picture from the back to the front: sky and meadow, sun, two hills, then a
 * checkered strip. Shapes are placed as fractions of the width and height, so they scale with the
 * picture, while the strip's cells keep their size.
 */
#include "sample_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace varnel::e2e {

QImage MakeSamplePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(20, 40, 110));
    // The stops at 0.55 and 0.56 lie about 5 rows apart at height 480, so sky turns to meadow
    // almost at an edge.
    sky.setColorAt(0.55, QColor(70, 130, 190));
    sky.setColorAt(0.56, QColor(40, 90, 40));
    sky.setColorAt(1.0, QColor(90, 140, 60));
    painter.fillRect(picture.rect(), sky);

    QRadialGradient sun(width * 0.78, height * 0.22, height * 0.16);
    sun.setColorAt(0.0, QColor(255, 230, 120));
    sun.setColorAt(1.0, QColor(230, 120, 40));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(width * 0.78, height * 0.22), height * 0.16, height * 0.16);

    painter.setBrush(QColor(60, 60, 70));
    painter.drawPolygon(QPolygonF({QPointF(0, height * 0.56), QPointF(width * 0.25, height * 0.3),
                                   QPointF(width * 0.5, height * 0.56)}));
    painter.setBrush(QColor(110, 100, 120));
    painter.drawPolygon(QPolygonF({QPointF(width * 0.3, height * 0.56), QPointF(width * 0.55, height * 0.36),
                                   QPointF(width * 0.8, height * 0.56)}));

    // A checkered strip across the meadow, inside both programs' picture areas, shows that
    // pixels come back exactly.
    const int cell = 16;
    // Height 480 gives rows 336 to 367, above the end of the plug-in's 377 rows. The first cell
    // has (0 + 336) / 16 = 21, odd and so light; its neighbour has 22 and is dark.
    const int top = height * 7 / 10;
    for (int x = 0; x < width; x += cell)
        for (int y = top; y < top + 2 * cell; y += cell)
            painter.fillRect(x, y, cell, cell, ((x + y) / cell) % 2 ? QColor(240, 240, 240) : QColor(20, 20, 20));
    return picture;
}

} // namespace varnel::e2e
