#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace varnel::picture_file {

// Decodes the LZW codes of one GIF image, fed its sub-blocks' data in order, into colour
// indices, by Qt's reader's rules: codes widen when the next entry reaches the width's end,
// up to 12 bits, and a full table stays as it is until a clear code. Where Qt's reader would
// guess (a code past the next entry, a first code after a clear that is no colour, more or
// fewer indices than the image has pixels), it finds damage instead and decodes no further.
class GifLzwDecoder {
public:
    using IndicesSink = std::function<void(const uint8_t* indices, size_t count)>;

    // minimumCodeSize: 2 to 8; pixels: how many indices the image holds. sink takes the
    // indices in order, in pieces, until damage is found.
    GifLzwDecoder(int minimumCodeSize, uint64_t pixels, IndicesSink sink);

    // Data past the end code is no part of the image.
    void Feed(const uint8_t* data, size_t size);

    // The damage, once every sub-block has been fed.
    std::optional<QString> Finish();

private:
    bool Decode(int code);
    void Emit(int code);
    void Flush();
    void Clear();

    static constexpr int kTableSize = 4096;
    const int minimumCodeSize_;
    const uint64_t pixels_;
    IndicesSink sink_;
    std::array<uint16_t, kTableSize> prefix_{};
    std::array<uint8_t, kTableSize> suffix_{}, first_{};
    std::array<uint16_t, kTableSize> length_{};
    int codeSize_ = 0, next_ = 0, widthEnd_ = 0, previous_ = -1;
    uint32_t bits_ = 0;
    int held_ = 0;
    bool ended_ = false;
    uint64_t produced_ = 0;
    std::vector<uint8_t> out_;
    size_t outAt_ = 0;
    std::optional<QString> damage_;
};

// indices as GIF image data of minimum code size 8, its sub-blocks and their terminator
// included: one code for each index, with clear codes often enough that codes stay 9 bits.
// The data is decoded at once, so packing it would only cost time.
QByteArray GifLiteralImageData(const uint8_t* indices, size_t count);

} // namespace varnel::picture_file
