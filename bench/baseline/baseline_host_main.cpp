// The host's window in plain Qt, laid out as Varnel's: a toolbar row of buttons and the
// 618 x 449 picture area below it, centred on the screen. It serves its picture as a grid
// on a unix socket and paints every grid written to it; Run Plugin starts baseline_plugin
// from its own folder. baseline_host SOCKET [PICTURE]
#include "grid_link.h"
#include "picture_area.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

namespace {

using namespace varnel::bench;

class HostWindow : public QWidget {
public:
    HostWindow(const QString& socketName, const QString& picturePath)
        : picture_(this, QRect(0, 40, 618, 449)), socketName_(socketName)
    {
        setWindowTitle(QStringLiteral("Varnel"));
        setFixedSize(618, 489);
        // The picture comes from the command line; Open is there for the layout.
        (new QPushButton(QStringLiteral("Open"), this))->setGeometry(4, 4, 60, 32);
        auto* run = new QPushButton(QStringLiteral("Run Plugin"), this);
        run->setGeometry(87, 4, 80, 32);
        connect(run, &QPushButton::clicked, this, [this] {
            const QString plugin = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("baseline_plugin"));
            QProcess::startDetached(plugin, {socketName_});
        });
        auto* exit = new QPushButton(QStringLiteral("Exit"), this);
        exit->setGeometry(184, 4, 60, 32);
        connect(exit, &QPushButton::clicked, this, &QWidget::close);
        if (!picturePath.isEmpty())
            QPainter(&picture_.picture()).drawImage(0, 0, QImage(picturePath));
        QLocalServer::removeServer(socketName);
        server_.listen(socketName);
        connect(&server_, &QLocalServer::newConnection, this, [this] { Serve(); });
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
    }

private:
    void Serve()
    {
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            char command = 0;
            if (client->waitForReadyRead(10000) && client->read(&command, 1) == 1) {
                Grid grid;
                if (command == 'r')
                    SendGrid(*client, Capture(picture_.picture()));
                else if (command == 'w' && ReceiveGrid(*client, grid)) {
                    Paint(grid, picture_.picture());
                    picture_.update();
                    client->write("k", 1);
                    client->waitForBytesWritten(10000);
                }
            }
            client->disconnectFromServer();
            client->deleteLater();
        }
    }

    PictureArea picture_;
    QString socketName_;
    QLocalServer server_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SOCKET [PICTURE]\n", argv[0]);
        return 2;
    }
    HostWindow window(QString::fromLocal8Bit(argv[1]), argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    window.show();
    return application.exec();
}
