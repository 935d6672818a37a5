#pragma once

class QImage;

namespace varnel::bench {

// The plug-in's stamp (plugin/stamp.h) in plain Qt: each line at half its font size, its
// box's top half its height above its y position.
void StampTexts(QImage& picture);

} // namespace varnel::bench
