// A GIF image's LZW data as the picture reader decodes it, in pieces of any size: the
// decoder either finds damage or gives exactly the image's indices, each a colour of the
// code size; and those indices, coded anew for Qt, decode to themselves.
#include "fuzz_input.h"

#include "picture_file/gif_lzw.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace varnel::picture_file;
using namespace varnel::fuzz;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The decoder's indices, or nothing when it finds damage; sub-blocks' data fed in pieces.
std::optional<std::vector<uint8_t>> Decode(int codeSize, uint64_t pixels, const uint8_t* data, size_t size, size_t piece)
{
    std::vector<uint8_t> indices;
    GifLzwDecoder decoder(codeSize, pixels, [&](const uint8_t* decoded, size_t count) {
        indices.insert(indices.end(), decoded, decoded + count);
    });
    for (size_t at = 0; at < size; at += piece)
        decoder.Feed(data + at, std::min(piece, size - at));
    if (decoder.Finish())
        return std::nullopt;
    if (indices.size() != pixels)
        Fail("an image decoded without damage has another count of indices than pixels");
    return indices;
}

// The data of the sub-blocks of GIF image data that begins with its code size.
std::vector<uint8_t> SubBlocksData(const QByteArray& imageData)
{
    std::vector<uint8_t> data;
    for (qsizetype at = 1; at < imageData.size() && imageData[at] != 0; at += 1 + uint8_t(imageData[at]))
        data.insert(data.end(), imageData.begin() + at + 1, imageData.begin() + at + 1 + uint8_t(imageData[at]));
    return data;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int codeSize = 2 + int(in.Below(7));
    const uint64_t pixels = in.Below(1 << 16);
    const size_t piece = 1 + in.Below(300);
    const std::string rest = in.Rest();
    const auto indices = Decode(codeSize, pixels, reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), piece);
    if (!indices)
        return 0;
    for (const uint8_t index : *indices)
        if (index >= 1 << codeSize)
            Fail("an index past the code size's colours");
    const std::vector<uint8_t> coded = SubBlocksData(GifLiteralImageData(indices->data(), indices->size()));
    if (Decode(8, pixels, coded.data(), coded.size(), piece) != indices)
        Fail("the indices coded anew do not decode to themselves");
    return 0;
}
