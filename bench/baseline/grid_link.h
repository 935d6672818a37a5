#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

class QLocalSocket;

namespace varnel::bench {

// The plain-Qt counterpart of the host's pixel grid: (width + 1) x (height + 1) colour
// values (red in the low byte) for a width x height picture, row by row; the extra column
// and row hold -1, as in the grid that the host publishes.
struct Grid {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<int32_t> values;
};

// Scanline loops between a picture and a grid; Paint clips to the picture.
Grid Capture(const QImage& picture);
void Paint(const Grid& grid, QImage& picture);

// One request on a unix socket to the baseline host: 'r' answers with the grid, 'w' and a
// grid is painted and answered with one byte. Blocking, with bounded waits.
bool SendGrid(QLocalSocket& socket, const Grid& grid);
bool ReceiveGrid(QLocalSocket& socket, Grid& grid);
bool ReadGridFrom(const QString& server, Grid& grid);
bool WriteGridTo(const QString& server, const Grid& grid);

} // namespace varnel::bench
