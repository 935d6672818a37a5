/*
 * Moves a picture between two processes as a grid on a local socket. Capture turns pixels into
 * values, SendGrid writes a two-number header followed by the values, and ReceiveGrid rebuilds the
 * grid from them for Paint to turn back into pixels. ReadGridFrom and WriteGridTo wrap these steps
 * into whole client requests, each on a connection of its own. Numbers travel in the machine's own
 * byte order, so both ends have to share it.
 */
#include "grid_link.h"

#include <QLocalSocket>

#include <cstring>

namespace varnel::bench {
namespace {

// Bounds each single wait, not the whole transfer: one that keeps moving may take longer.
constexpr int kWaitMs = 10000;

bool ReadExactly(QLocalSocket& socket, char* data, qint64 size)
{
    while (size > 0) {
        // Buffered bytes are looked at first, because waitForReadyRead waits for new ones and
        // would time out once the rest has already arrived.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kWaitMs))
            return false;
        const qint64 got = socket.read(data, size);
        if (got < 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

bool Flush(QLocalSocket& socket)
{
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kWaitMs))
            return false;
    return true;
}

// QRgb keeps red in bits 16 to 23, so the channels swap ends and alpha is dropped: 0xFFFF0000
// becomes 0x0000FF.
int32_t ColorValue(QRgb pixel) { return static_cast<int32_t>(qRed(pixel) | qGreen(pixel) << 8 | qBlue(pixel) << 16); }

QRgb PixelOf(int32_t value) { return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

} // namespace

Grid Capture(const QImage& picture)
{
    Grid grid{static_cast<uint32_t>(picture.width()) + 1, static_cast<uint32_t>(picture.height()) + 1, {}};
    // The loops below overwrite only the pixels' places, which leaves -1 in the extra column and
    // row.
    grid.values.assign(size_t{grid.width} * grid.height, -1);
    for (int y = 0; y < picture.height(); ++y) {
        // The cast needs a picture with 32 bits per pixel.
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        int32_t* row = grid.values.data() + size_t{grid.width} * y;
        for (int x = 0; x < picture.width(); ++x)
            row[x] = ColorValue(line[x]);
    }
    return grid;
}

void Paint(const Grid& grid, QImage& picture)
{
    // A 619 x 450 grid painted into a 593 x 377 picture stops at 593 x 377, while the row step
    // stays 619.
    const int width = std::min<int>(static_cast<int>(grid.width), picture.width());
    const int height = std::min<int>(static_cast<int>(grid.height), picture.height());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const int32_t* row = grid.values.data() + size_t{grid.width} * y;
        for (int x = 0; x < width; ++x)
            line[x] = PixelOf(row[x]);
    }
}

bool SendGrid(QLocalSocket& socket, const Grid& grid)
{
    const uint32_t header[2] = {grid.width, grid.height};
    socket.write(reinterpret_cast<const char*>(header), sizeof header);
    socket.write(reinterpret_cast<const char*>(grid.values.data()), qint64(grid.values.size() * sizeof(int32_t)));
    return Flush(socket);
}

bool ReceiveGrid(QLocalSocket& socket, Grid& grid)
{
    uint32_t header[2];
    if (!ReadExactly(socket, reinterpret_cast<char*>(header), sizeof header))
        return false;
    grid.width = header[0];
    grid.height = header[1];
    grid.values.resize(size_t{grid.width} * grid.height);
    return ReadExactly(socket, reinterpret_cast<char*>(grid.values.data()), qint64(grid.values.size() * sizeof(int32_t)));
}

bool ReadGridFrom(const QString& server, Grid& grid)
{
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write("r", 1);
    return Flush(socket) && ReceiveGrid(socket, grid);
}

bool WriteGridTo(const QString& server, const Grid& grid)
{
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write("w", 1);
    char ack = 0;
    // The host sends its byte after painting, so true means that the picture has been taken over.
    return SendGrid(socket, grid) && ReadExactly(socket, &ack, 1);
}

} // namespace varnel::bench
