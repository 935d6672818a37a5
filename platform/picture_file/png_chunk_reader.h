#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace varnel::picture_file {

// Reads the chunks of a PNG file one after another from where the file is, checking the
// framing of each: its length and type, and that the file holds all of it.
class PngChunkReader {
public:
    explicit PngChunkReader(QIODevice& file) : file_(file) {}

    // Reads the next chunk's length and type, leaving the file at its data; why there is no
    // whole chunk there, if there is not.
    std::optional<QString> Next();

    const QByteArray& Type() const { return type_; }
    qint64 Length() const { return length_; }
    bool IsEnd() const { return type_ == "IEND"; }

    // Hands the chunk's data to use in pieces of at most 64 KiB, then reads the CRC that the
    // chunk holds and returns it; nothing when the file ends first.
    std::optional<quint32> ReadData(const std::function<void(const char* data, qint64 size)>& use);

    // Leaves the chunk's data unread and moves on past its CRC.
    void Skip();

private:
    QIODevice& file_;
    quint32 length_ = 0;
    QByteArray type_;
};

} // namespace varnel::picture_file
