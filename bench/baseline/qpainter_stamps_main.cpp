// Modify Image in plain Qt: the same two translucent white texts, at the plug-in's sizes
// and places, drawn with QPainter onto a 593 x 377 picture. Prints the median of 21 in ms.
#include "stamp_texts.h"

#include "sample_output.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    QImage picture(593, 377, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    std::printf("%.4f\n", varnel::bench::MedianMs([&] { varnel::bench::StampTexts(picture); }));
    return 0;
}
