#pragma once

#include <QRect>

#include <cstddef>

namespace varnel::bench {

// What bench_picture_floor shows and how it is found and fed: a window of the host's
// picture area size, placed where the host's centred window does not reach.
inline const QRect kFloorArea{0, 0, 618, 449};
inline constexpr const char* kFloorTitle = "Picture floor";

// What comes with each memfd: the grid's row length and row count, in values.
struct FloorGridSize {
    int width;
    int height;
};

// A listening unix stream socket at path, or -1.
int ListenOn(const char* path);
// A connection to the socket at path, or -1.
int ConnectTo(const char* path);
// One message of bytes with fd as its one descriptor; and its other end.
bool SendFd(int socket, const void* data, size_t bytes, int fd);
bool ReceiveFd(int socket, void* data, size_t bytes, int* fd);

} // namespace varnel::bench
