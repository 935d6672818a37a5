/*
 * Derives twips per pixel from the primary screen's vertical DPI, taking 96 when there is no
 * screen or its DPI is not positive.
 */
#include "ui/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace varnel::ui {

float TwipsPerPixelY()
{
    constexpr double kTwipsPerInch = 1440.0;
    constexpr double kUsualDotsPerInch = 96.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : kUsualDotsPerInch;
    return static_cast<float>(kTwipsPerInch / (dpi > 0 ? dpi : kUsualDotsPerInch));
}

} // namespace varnel::ui
