#pragma once

class QImage;

namespace varnel::bench {

// The plug-in's two stamps in plain Qt: white Arial at half the font size, the first at
// opacity 0.6, the second at 0.2, each box's top half its height above its y position.
void StampTexts(QImage& picture);

} // namespace varnel::bench
