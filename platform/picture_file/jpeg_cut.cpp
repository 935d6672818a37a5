#include "picture_file/jpeg_cut.h"

#include "picture_file/jpeg_codec.h"
#include "picture_file/jpeg_kept_blocks.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace varnel::picture_file {
namespace {

JDIMENSION CeilDiv(qint64 value, qint64 divisor) { return JDIMENSION((value + divisor - 1) / divisor); }

bool HasMultipleScans(const jpeg_decompress_struct& info)
{
    return info.progressive_mode || info.comps_in_scan < info.num_components;
}

// The pixels kept: the part within kept and one unit of blocks more each way, so that the
// upsampling of the part's last pixels reads the chroma samples the whole picture has
// there, or the whole side where that is shorter.
struct KeptSize {
    JDIMENSION width, height;
};

KeptSize KeptPixels(const jpeg_decompress_struct& info, PictureExtent kept)
{
    const qint64 unitWidth = info.max_h_samp_factor * DCTSIZE, unitHeight = info.max_v_samp_factor * DCTSIZE;
    return {JDIMENSION(std::min<qint64>(info.image_width, (CeilDiv(kept.width, unitWidth) + 1) * unitWidth)),
            JDIMENSION(std::min<qint64>(info.image_height, (CeilDiv(kept.height, unitHeight) + 1) * unitHeight))};
}

std::vector<BlockExtent> KeptBlocks(const jpeg_decompress_struct& info, KeptSize size)
{
    std::vector<BlockExtent> blocks;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        blocks.push_back({CeilDiv(qint64(size.width) * component.h_samp_factor, info.max_h_samp_factor * DCTSIZE),
                          CeilDiv(qint64(size.height) * component.v_samp_factor, info.max_v_samp_factor * DCTSIZE)});
    }
    return blocks;
}

// Whether every coefficient of every component has come to its full precision.
bool FullyRefined(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode)
        return true;
    for (int c = 0; c < info.num_components; ++c)
        if (std::any_of(info.coef_bits[c], info.coef_bits[c] + DCTSIZE2, [](int bits) { return bits != 0; }))
            return false;
    return true;
}

bool IsMarkerTheEncoderWrites(const jpeg_saved_marker_ptr marker, const jpeg_compress_struct& out)
{
    const auto startsWith = [&](const char* name, size_t length) {
        return marker->data_length >= length && std::memcmp(marker->data, name, length) == 0;
    };
    return (out.write_JFIF_header && marker->marker == JPEG_APP0 && startsWith("JFIF", 5)) ||
           (out.write_Adobe_marker && marker->marker == JPEG_APP0 + 14 && startsWith("Adobe", 5));
}

// A sequential JPEG of the kept blocks, of the file's tables, sampling and markers.
QByteArray KeptJpeg(JpegDecoder& decoder, JpegKeptBlocks& blocks, KeptSize size)
{
    jpeg_decompress_struct& in = decoder.info();
    JpegEncoder encoder;
    jpeg_compress_struct& out = encoder.info();
    jpeg_copy_critical_parameters(&in, &out);
    out.image_width = size.width;
    out.image_height = size.height;
    std::vector<jvirt_barray_ptr> arrays;
    const std::vector<BlockExtent> extents = KeptBlocks(in, size);
    for (int c = 0; c < in.num_components; ++c) {
        const jpeg_component_info& component = in.comp_info[c];
        const auto roundUp = [](JDIMENSION value, int factor) { return CeilDiv(value, factor) * JDIMENSION(factor); };
        arrays.push_back(out.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&out), JPOOL_IMAGE, TRUE,
                                                      roundUp(extents[c].columns, component.h_samp_factor),
                                                      roundUp(extents[c].rows, component.v_samp_factor),
                                                      JDIMENSION(component.v_samp_factor)));
    }
    jpeg_write_coefficients(&out, arrays.data());
    for (jpeg_saved_marker_ptr marker = in.marker_list; marker; marker = marker->next)
        if (!IsMarkerTheEncoderWrites(marker, out))
            jpeg_write_marker(&out, marker->marker, marker->data, marker->data_length);
    for (int c = 0; c < in.num_components; ++c)
        for (JDIMENSION row = 0; row < extents[c].rows; ++row)
            blocks.CopyKeptRow(c, row,
                               out.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&out), arrays[size_t(c)], row,
                                                           1, TRUE)[0]);
    jpeg_finish_compress(&out);
    return encoder.Written();
}

} // namespace

ImageData ReadJpegImageData(QIODevice& file, PictureExtent kept)
{
    JpegDecoder decoder(file);
    jpeg_decompress_struct& info = decoder.info();
    try {
        jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
        for (int app = 0; app < 16; ++app)
            jpeg_save_markers(&info, JPEG_APP0 + app, 0xFFFF);
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !HasMultipleScans(info) ||
            (info.image_width <= JDIMENSION(kept.width) && info.image_height <= JDIMENSION(kept.height)))
            return {};
    } catch (const JpegFailure&) {
        return {}; // Qt's reader, reading the same header, says why it cannot
    }
    // What the kept blocks cannot give as Qt's whole decode does, Qt decodes whole, as it did
    // every JPEG before: a rare file costs the memory of its coefficients rather than fail to
    // open, and a damaged one is told of (or refused) as ever.
    const ImageData whole;
    if (info.num_components != 1 && info.num_components != 3)
        return whole;
    const KeptSize size = KeptPixels(info, kept);
    JpegKeptBlocks blocks(KeptBlocks(info, size));
    try {
        blocks.Install(&info);
        jpeg_read_coefficients(&info);
    } catch (const JpegFailure&) {
        return whole;
    }
    if (!decoder.FirstWarning().isEmpty() || !FullyRefined(info))
        return whole;
    try {
        return {std::nullopt, KeptJpeg(decoder, blocks, size)};
    } catch (const JpegFailure&) {
        return whole; // its quantisation tables change between scans, say
    }
}

} // namespace varnel::picture_file
