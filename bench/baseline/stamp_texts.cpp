#include "stamp_texts.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

namespace varnel::bench {

void StampTexts(QImage& picture)
{
    struct Stamp {
        const char* text;
        int ypos;
        double opacity;
        int fontsize;
    };
    const double twipsPerPixel = 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    for (const Stamp& stamp : {Stamp{"Take a Look at the 'modify' routine by Marlek.", 170, 0.6, 36},
                               Stamp{"It's very cool.", 210, 0.2, 82}}) {
        // The plug-in's character height: the size in points, as twips over the screen's
        // twips per pixel.
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(qRound(stamp.fontsize * 20 / twipsPerPixel));
        painter.setFont(font);
        painter.setOpacity(stamp.opacity);
        const QFontMetrics metrics(font);
        painter.drawText(0, stamp.ypos - metrics.height() / 2 + metrics.ascent(), QString::fromUtf8(stamp.text));
    }
}

} // namespace varnel::bench
