#pragma once

#include <QByteArray>

namespace varnel::ui::test {

// Surgery on the chunks of a whole PNG file, for files damaged in one known way.

// A chunk of type and data, its CRC included.
QByteArray PngChunk(const QByteArray& type, const QByteArray& data);

// How many chunks of type ("IDAT") png holds.
int PngChunkCount(const QByteArray& png, const char* type);

// png with the CRC of its nth chunk of type (from 0) no longer that of the chunk.
QByteArray PngWithBadCrc(const QByteArray& png, const char* type, int nth);

// The zlib stream that the IDAT chunks of png hold between them.
QByteArray PngStream(const QByteArray& png);

// png with stream in place of its image data, in IDATs of idatSize bytes (the last one
// shorter) whose CRCs hold: a file as an encoder that gets its compression wrong writes it.
QByteArray PngWithStream(const QByteArray& png, const QByteArray& stream, qsizetype idatSize = 8192);

// A PNG of width x height 8-bit grey pixels whose image data is rows, deflated: each row a
// filter byte and its pixels, and interlaced, seven passes of such rows.
QByteArray GreyPng(quint32 width, quint32 height, bool interlaced, const QByteArray& rows);

// zlib's inflation and deflation of a whole stream.
QByteArray Inflated(const QByteArray& stream);
QByteArray Deflated(const QByteArray& data);

} // namespace varnel::ui::test
