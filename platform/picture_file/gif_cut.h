#pragma once

#include "picture_file/image_data.h"
#include "picture_file/picture_extent.h"

class QIODevice;

namespace varnel::picture_file {

// What the first image of a GIF whose blocks hold together gives, when its logical screen is
// larger than kept: a GIF of only the screen's part within kept (keptPart: the file's blocks
// before the image, the screen's size changed; the image's part within kept, its indices
// decoded here and coded anew, in rows from the top), which Qt decodes to the pixels it
// decodes of the whole file there, since palettes, transparency and placement are the
// file's. An image laid out as Qt's reader lays out no other decoder's (placed past its
// screen, interlaced in 3 or 4 rows, of a code size GIF does not have) or whose image data
// is damaged is left to Qt's whole decode, as every GIF was before: rare files cost the
// memory of their whole picture rather than fail to open. A screen within kept gives
// nothing. The file is at its start.
ImageData ReadGifImageData(QIODevice& file, PictureExtent kept);

} // namespace varnel::picture_file
