// The floor of an open: the picture named on the command line read by a plain QImageReader
// and shown in a label of the host's area size, then a bus name claimed, as the host claims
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
    label.setPixmap(QPixmap::fromImage(QImageReader(QString::fromLocal8Bit(argv[1])).read()));
    label.show();
    QDBusConnection::sessionBus().registerService(QString::fromLatin1(argv[2]));
    return application.exec();
}
