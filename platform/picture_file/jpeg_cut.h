#pragma once

#include "picture_file/image_data.h"
#include "picture_file/picture_extent.h"

class QIODevice;

namespace varnel::picture_file {

// What a JPEG of more than one scan (progressive, or sequential with its components in scans
// of their own) gives when it is larger than kept: its coefficients are decoded here with
// libjpeg, the one Qt's reader decodes with, keeping in full only the blocks of the kept part
// and a margin of one unit of blocks past it each way, which chroma upsampling reads
// (JpegKeptBlocks); keptPart is a sequential JPEG of those blocks, of the file's quantisation
// tables, sampling and markers, which Qt decodes clipped to the pixels of its whole decode
// there. A file of one scan, which Qt decodes clipped itself, or within kept gives nothing.
// A file that is damaged, whose scans leave coefficients unrefined (which Qt's decoder then
// smooths across blocks), of other than one or three components, or whose quantisation tables
// change between scans, is left to Qt's whole decode, as every JPEG was before: rare files
// cost the memory of their coefficients rather than fail to open. The file is at its start.
ImageData ReadJpegImageData(QIODevice& file, PictureExtent kept);

} // namespace varnel::picture_file
