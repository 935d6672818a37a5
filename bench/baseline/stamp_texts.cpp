#include "stamp_texts.h"

#include "plugin/stamp.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

namespace varnel::bench {

void StampTexts(QImage& picture)
{
    const double twipsPerPixel = 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    QPainter painter(&picture);
    for (const StampLine& line : kStampLines) {
        // A COLORREF holds red in the low byte.
        painter.setPen(QColor(line.color & 0xFF, (line.color >> 8) & 0xFF, (line.color >> 16) & 0xFF));
        // The plug-in's character height: the size in points, as twips over the screen's
        // twips per pixel.
        QFont font(QString::fromUtf8(line.fontname.data(), static_cast<qsizetype>(line.fontname.size())));
        font.setPixelSize(qRound(line.fontsize * 20 / twipsPerPixel));
        painter.setFont(font);
        painter.setOpacity(line.opacity);
        const QFontMetrics metrics(font);
        painter.drawText(line.xpos, line.ypos - metrics.height() / 2 + metrics.ascent(),
                         QString::fromUtf8(line.text.data(), static_cast<qsizetype>(line.text.size())));
    }
}

} // namespace varnel::bench
