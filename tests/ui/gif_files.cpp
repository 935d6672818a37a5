/*
 * Builds GIF images in memory, with an LZW encoder of its own that can also write a wrong code or
 * too few pixels as GifLayout asks. LzwGif joins the screen header, an optional transparency block
 * and one or two images, whose pixels come from a formula, are put in RowOrder's order and are
 * coded by Lzw. FlatGif writes the codes of a single-index image directly, without a table or a
 * pixel buffer. Both pack codes with CodeWriter, which leaves it to them to widen the codes in
 * step with the decoder.
 */
#include "gif_files.h"

#include <QtEndian>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace varnel::ui::test {
namespace {

constexpr int kLongestCode = 12, kTableSize = 1 << kLongestCode;

void Put16(QByteArray& bytes, int value)
{
    bytes.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

// Codes packed least significant bit first, at the width that the decoder reads next.
class CodeWriter {
public:
    void Put(int code, int width)
    {
        // Fewer than 8 bits are held between calls, so a 12-bit code fits. Codes 4, 0 and 6 at
        // width 3 make 0x184 in 9 bits: 0x84 goes out and one bit stays.
        bits_ |= uint32_t(code) << held_;
        for (held_ += width; held_ >= 8; held_ -= 8, bits_ >>= 8)
            packed_.append(char(bits_ & 0xFF));
    }

    // The minimum code size, the packed codes in sub-blocks, and their terminator.
    QByteArray ImageData(int codeSize)
    {
        if (held_ > 0)
            packed_.append(char(bits_ & 0xFF));
        QByteArray data(1, char(codeSize));
        // A sub-block's length is one byte, so 600 bytes become blocks of 255, 255 and 90.
        for (qsizetype at = 0; at < packed_.size(); at += 255) {
            const QByteArray block = packed_.mid(at, 255);
            data.append(char(block.size())).append(block);
        }
        return data.append('\0');
    }

private:
    QByteArray packed_;
    uint32_t bits_ = 0;
    int held_ = 0;
};

// The encoder adds its entry a code before the decoder does, so a code widens one entry later.
struct CodeTable {
    explicit CodeTable(int codeSize) : clear(1 << codeSize), codeSize(codeSize) { Reset(); }
    void Reset()
    {
        entries.clear();
        // The code after clear ends the data, so entries start one further: with code size 2,
        // clear is 4, the end 5 and the first entry 6.
        next = clear + 2;
        width = codeSize + 1;
    }
    void Add(uint32_t key)
    {
        entries[key] = next++;
        // At width 3, adding entry 7 makes next 8 and changes nothing; entry 8 makes it 9 and the
        // width 4.
        if (next > (1 << width) && width < kLongestCode)
            ++width;
    }
    const int clear, codeSize;
    std::unordered_map<uint32_t, int> entries;
    int next = 0, width = 0;
};

QByteArray Lzw(const std::vector<uint8_t>& indices, const GifLayout& layout)
{
    CodeTable table(layout.codeSize);
    CodeWriter writer;
    int emitted = 0;
    const auto putCode = [&](int code) {
        // emitted counts data codes from 0, without clear and end codes, so -1 replaces none. The
        // replacement is all ones, 7 at width 3.
        writer.Put(emitted++ == layout.badCodeAt ? (1 << table.width) - 1 : code, table.width);
    };
    writer.Put(table.clear, table.width);
    int prefix = indices.empty() ? -1 : indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const uint32_t key = uint32_t(prefix) << 8 | indices[i];
        if (const auto found = table.entries.find(key); found != table.entries.end()) {
            prefix = found->second;
            continue;
        }
        putCode(prefix);
        if (table.next < kTableSize) {
            table.Add(key);
        } else if (layout.clearWhenFull) {
            // The clear code goes out at the old width, before the reset. Without clearWhenFull
            // the full table stays in use as it is.
            writer.Put(table.clear, table.width);
            table.Reset();
        }
        prefix = indices[i];
    }
    if (prefix >= 0)
        putCode(prefix);
    writer.Put(table.clear + 1, table.width);
    return writer.ImageData(layout.codeSize);
}

uint8_t Index(const GifLayout& layout, int x, int y)
{
    const int colours = 1 << layout.codeSize;
    return uint8_t(layout.runs ? (x / 37 + y / 23) % colours : (x * 3 + y * 5 + x * y / 7) % colours);
}

// The image's rows in the order its data holds them.
std::vector<int> RowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    // Height 10 interlaced gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        for (int y = interlaced ? kStart[pass] : 0; y < height; y += interlaced ? kStep[pass] : 1)
            rows.push_back(y);
    return rows;
}

