#pragma once

#include <QString>
#include <QtMessageHandler>

namespace varnel::picture_file {

// Collects the warnings that Qt and its image decoders log on this thread while it lives:
// the JPEG decoder tells of damaged or missing data only that way, and fills the gap with
// grey. Every message still reaches the handler installed before. One at a time.
class DecoderWarnings {
public:
    DecoderWarnings();
    ~DecoderWarnings();
    DecoderWarnings(const DecoderWarnings&) = delete;
    DecoderWarnings& operator=(const DecoderWarnings&) = delete;

    // The first warning; "" when there was none.
    const QString& First() const { return first_; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QString first_;
};

} // namespace varnel::picture_file
