#pragma once

#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
#include <vector>

namespace varnel::picture_file {

// Of one component, the blocks from the top-left that are kept.
struct BlockExtent {
    JDIMENSION columns, rows;
};

// libjpeg's coefficient buffer of a multi-scan JPEG, holding in full only the blocks of the
// kept part of each component. Of every other block it holds which coefficients are not
// zero: a later scan that refines a band reads a correction bit only for the coefficients
// already set, so that is all that decoding it needs of a block that is not kept. The
// decoder sees one window of rows at a time, taken from and put back into this store.
class JpegKeptBlocks {
public:
    // kept[c]: of component c; libjpeg asks for one array per component, in their order.
    explicit JpegKeptBlocks(std::vector<BlockExtent> kept) : kept_(std::move(kept)) {}
    JpegKeptBlocks(const JpegKeptBlocks&) = delete;
    JpegKeptBlocks& operator=(const JpegKeptBlocks&) = delete;

    // Makes cinfo's block arrays these, until it is destroyed; cinfo->client_data is this.
    void Install(j_decompress_ptr cinfo);

    // Copies the kept blocks of a component's row into row; after the whole file is read.
    void CopyKeptRow(int component, JDIMENSION rowIndex, JBLOCKROW row);

private:
    struct Row {
        std::vector<JCOEF> kept;       // its blocks' coefficients; empty until the decoder wrote it
        std::vector<uint64_t> nonZero; // bit k: coefficient k set; empty while none is
    };
    struct Array {
        BlockExtent kept;
        JDIMENSION blocksPerRow;
        std::vector<Row> rows;
        std::vector<JCOEF> window;
        std::vector<JBLOCKROW> windowRows;
        JDIMENSION windowStart = 0, windowCount = 0;
    };

    static jvirt_barray_ptr Request(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                    JDIMENSION rows, JDIMENSION maxAccess);
    static void Realize(j_common_ptr cinfo);
    static JBLOCKARRAY Access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
                              boolean writable);

    static void Store(Array& array);
    static void Load(Array& array, JDIMENSION start, JDIMENSION count);

    std::vector<BlockExtent> kept_;
    std::vector<Array> arrays_;
    void (*realizeOthers_)(j_common_ptr) = nullptr;
};

} // namespace varnel::picture_file
