#pragma once

#include "plugin/drawtext.h"

#include "gdi/attached_surface.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace varnel::test {

// The arguments of one drawtext call, with the plug-in's own values as defaults.
struct Stamp {
    std::string text = "Take a Look at the 'modify' routine by Marlek.";
    int32_t xpos = 0;
    int32_t ypos = 170;
    COLORREF color = 0xFFFFFF;
    double opacity = 0.6;
    std::string fontname = "Arial";
    int32_t fontsize = 36;
};

// Draws stamp onto image through a surface context and returns drawtext's ypos.
int32_t DrawStamp(QImage& image, Stamp stamp);

// Checks first that the screen has the usual 15 twips per pixel that the tests' font
// heights assume.
class DrawingTest : public testing::Test {
protected:
    void SetUp() override;
};

} // namespace varnel::test
