/*
 * Swaps the block-array functions of a libjpeg decoder's memory manager for its own, so that
 * coefficients live in a store of rows and the decoder works on a window of them. Request sets up
 * an array per component; Access puts the old window back with Store before Load fills it with
 * other rows. Install must come before the decoder requests its arrays, and CopyKeptRow after its
 * last scan, as it gives up the window.
 */
#include "picture_file/jpeg_kept_blocks.h"

#include <jerror.h>

#include <algorithm>
#include <bit>

namespace varnel::picture_file {
namespace {

JpegKeptBlocks& Of(j_common_ptr cinfo) { return *static_cast<JpegKeptBlocks*>(cinfo->client_data); }

// Which of a block's AC coefficients are set; the DC coefficient no later scan reads.
uint64_t NonZero(const JBLOCK& block)
{
    // Bit k stands for coefficient k: a block with only coefficients 1 and 5 set gives 0x22.
    uint64_t bits = 0;
    for (int k = 1; k < DCTSIZE2; ++k)
        bits |= uint64_t(block[k] != 0) << k;
    return bits;
}

// A coefficient that stands for one that was set: only whether it is zero is read again.
void SetNonZero(uint64_t bits, JBLOCK& block)
{
    // Clearing the lowest set bit each round visits only the set ones: 0x22 writes coefficients 1
    // and 5, then stops.
    for (; bits != 0; bits &= bits - 1)
        block[std::countr_zero(bits)] = 1;
}

} // namespace

void JpegKeptBlocks::Install(j_decompress_ptr cinfo)
{
    arrays_.reserve(kept_.size()); // the decoder holds pointers into it
    cinfo->client_data = this;
    cinfo->mem->request_virt_barray = &Request;
    cinfo->mem->access_virt_barray = &Access;
    // Saved before it is replaced, so Install may run only once: a second call would save Realize
    // itself, which would then call itself without end.
    realizeOthers_ = cinfo->mem->realize_virt_arrays;
    cinfo->mem->realize_virt_arrays = &Realize;
}

jvirt_barray_ptr JpegKeptBlocks::Request(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow, JDIMENSION rows,
                                         JDIMENSION maxAccess)
{
    JpegKeptBlocks& self = Of(cinfo);
    // This limit also keeps emplace_back within the reserved capacity, so the handles given out
    // earlier stay valid.
    if (self.arrays_.size() == self.kept_.size())
        ERREXIT(cinfo, JERR_NOTIMPL); // more arrays than components: no decoder asks for that
    const BlockExtent kept = self.kept_[self.arrays_.size()];
    Array& array = self.arrays_.emplace_back();
    array.kept = {std::min(kept.columns, blocksPerRow), std::min(kept.rows, rows)};
    array.blocksPerRow = blocksPerRow;
    array.rows.resize(rows);
    // Two rows of 100 blocks, say, take 2 * 100 * 64 = 12800 coefficients.
    array.window.resize(size_t(maxAccess) * blocksPerRow * DCTSIZE2);
    array.windowRows.resize(maxAccess);
    return reinterpret_cast<jvirt_barray_ptr>(&array);
}

void JpegKeptBlocks::Realize(j_common_ptr cinfo) { Of(cinfo).realizeOthers_(cinfo); }

JBLOCKARRAY JpegKeptBlocks::Access(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION start, JDIMENSION count,
                                   boolean)
{
    Array& array = *reinterpret_cast<Array*>(handle);
    if (count > array.windowRows.size() || start + count > array.rows.size())
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    // The same window again is returned as it stands, with what the decoder wrote to it; the first
    // call finds windowCount 0 and stores nothing.
    if (start != array.windowStart || count != array.windowCount) {
        Store(array);
        Load(array, start, count);
    }
    return array.windowRows.data();
}

void JpegKeptBlocks::Store(Array& array)
{
    for (JDIMENSION i = 0; i < array.windowCount; ++i) {
        Row& row = array.rows[array.windowStart + i];
        const JBLOCKROW blocks = array.windowRows[i];
        const bool kept = array.windowStart + i < array.kept.rows;
        if (kept) {
            row.kept.assign(blocks[0], blocks[0] + size_t(array.kept.columns) * DCTSIZE2);
        }
        row.nonZero.assign(array.blocksPerRow, 0);
        uint64_t any = 0;
        // Kept columns leave their bits at 0, so that Load does not overwrite their real
        // coefficients with 1.
        for (JDIMENSION column = kept ? array.kept.columns : 0; column < array.blocksPerRow; ++column)
            any |= row.nonZero[column] = NonZero(blocks[column]);
        if (any == 0)
            row.nonZero = {};
    }
}

void JpegKeptBlocks::Load(Array& array, JDIMENSION start, JDIMENSION count)
{
    // Clearing first makes rows never written read as zero blocks, and removes what the previous
    // rows left.
    std::fill(array.window.begin(), array.window.end(), JCOEF(0));
    for (JDIMENSION i = 0; i < count; ++i) {
        const auto blocks = reinterpret_cast<JBLOCKROW>(array.window.data() + size_t(i) * array.blocksPerRow * DCTSIZE2);
        array.windowRows[i] = blocks;
        const Row& row = array.rows[start + i];
        std::copy(row.kept.begin(), row.kept.end(), blocks[0]);
        for (JDIMENSION column = 0; column < row.nonZero.size(); ++column)
            SetNonZero(row.nonZero[column], blocks[column]);
    }
    array.windowStart = start;
    array.windowCount = count;
}

void JpegKeptBlocks::CopyKeptRow(int component, JDIMENSION rowIndex, JBLOCKROW row)
{
    Array& array = arrays_.at(size_t(component));
    Store(array); // the window holds the last scan's rows
    // With the window empty, later calls store nothing and read the rows directly.
    array.windowCount = 0;
    const Row& kept = array.rows.at(rowIndex);
    if (kept.kept.empty())
        std::fill_n(row[0], size_t(array.kept.columns) * DCTSIZE2, JCOEF(0));
    else
        std::copy(kept.kept.begin(), kept.kept.end(), row[0]);
}

} // namespace varnel::picture_file
