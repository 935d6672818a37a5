#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
#include <stdexcept>

class QIODevice;

namespace varnel::picture_file {

// What libjpeg gave up on, in its own words: thrown out of its error handler, so a failing
// call unwinds to the caller, whose objects then destroy what libjpeg held.
class JpegFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// libjpeg's decoder reading a device piece by piece from where it is, which fails by
// throwing JpegFailure and keeps the first warning it gives of damaged or missing data.
class JpegDecoder {
public:
    explicit JpegDecoder(QIODevice& file);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    jpeg_decompress_struct& info() { return info_; }
    // "" while libjpeg has warned of nothing.
    const QString& FirstWarning() const { return firstWarning_; }

private:
    struct Errors : jpeg_error_mgr {
        JpegDecoder* decoder;
    };
    struct Source : jpeg_source_mgr {
        JpegDecoder* decoder;
    };
    static void Warn(j_common_ptr cinfo, int level);
    static boolean Fill(j_decompress_ptr cinfo);
    static void Skip(j_decompress_ptr cinfo, long count);

    jpeg_decompress_struct info_{};
    Errors errors_{};
    Source source_{};
    QIODevice& file_;
    QByteArray piece_;
    QString firstWarning_;
};

// libjpeg's encoder writing into memory, which fails by throwing JpegFailure.
class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    jpeg_compress_struct& info() { return info_; }
    // What was written, once jpeg_finish_compress has run.
    const QByteArray& Written() const { return written_; }

private:
    struct Destination : jpeg_destination_mgr {
        JpegEncoder* encoder;
    };
    static void Start(j_compress_ptr cinfo);
    static boolean Flush(j_compress_ptr cinfo);
    static void Finish(j_compress_ptr cinfo);

    jpeg_compress_struct info_{};
    jpeg_error_mgr errors_{};
    Destination destination_{};
    QByteArray written_;
};

} // namespace varnel::picture_file
