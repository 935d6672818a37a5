// The floor of an open: the picture named on the command line read by a plain QImageReader
// and its top-left corner shown in a label of the host's area size, then a bus name claimed, as the host claims
// its picture's once it has published it.
#include <QApplication>
#include <QDBusConnection>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_label PICTURE BUS_NAME\n");
        return 2;
    }
    QLabel label;
    label.setFixedSize(618, 449);
    // The host's limit: Qt's default of 128 MB refuses an 8192 x 8192 picture.
    QImageReader::setAllocationLimit(256);
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    // Only the part shown is decoded where the format allows it, as the host does.
    if (reader.supportsOption(QImageIOHandler::ClipRect))
        reader.setClipRect(QRect(QPoint(0, 0), reader.size()).intersected(QRect(QPoint(0, 0), label.size())));
    const QImage picture = reader.read();
    if (picture.isNull()) {
        std::fprintf(stderr, "picture_label: %s cannot be read\n", argv[1]);
        return 1;
    }
    // Only the part the label shows becomes a pixmap, as the host paints only its area.
    label.setPixmap(QPixmap::fromImage(picture.copy(QRect(QPoint(0, 0), label.size()))));
    label.show();
    QDBusConnection::sessionBus().registerService(QString::fromLatin1(argv[2]));
    return application.exec();
}
