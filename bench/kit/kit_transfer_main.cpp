// bench_kit_transfer: a get and a put of the host's grid through varnel-client and through
// the Python module varnel beside the same through the project's broker client (GetObject
// and late-bound get and put), against the image server (the host's real MyImage) on a
// private bus, at the host's own 619 x 450 and at 8192 x 8192; and the module's get beside
// an empty call made from Python. Each put writes back the grid just got, unwritten: the
// clients then send the host's own sealed memory back where they can. Prints one figure
// line per transfer, tab-separated: figure, median, min, max, the baseline's median.
#include "support/figure.h"

#include "broker/late_bound.h"
#include "remoting/get_object.h"
#include "broker/peer_process.h"
#include "client/published_grid.h"
#include "support/isolated_environment.h"

#include <varnel/picture.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kRuns = 30;

void PrintFigure(const std::string& figure, varnel::bench::Timing timing, double baselineMedian)
{
    std::printf("%s\t%.3f\t%.3f\t%.3f\t%.3f\n", figure.c_str(), timing.median, timing.min, timing.max, baselineMedian);
    std::fflush(stdout);
}

// The Python module's figures on the newest picture of the bus, by name ("get", "put",
// "empty call"); none when Python or the module cannot run here.
std::map<std::string, varnel::bench::Timing> PythonTimings()
{
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(VARNEL_PYTHON_MODULE_DIR));
    python.setProcessEnvironment(environment);
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VARNEL_PYTHON_BENCH), QStringLiteral("--newest"), QString::number(kRuns)});
    std::map<std::string, varnel::bench::Timing> timings;
    if (!python.waitForFinished(300000) || python.exitCode() != 0) {
        std::fprintf(stderr, "bench_kit_transfer: the Python module's bench failed\n");
        return timings;
    }
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 4)
            timings[fields[0].toStdString()] = {fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble()};
    }
    return timings;
}

void Measure(int width, int height)
{
    varnel::test::ImageServer server;
    if (!varnel::test::PublishGrid(server, uint(width), uint(height))) {
        std::fprintf(stderr, "bench_kit_transfer: the image server refused\n");
        std::exit(1);
    }
    varnel::Picture picture = varnel::Picture::Find();
    const varnel::ComPtr<varnel::IDispatch> object = varnel::GetObject(u"Varnel.MyImage");
    const std::string size = std::to_string(width) + " × " + std::to_string(height);

    const auto brokerGet = varnel::bench::Time([&] { varnel::GetProperty(*object, u"ImageData"); }, kRuns);
    const auto kitGet = varnel::bench::Time([&] { picture.Get(); }, kRuns);
    const varnel::Variant held = varnel::GetProperty(*object, u"ImageData");
    const auto brokerPut = varnel::bench::Time([&] { varnel::PutProperty(*object, u"ImageData", held); }, kRuns);
    const varnel::Grid grid = picture.Get();
    const auto kitPut = varnel::bench::Time([&] { picture.Put(grid); }, kRuns);

    const std::string broker = ", against the broker's client";
    PrintFigure("varnel-client's get of " + size + broker, kitGet, brokerGet.median);
    PrintFigure("varnel-client's put of " + size + broker, kitPut, brokerPut.median);
    const auto python = PythonTimings();
    if (python.size() != 3)
        return;
    PrintFigure("the Python module's get of " + size + broker, python.at("get"), brokerGet.median);
    PrintFigure("the Python module's put of " + size + broker, python.at("put"), brokerPut.median);
    PrintFigure("the Python module's get of " + size + ", against an empty call from Python", python.at("get"),
                python.at("empty call").median);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv); // the isolated environment is a GoogleTest one
    varnel::test::IsolatedEnvironment environment;
    QCoreApplication application(argc, argv);
    Measure(619, 450);
    Measure(8192, 8192);
    return 0;
}
