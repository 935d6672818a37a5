#pragma once

#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <optional>
#include <vector>

namespace varnel::picture_file {

// Inflates the image data of a PNG, fed IDAT by IDAT, and finds what keeps a decoder from
// reading it: a zlib stream that is broken, cut short or followed by more data, or rows of
// another length than the header announces. The inflated rows are not kept.
class PngStreamCheck {
public:
    // ihdr: the data of the IHDR chunk.
    explicit PngStreamCheck(const QByteArray& ihdr);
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
    void Inflate();

    z_stream stream_{};
    std::vector<Bytef> rows_; // scratch for the inflated rows
    quint64 announced_;       // kUnknown when the header is one no decoder accepts
    bool ended_ = false;
    std::optional<QString> damage_;
};

} // namespace varnel::picture_file
