#pragma once

#include <QtGlobal>

namespace varnel::test {

class ImageServer;

// What the image server's grids hold in every cell.
inline constexpr qint32 kStoredColour = 7;

// Has the image server publish one MyImage whose grid is width x height cells, as the
// host stores a picture of (width - 1) x (height - 1) pixels; 0 x 0 is an empty grid.
// False when the server refused.
bool PublishGrid(ImageServer& server, uint width, uint height);

} // namespace varnel::test
