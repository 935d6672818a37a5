/*
 * Turns GIF image data into colour indices and, the other way, indices into simple GIF image data.
 * The decoder gathers bytes into codes, looks each code up in a growing string table and collects
 * the strings in a buffer that goes to the sink whenever it is full. Its bit buffer and table live
 * on between calls, so a code may straddle two sub-blocks. The first damage found stops all
 * decoding, and Finish must come last to hand over the rest of the buffer and report it.
 */
#include "picture_file/gif_lzw.h"

#include <algorithm>

namespace varnel::picture_file {
namespace {

constexpr size_t kPiece = 64 * 1024;

QString Damaged(const QString& what) { return QStringLiteral("the file is damaged: its image data %1").arg(what); }

} // namespace

// The single-colour entries are written once and outlast every clear, since later entries start
// two places above them.
GifLzwDecoder::GifLzwDecoder(int minimumCodeSize, uint64_t pixels, IndicesSink sink)
    : minimumCodeSize_(minimumCodeSize), pixels_(pixels), sink_(std::move(sink)), out_(kPiece)
{
    const int clear = 1 << minimumCodeSize_;
    for (int index = 0; index < clear; ++index) {
        suffix_[index] = first_[index] = uint8_t(index);
        length_[index] = 1;
    }
    Clear();
}

// Only the counters are reset: old entries stay in the arrays but are out of reach, because Decode
// refuses codes above next_. With a minimum code size of 8, codes start at 9 bits, the first free
// entry is 258 and the width ends at 512.
void GifLzwDecoder::Clear()
{
    codeSize_ = minimumCodeSize_ + 1;
    next_ = (1 << minimumCodeSize_) + 2;
    widthEnd_ = 1 << codeSize_;
    previous_ = -1;
}

void GifLzwDecoder::Feed(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size && !ended_ && !damage_; ++i) {
        // At most 11 bits are left over from before, as codes have at most 12, so 32 bits always
        // have room for another byte.
        bits_ |= uint32_t(data[i]) << held_;
        held_ += 8;
        while (held_ >= codeSize_ && !ended_ && !damage_) {
            const int code = int(bits_ & ((1u << codeSize_) - 1));
            bits_ >>= codeSize_;
            held_ -= codeSize_;
            ended_ = !Decode(code);
        }
    }
}

// False at the end code.
bool GifLzwDecoder::Decode(int code)
{
    const int clear = 1 << minimumCodeSize_;
    if (code == clear) {
        Clear();
        return true;
    }
    if (code == clear + 1)
        return false;
    // The first code after a clear has no predecessor, so it adds no entry and must be a plain
    // colour.
    if (previous_ < 0) {
        if (code > clear)
            damage_ = Damaged(QStringLiteral("begins a table with a code that is no colour"));
        else
            Emit(code);
        previous_ = code;
        return true;
    }
    if (code > next_) {
        damage_ = Damaged(QStringLiteral("holds a code that is no entry of its table"));
        return true;
    }
    // The code after the last entry (KwKwK) stands for the previous string and its own first index.
    const uint8_t appended = code == next_ ? first_[previous_] : first_[code];
    if (next_ < kTableSize) {
        prefix_[next_] = uint16_t(previous_);
        suffix_[next_] = appended;
        first_[next_] = first_[previous_];
        length_[next_] = uint16_t(length_[previous_] + 1);
        // When entry 511 has been filled, next_ becomes 512 and the following code is read with 10
        // bits. At 4096 the width stays at 12 bits.
        if (++next_ >= widthEnd_ && widthEnd_ < kTableSize) {
            widthEnd_ *= 2;
            ++codeSize_;
        }
    }
    // This must follow the table update, since code may be the very entry just added.
    Emit(code);
    previous_ = code;
    return true;
}

// Writes the string of code, last index first, after what is held.
void GifLzwDecoder::Emit(int code)
{
    const size_t length = length_[code];
    if (produced_ + length > pixels_) {
        damage_ = Damaged(QStringLiteral("holds more pixels than its image"));
        return;
    }
    // A string is shorter than the table's 4096 entries, so it fits once the buffer has been
    // emptied.
    if (outAt_ + length > out_.size())
        Flush();
    uint8_t* at = out_.data() + outAt_ + length;
    for (int c = code; at > out_.data() + outAt_; c = prefix_[c])
        *--at = suffix_[c];
    outAt_ += length;
    produced_ += length;
}

void GifLzwDecoder::Flush()
{
    if (outAt_ > 0 && sink_)
        sink_(out_.data(), outAt_);
    outAt_ = 0;
}

// A missing end code is no damage as long as every pixel was produced.
std::optional<QString> GifLzwDecoder::Finish()
{
    if (!damage_)
        Flush();
    if (!damage_ && produced_ < pixels_)
        damage_ = Damaged(QStringLiteral("ends before the last pixel of its image"));
    return damage_;
}

QByteArray GifLiteralImageData(const uint8_t* indices, size_t count)
{
    constexpr int kClear = 256, kEnd = 257, kCodeBits = 9;
    // After a clear, 9-bit codes last until the table's entry 511; each code past the first adds one.
    constexpr size_t kCodesBetweenClears = 250;
    QByteArray codes;
    codes.reserve(qsizetype(count * kCodeBits / 8 + count / kCodesBetweenClears * 2 + 8));
    uint32_t bits = 0;
    int held = 0;
    // Packs codes from the low bit up, as Feed reads them: 256 and then 5 give the bytes 00 and
    // 0B, with 2 bits held over.
    const auto put = [&](int code) {
        bits |= uint32_t(code) << held;
        for (held += kCodeBits; held >= 8; held -= 8, bits >>= 8)
            codes.append(char(bits & 0xFF));
    };
    for (size_t i = 0; i < count; ++i) {
        // 250 codes add 249 entries, so the decoder's next entry is at most 258 + 249 = 507, below
        // the 512 that would widen the codes.
        if (i % kCodesBetweenClears == 0)
            put(kClear);
        put(indices[i]);
    }
    put(kEnd);
    if (held > 0)
        codes.append(char(bits & 0xFF));
    QByteArray data(1, char(8));
    data.reserve(codes.size() + codes.size() / 255 + 3);
    // A sub-block's length is a single byte, so 600 bytes of codes become blocks of 255, 255 and
    // 90.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const qsizetype block = std::min<qsizetype>(255, codes.size() - at);
        data.append(char(block)).append(codes.constData() + at, block);
    }
    return data.append('\0');
}

} // namespace varnel::picture_file
