#pragma once

namespace varnel::ui {

// The screen's vertical size of one pixel in twips (1440 / logical DPI): 15 at 96 DPI.
float TwipsPerPixelY();

} // namespace varnel::ui
