// What one click of Modify Image costs: both stamps of the plug-in onto its 593 x 377
// picture area, through a surface context as the picture area provides, beside the same
// two texts drawn with plain QPainter in the same run.

#include "plugin/drawtext.h"

#include "baseline/stamp_texts.h"
#include "gdi/surface.h"
#include "support/figure.h"

#include <QGuiApplication>
#include <QImage>

#include <string>

namespace {

struct Stamp {
    std::string text;
    int32_t ypos;
    double opacity;
    int32_t fontsize;
};

void ModifyImage(varnel::HDC hdc)
{
    for (Stamp stamp : {Stamp{"Take a Look at the 'modify' routine by Marlek.", 170, 0.6, 36},
                        Stamp{"It's very cool.", 210, 0.2, 82}}) {
        int32_t xpos = 0;
        varnel::COLORREF color = 0xFFFFFF;
        std::string fontname = "Arial";
        varnel::drawtext(hdc, stamp.text, xpos, stamp.ypos, color, stamp.opacity, fontname, stamp.fontsize);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    constexpr int kRuns = 50;

    QImage picture(593, 377, QImage::Format_RGB32);
    picture.fill(qRgb(128, 128, 128));
    varnel::HDC hdc = varnel::gdi::AttachSurface(picture);
    const varnel::bench::Timing stamps = varnel::bench::Time([&] { ModifyImage(hdc); }, kRuns);
    varnel::gdi::DetachSurface(hdc);

    QImage plain(593, 377, QImage::Format_RGB32);
    plain.fill(qRgb(128, 128, 128));
    const varnel::bench::Timing qpainter = varnel::bench::Time([&] { varnel::bench::StampTexts(plain); }, kRuns);

    varnel::bench::PrintFigure("modify-image", stamps, "qpainter", qpainter.median);
    return 0;
}
