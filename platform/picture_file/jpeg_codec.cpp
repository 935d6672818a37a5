/*
 * Connects libjpeg's C callbacks to a device for reading and to a byte array for writing. Each
 * callback finds its owner through a pointer stored behind the libjpeg struct it is given, which
 * is why the derived structs are cast back here. Fatal errors leave libjpeg as exceptions, while
 * the decoder only records warnings and goes on. The structs point into their owner, so neither
 * class can be copied.
 */
#include "picture_file/jpeg_codec.h"

#include <QIODevice>

namespace varnel::picture_file {
namespace {

constexpr qint64 kPiece = 64 * 1024;
// What libjpeg's own sources give at the end of the data, so that it ends the image there;
// without a warning of its own, as Qt's reader gives it: the scan it cuts short warns.
const JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

std::string Message(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    return text;
}

// libjpeg does not expect error_exit to return, so throwing is the way out of the failed call.
[[noreturn]] void Fail(j_common_ptr cinfo) { throw JpegFailure(Message(cinfo)); }

jpeg_error_mgr* ThrowingErrors(jpeg_error_mgr& errors)
{
    // This fills in every handler, so the ones replaced here and in the decoder's constructor must
    // be set after it.
    jpeg_std_error(&errors);
    errors.error_exit = &Fail;
    return &errors;
}

} // namespace

JpegDecoder::JpegDecoder(QIODevice& file) : file_(file)
{
    info_.err = ThrowingErrors(errors_);
    errors_.emit_message = &Warn;
    errors_.decoder = this;
    // Creating the decompressor clears info_ except for its error manager and client data, so err
    // is set before this call and src after it.
    jpeg_create_decompress(&info_);
    source_.init_source = [](j_decompress_ptr) {};
    source_.fill_input_buffer = &Fill;
    source_.skip_input_data = &Skip;
    source_.resync_to_restart = &jpeg_resync_to_restart;
    source_.term_source = [](j_decompress_ptr) {};
    source_.decoder = this;
    info_.src = &source_;
}

JpegDecoder::~JpegDecoder() { jpeg_destroy_decompress(&info_); }

void JpegDecoder::Warn(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    // The cast holds because err was set to the Errors member of this decoder.
    JpegDecoder& self = *static_cast<Errors*>(cinfo->err)->decoder;
    if (self.firstWarning_.isEmpty())
        self.firstWarning_ = QString::fromStdString(Message(cinfo));
    ++cinfo->err->num_warnings;
}

boolean JpegDecoder::Fill(j_decompress_ptr cinfo)
{
    Source& source = *static_cast<Source*>(cinfo->src);
    QByteArray& piece = source.decoder->piece_;
    // libjpeg reads straight from piece_, so these bytes must stay untouched until it asks for
    // more.
    piece = source.decoder->file_.read(kPiece);
    if (piece.isEmpty()) {
        source.next_input_byte = kEndOfImage;
        source.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    source.next_input_byte = reinterpret_cast<const JOCTET*>(piece.constData());
    source.bytes_in_buffer = size_t(piece.size());
    return TRUE;
}

void JpegDecoder::Skip(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr& source = *cinfo->src;
    // Skipping 100 bytes with 30 buffered leaves 70 to skip in the next piece. Past the end of the
    // file each Fill gives the two marker bytes, so the loop still ends.
    while (count > long(source.bytes_in_buffer)) {
        count -= long(source.bytes_in_buffer);
        Fill(cinfo);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= size_t(count);
}

JpegEncoder::JpegEncoder()
{
    info_.err = ThrowingErrors(errors_);
    jpeg_create_compress(&info_);
    destination_.init_destination = &Start;
    destination_.empty_output_buffer = &Flush;
    destination_.term_destination = &Finish;
    destination_.encoder = this;
    info_.dest = &destination_;
}

JpegEncoder::~JpegEncoder() { jpeg_destroy_compress(&info_); }

// libjpeg writes into the free end of written_, which grows by a piece each time it is full.
void JpegEncoder::Start(j_compress_ptr cinfo)
{
    Destination& destination = *static_cast<Destination*>(cinfo->dest);
    QByteArray& written = destination.encoder->written_;
    const qsizetype used = written.size();
    // Resizing may move the array, so the output pointer is taken anew from data() afterwards.
    // Bytes already written stay in front.
    written.resize(used + kPiece);
    destination.next_output_byte = reinterpret_cast<JOCTET*>(written.data()) + used;
    destination.free_in_buffer = size_t(kPiece);
}

boolean JpegEncoder::Flush(j_compress_ptr cinfo)
{
    Start(cinfo); // the whole buffer is full
    return TRUE;
}

void JpegEncoder::Finish(j_compress_ptr cinfo)
{
    Destination& destination = *static_cast<Destination*>(cinfo->dest);
    QByteArray& written = destination.encoder->written_;
    // Drops the unused end: after 70000 bytes the array holds two pieces, 131072 bytes, of which
    // 61072 are free and cut off.
    written.chop(qsizetype(destination.free_in_buffer));
}

} // namespace varnel::picture_file
