#pragma once

#include <climits>

namespace varnel::picture_file {

// How much of a picture, from its top-left corner, is kept.
struct PictureExtent {
    int width = INT_MAX;
    int height = INT_MAX;
};

} // namespace varnel::picture_file
