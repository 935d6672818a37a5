// Plays one picture's whole road on a virtual display, as a person would, and saves a
// screenshot of every step: round_trip_demo FOLDER
#include "round_trip_driver.h"
#include "sample_picture.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Exits with 0 when the picture has come back to the host, 1 when the display or a step fails, and
// 2 on wrong usage.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The path is later typed into another program's dialog, so it must not depend on this
    // process's working directory.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    varnel::e2e::RoundTripDriver driver(folder);
    if (!driver.ready()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QString picture = QDir(folder).filePath(QStringLiteral("sample.bmp"));
    varnel::e2e::MakeSamplePicture().save(picture, "BMP");

    // The first step that fails skips the rest, so error() tells of that step.
    const bool done = driver.StartHost() && driver.OpenPicture(picture) && driver.RunPlugin() &&
                      driver.GetData() && driver.ModifyImage() && driver.CloseAndTransfer();
    if (!done) {
        std::fprintf(stderr, "The round trip stopped: %s\n", qPrintable(driver.error()));
        return 1;
    }
    driver.ExitHost();
    std::printf("The round trip is done. Screenshots of every step are in %s\n", qPrintable(folder));
    return 0;
}
