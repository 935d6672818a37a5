// What one click of Modify Image costs: both stamps of the plug-in onto its 593 x 377
// picture area, through a surface context as the picture area provides. Median of 50.

#include "plugin/drawtext.h"

#include "gdi/surface.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

    QImage picture(593, 377, QImage::Format_RGB32);
    picture.fill(qRgb(128, 128, 128));
    varnel::HDC hdc = varnel::gdi::AttachSurface(picture);

    std::vector<double> milliseconds;
    for (int run = 0; run < 50; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ModifyImage(hdc);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    varnel::gdi::DetachSurface(hdc);

    std::nth_element(milliseconds.begin(), milliseconds.begin() + 25, milliseconds.end());
    std::printf("Modify Image (two stamps on 593 x 377): median %.2f ms\n", milliseconds[25]);
    return 0;
}
