// What the host's Open costs, from the program's start to its picture published, for a
// picture one pixel larger than its area (619 x 450) and for an 8192 x 8192 one, in each
// format the host reads: the time until the picture's bus name has an owner and the
// program's peak resident memory (VmHWM) then. Beside each, the floor: a plain QImageReader
// and a label (bench_picture_label) on the same file, measured alike, run by run in turn;
// and 8192 x 8192 beside 619 x 450.
//   bench_open_picture VARNEL PICTURE_LABEL [RUNS]
#include "desktop/sample_output.h"
#include "support/process_status.h"
#include "ui/kept_part_files.h"
#include "ui/picture_files.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const QString kPictureName = QStringLiteral("org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C");
const QString kLabelName = QStringLiteral("org.varnel.Bench.PictureLabel");

struct Format {
    const char* name;
    std::function<QByteArray(int width, int height)> make;
};

QByteArray Written(int width, int height, const char* format)
{
    return varnel::ui::test::Encoded(varnel::ui::test::PatternImage(width, height), format);
}

const Format kFormats[] = {
    {"BMP", [](int w, int h) { return Written(w, h, "bmp"); }},
    {"PNG", [](int w, int h) { return Written(w, h, "png"); }},
    {"interlaced PNG", [](int w, int h) { return varnel::ui::test::PatternPng(w, h, 2, 8, true); }},
    {"baseline JPEG", [](int w, int h) { return varnel::ui::test::PatternJpeg(w, h, false); }},
    {"progressive JPEG", [](int w, int h) { return varnel::ui::test::PatternJpeg(w, h, true); }},
    {"GIF", [](int w, int h) { return varnel::ui::test::GifFile(w, h); }},
};

struct Open {
    double ms = -1;
    double peakMiB = -1;
};

// Starts program on the picture and waits, for at most a minute, until busName has an owner.
Open OpenWith(const QString& program, const QStringList& arguments, const QString& busName)
{
    QDBusConnectionInterface& bus = *QDBusConnection::sessionBus().interface();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Open open;
    while (clock.elapsed() < 60'000 && process.state() != QProcess::NotRunning) {
        if (bus.isServiceRegistered(busName)) {
            open = {double(clock.nsecsElapsed()) / 1e6, varnel::bench::StatusMiB(process.processId(), "VmHWM")};
            break;
        }
        QThread::usleep(200);
    }
    process.kill();
    process.waitForFinished();
    while (bus.isServiceRegistered(busName)) // the next run must not see this one's name
        QThread::usleep(200);
    return open;
}

void Print(const std::string& figure, const Open& varnel, const Open& baseline)
{
    using varnel::bench::PrintSample;
    PrintSample(("open " + figure).c_str(), "ms", "varnel", varnel.ms);
    PrintSample(("open " + figure).c_str(), "ms", "baseline", baseline.ms);
    PrintSample(("peak resident memory, open " + figure).c_str(), "MiB", "varnel", varnel.peakMiB);
    PrintSample(("peak resident memory, open " + figure).c_str(), "MiB", "baseline", baseline.peakMiB);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_open_picture VARNEL PICTURE_LABEL [RUNS]\n");
        return 2;
    }
    const QString varnel = QString::fromLocal8Bit(argv[1]), label = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const QTemporaryDir folder;
    for (const Format& format : kFormats) {
        const QString small = folder.filePath(QStringLiteral("small")), large = folder.filePath(QStringLiteral("large"));
        for (const auto& [path, side] : {std::pair{small, 619}, std::pair{large, 8192}}) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(format.make(side, side == 619 ? 450 : side)) < 0)
                return 1;
        }
        const std::string name = format.name;
        for (int run = 0; run < runs; ++run) {
            const Open floor = OpenWith(label, {small, kLabelName}, kLabelName);
            const Open smallOpen = OpenWith(varnel, {small}, kPictureName);
            const Open largeFloor = OpenWith(label, {large, kLabelName}, kLabelName);
            const Open largeOpen = OpenWith(varnel, {large}, kPictureName);
            Print("619 × 450 " + name + ", against QImageReader + a label", smallOpen, floor);
            Print("8192 × 8192 " + name + ", against QImageReader + a label", largeOpen, largeFloor);
            Print("8192 × 8192 " + name + ", against 619 × 450", largeOpen, smallOpen);
        }
    }
    return 0;
}