QByteArray Palette(int colours, int seed)
{
    QByteArray palette;
    for (int i = 0; i < colours; ++i)
        palette.append(char(i * 37 + seed)).append(char(255 - i * 11 - seed)).append(char(i * 73 + seed * 5));
    return palette;
}

QByteArray Image(const GifLayout& layout, int left, int top, int width, int height)
{
    QByteArray image(",");
    for (const int value : {left, top, width, height})
        Put16(image, value);
    image.append(char((layout.localPalette ? 0x80 | (layout.codeSize - 1) : 0) | (layout.interlaced ? 0x40 : 0)));
    if (layout.localPalette)
        image += Palette(1 << layout.codeSize, 91);
    std::vector<uint8_t> indices;
    for (const int y : RowOrder(height, layout.interlaced))
        for (int x = 0; x < width; ++x)
            indices.push_back(Index(layout, x, y));
    // Cuts the data short, or pads it with index 0 when the count exceeds the image.
    if (layout.pixelsCoded >= 0)
        indices.resize(size_t(layout.pixelsCoded));
    return image + Lzw(indices, layout);
}

QByteArray Screen(int width, int height, int codeSize)
{
    QByteArray gif("GIF89a");
    Put16(gif, width);
    Put16(gif, height);
    gif.append(char(0x80 | (codeSize - 1))).append(char(1)).append('\0'); // global palette, background 1
    return gif + Palette(1 << codeSize, 0);
}

} // namespace

QByteArray LzwGif(const GifLayout& layout)
{
    QByteArray gif = Screen(layout.screenWidth, layout.screenHeight, layout.codeSize);
    if (layout.transparent >= 0)
        gif.append("\x21\xF9\x04\x01\x00\x00", 6).append(char(layout.transparent)).append('\0');
    const bool fills = layout.width == 0 && layout.height == 0;
    gif += Image(layout, layout.left, layout.top, fills ? layout.screenWidth : layout.width,
                 fills ? layout.screenHeight : layout.height);
    if (layout.secondImage) {
        GifLayout second = layout;
        second.runs = !layout.runs;
        // A wrong code or a short count stays in the first image.
        second.badCodeAt = second.pixelsCoded = -1;
        gif += Image(second, 0, 0, 16, 16);
    }
    return gif.append(';');
}

QByteArray FlatGif(int width, int height)
{
    constexpr int kCodeSize = 2, kClear = 1 << kCodeSize;
    QByteArray gif = Screen(width, height, kCodeSize);
    gif += ',';
    for (const int value : {0, 0, width, height})
        Put16(gif, value);
    gif.append('\0');
    CodeWriter writer;
    int codeWidth = kCodeSize + 1, next = kClear + 2;
    writer.Put(kClear, codeWidth);
    // Code 0 is one pixel; each code after it the entry it defines, one pixel longer than the last.
    int64_t left = int64_t(width) * height;
    for (int64_t length = 1; left > 0; ++length) {
        // The longest run uses code 4 + 4091 = 4095, the last that 12 bits can hold.
        const int64_t longest = std::min<int64_t>(length, kTableSize - kClear - 1);
        const int64_t taken = std::min(left, longest);
        // A run of n pixels has code kClear + n, except a single pixel, as 5 is the end code.
        // Eight pixels go out as 0, 6, 7, 6: runs of 1, 2, 3 and 2.
        writer.Put(taken == 1 ? 0 : int(kClear + taken), codeWidth);
        left -= taken;
        // Counts entries as the decoder does, none for the first code, hence >= here and > in
        // CodeTable. A full table is not cleared; its last code repeats.
        if (length > 1 && next < kTableSize && ++next >= (1 << codeWidth) && codeWidth < kLongestCode)
            ++codeWidth;
    }
    writer.Put(kClear + 1, codeWidth);
    return gif + writer.ImageData(kCodeSize) + ';';
}

} // namespace varnel::ui::test
