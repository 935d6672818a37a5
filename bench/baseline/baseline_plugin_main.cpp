// The plug-in's window in plain Qt, laid out as Plugin's: Get Data reads the host's grid
// from its socket and paints it, Modify Image stamps the two texts with QPainter, Close &
// Transfer captures the picture, writes it to the host and ends. baseline_plugin SOCKET
#include "grid_link.h"
#include "picture_area.h"
#include "stamp_texts.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>

namespace {

using namespace varnel::bench;

class PluginWindow : public QWidget {
public:
    explicit PluginWindow(const QString& socketName) : picture_(this, QRect(1, 44, 593, 377)), socketName_(socketName)
    {
        setWindowTitle(QStringLiteral("Plugin"));
        setFixedSize(594, 421);
        AddButton(QStringLiteral("Get Data"), QRect(8, 6, 111, 29), [this] {
            Grid grid;
            if (ReadGridFrom(socketName_, grid)) {
                Paint(grid, picture_.picture());
                picture_.update();
            }
        });
        AddButton(QStringLiteral("Modify Image"), QRect(129, 6, 111, 29), [this] {
            StampTexts(picture_.picture());
            picture_.update();
        });
        AddButton(QStringLiteral("Close Plugin && Transfer Data"), QRect(250, 6, 195, 29), [this] {
            const Grid grid = Capture(picture_.picture());
            hide();
            WriteGridTo(socketName_, grid);
            QCoreApplication::quit();
        });
    }

private:
    template <typename Action>
    void AddButton(const QString& text, const QRect& geometry, Action action)
    {
        auto* button = new QPushButton(text, this);
        button->setGeometry(geometry);
        connect(button, &QPushButton::clicked, this, action);
    }

    PictureArea picture_;
    QString socketName_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SOCKET\n", argv[0]);
        return 2;
    }
    PluginWindow window(QString::fromLocal8Bit(argv[1]));
    window.show();
    return application.exec();
}
