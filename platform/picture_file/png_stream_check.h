#pragma once

#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace varnel::picture_file {

// Inflates the image data of a PNG, fed IDAT by IDAT, and finds what keeps a decoder from
// reading it: a zlib stream that is broken, cut short, followed by more data or failing its
// checksum, or rows of another length than the header announces. The inflated rows are
// handed on as they come, to keep what is needed of them.
class PngStreamCheck {
public:
    using RowsSink = std::function<void(const unsigned char* data, size_t size)>;

    // ihdr: the data of the IHDR chunk; sink, when given, takes the inflated bytes in order,
    // as long as no damage is found (those past what the header announces included).
    explicit PngStreamCheck(const QByteArray& ihdr, RowsSink sink = {});
    ~PngStreamCheck();
    PngStreamCheck(const PngStreamCheck&) = delete;
    PngStreamCheck& operator=(const PngStreamCheck&) = delete;

    // Once damage is found, the rest is not inflated.
    void Feed(const char* data, qint64 size);

    // The damage found so far.
    const std::optional<QString>& Damage() const { return damage_; }

    // The damage, once every IDAT has been fed.
    std::optional<QString> Finish() const;

private:
    void Inflate(const Bytef* fed);
    bool HoldsItsChecksum(const Bytef* fed) const;

    z_stream stream_{};
    uint32_t checksum_;              // Adler-32 of the rows inflated so far
    std::array<Bytef, 4> lastFed_{}; // the last bytes fed before this piece
    std::vector<Bytef> rows_; // scratch for the inflated rows
    RowsSink sink_;
    quint64 announced_;       // kUnknown when the header is one no decoder accepts
    bool ended_ = false;
    std::optional<QString> damage_;
};

} // namespace varnel::picture_file
