#include "stamp_texts.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace varnel::bench {

void StampTexts(QImage& picture)
{
    struct Stamp {
        const char* text;
        int ypos;
        double opacity;
        int fontsize;
    };
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    for (const Stamp& stamp : {Stamp{"Take a Look at the 'modify' routine by Marlek.", 170, 0.6, 36},
                               Stamp{"It's very cool.", 210, 0.2, 82}}) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(stamp.fontsize / 2);
        painter.setFont(font);
        painter.setOpacity(stamp.opacity);
        const QFontMetrics metrics(font);
        painter.drawText(0, stamp.ypos - metrics.height() / 2 + metrics.ascent(), QString::fromUtf8(stamp.text));
    }
}

} // namespace varnel::bench
