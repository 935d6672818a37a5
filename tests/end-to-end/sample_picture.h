#pragma once

#include <QImage>

namespace varnel::e2e {

// A picture of our own making, larger than the host's picture area: smooth gradients
// (so a stamped text is easy to see against every shade), hard edges and a few shapes.
QImage MakeSamplePicture(int width = 640, int height = 480);

} // namespace varnel::e2e
