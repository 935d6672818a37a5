// What one click of Modify Image costs: both stamps of the plug-in onto its 593 x 377
// picture area, through a surface context as the picture area provides, beside the same
// two texts drawn with plain QPainter in the same run.

#include "plugin/drawtext.h"

#include "baseline/stamp_texts.h"
#include "gdi/surface.h"
#include "support/figure.h"

#include <QGuiApplication>
#include <QImage>

namespace {

void ModifyImage(varnel::HDC hdc)
{
    for (const varnel::StampLine& line : varnel::kStampLines)
        varnel::drawtext(hdc, line);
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
