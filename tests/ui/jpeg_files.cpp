#include "jpeg_files.h"

#include "kept_part_files.h"

#include <QImage>

#include <algorithm>
#include <bit>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace varnel::ui::test {
namespace {

using Scans = JpegLayout::Scans;

jpeg_scan_info Scan(std::vector<int> components, int ss, int se, int ah, int al)
{
    jpeg_scan_info scan{};
    scan.comps_in_scan = int(components.size());
    for (size_t i = 0; i < components.size(); ++i)
        scan.component_index[i] = components[i];
    scan.Ss = ss, scan.Se = se, scan.Ah = ah, scan.Al = al;
    return scan;
}

std::vector<jpeg_scan_info> ScanScript(Scans scans, int components)
{
    std::vector<jpeg_scan_info> script;
    std::vector<int> all;
    for (int c = 0; c < components; ++c)
        all.push_back(c);
    if (scans == Scans::OnePerComponent) {
        for (int c = 0; c < components; ++c)
            script.push_back(Scan({c}, 0, 63, 0, 0));
    } else {
        script.push_back(Scan(all, 0, 0, 0, 1));
        for (int c = 0; c < components; ++c)
            script.push_back(Scan({c}, 1, 63, 0, 1));
    }
    return script;
}

std::vector<JSAMPLE> Samples(const JpegLayout& layout)
{
    const QImage pattern = PatternImage(layout.width, layout.height);
    std::vector<JSAMPLE> samples;
    samples.reserve(size_t(layout.width) * layout.height * layout.components);
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
            const QRgb pixel = pattern.pixel(x, y);
            if (layout.components == 1)
                samples.push_back(JSAMPLE(qGray(pixel)));
            else
                samples.insert(samples.end(), {JSAMPLE(qRed(pixel)), JSAMPLE(qGreen(pixel)), JSAMPLE(qBlue(pixel))});
        }
    return samples;
}

// Bits packed most significant first, each 0xFF byte followed by a stuffed 0.
class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : out_(out) {}
    void Put(unsigned value, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit) {
            byte_ = (byte_ << 1) | ((value >> bit) & 1);
            if (++held_ == 8)
                Flush();
        }
    }
    // Zero bits, a byte at a time where it can.
    void Zeros(qint64 count)
    {
        for (; count > 0 && held_ != 0; --count)
            Put(0, 1);
        out_.append(QByteArray(count / 8, '\0'));
        Put(0, int(count % 8));
    }
    void End()
    {
        while (held_ != 0)
            Put(1, 1);
    }

private:
    void Flush()
    {
        out_.append(char(byte_));
        if (byte_ == 0xFF)
            out_.append('\0');
        byte_ = 0, held_ = 0;
    }
    QByteArray& out_;
    unsigned byte_ = 0;
    int held_ = 0;
};

void Segment(QByteArray& jpeg, unsigned char marker, const QByteArray& body)
{
    const int length = int(body.size()) + 2;
    jpeg.append(char(0xFF)).append(char(marker)).append(char(length >> 8)).append(char(length & 0xFF)).append(body);
}

} // namespace

QByteArray LibjpegFile(const JpegLayout& layout)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* written = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &written, &size);
    info.image_width = JDIMENSION(layout.width);
    info.image_height = JDIMENSION(layout.height);
    info.input_components = layout.components;
    info.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.comp_info[0].h_samp_factor = layout.hSampling;
    info.comp_info[0].v_samp_factor = layout.vSampling;
    info.restart_in_rows = layout.restartRows;
    std::vector<jpeg_scan_info> script = ScanScript(layout.scans, layout.components);
    if (layout.scans == Scans::Progressive)
        jpeg_simple_progression(&info);
    else if (layout.scans != Scans::Baseline)
        info.scan_info = script.data(), info.num_scans = int(script.size());
    jpeg_start_compress(&info, TRUE);
    const std::vector<JSAMPLE> samples = Samples(layout);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data()) + size_t(info.next_scanline) * layout.width * layout.components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(written), qsizetype(size));
    std::free(written);
    return bytes;
}

QByteArray GreyProgressiveJpeg(int width, int height)
{
    QByteArray frame("\x08", 1);
    frame.append(char(height >> 8)).append(char(height & 0xFF)).append(char(width >> 8)).append(char(width & 0xFF));
    frame.append(char(1)).append(char(1)).append(char(0x11)).append('\0'); // one component, table 0
    QByteArray dcTable(1, '\x00'), dcCounts(16, '\0');
    dcCounts[0] = 1; // one code of one bit, for the difference 0
    dcTable += dcCounts + QByteArray(1, '\0');
    QByteArray acTable(1, '\x10'), acCounts(16, '\0');
    acCounts[3] = 15; // codes of four bits, 0 to 14, for the runs of 2^r blocks and more
    acTable += acCounts;
    for (int r = 0; r < 15; ++r)
        acTable.append(char(r << 4));
    const auto scan = [](int ss, int se) { return QByteArray("\x01\x01\x00", 3) + char(ss) + char(se) + '\0'; };

    QByteArray jpeg("\xFF\xD8", 2);
    Segment(jpeg, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    Segment(jpeg, 0xC2, frame);
    Segment(jpeg, 0xC4, dcTable + acTable);
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    Segment(jpeg, 0xDA, scan(0, 0));
    BitWriter bits(jpeg);
    bits.Zeros(blocks);
    bits.End();
    Segment(jpeg, 0xDA, scan(1, 63));
    for (qint64 left = blocks; left > 0;) {
        const qint64 run = std::min<qint64>(left, 32767);
        const int r = int(std::bit_width(quint64(run))) - 1;
        bits.Put(unsigned(r), 4);
        bits.Put(unsigned(run - (qint64(1) << r)), r);
        left -= run;
    }
    bits.End();
    jpeg.append(char(0xFF)).append(char(0xD9));
    return jpeg;
}

} // namespace varnel::ui::test
