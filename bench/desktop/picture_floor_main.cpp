// The floor of a put to the host's screen: a bare Qt widget of the host's picture area size
// that is given a grid's sealed memfd over a unix socket, preads the rows it shows into a
// QImage (RGBX8888 is the grid's byte order: red in the low byte) and calls update().
// bench_picture_floor SOCKET: listens on SOCKET; each message is the grid's width and
// height in values, with the memfd as its one descriptor.
#include "picture_area.h"
#include "picture_floor.h"

#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace varnel::bench;

// Shows one grid's top-left corner; false once the sender has gone.
bool ShowNext(int socket, PictureArea& area)
{
    int fd = -1;
    FloorGridSize size{};
    if (!ReceiveFd(socket, &size, sizeof size, &fd))
        return false;
    QImage& picture = area.picture();
    const int rows = std::min(size.height, picture.height());
    const size_t rowBytes = size_t(std::min(size.width, picture.width())) * 4;
    for (int y = 0; y < rows; ++y)
        (void)!pread(fd, picture.scanLine(y), rowBytes, off_t(y) * size.width * 4);
    close(fd);
    area.update();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_picture_floor SOCKET\n");
        return 2;
    }
    const int listening = ListenOn(argv[1]);
    if (listening < 0)
        return 1;
    PictureArea area(nullptr, QRect(0, 0, kFloorArea.width(), kFloorArea.height()));
    area.picture() = QImage(kFloorArea.size(), QImage::Format_RGBX8888);
    area.picture().fill(Qt::white);
    area.setWindowTitle(QString::fromLatin1(kFloorTitle));
    area.show();
    int client = -1;
    QSocketNotifier accepting(listening, QSocketNotifier::Read);
    QSocketNotifier* reading = nullptr;
    QObject::connect(&accepting, &QSocketNotifier::activated, [&] {
        client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        accepting.setEnabled(false);
        reading = new QSocketNotifier(client, QSocketNotifier::Read, &area);
        QObject::connect(reading, &QSocketNotifier::activated, [&] {
            if (!ShowNext(client, area))
                application.quit();
        });
    });
    return application.exec();
}
