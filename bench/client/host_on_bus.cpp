/*
 * Runs a host program as a child process on a chosen session bus and runs client programs against
 * it. One environment, filled in before the host starts, carries the bus address and the offscreen
 * platform to the host and its clients. Readiness is found by polling: a client is run again and
 * again until it succeeds.
 */
#include "host_on_bus.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace varnel::bench {

using namespace std::chrono_literals;

namespace {
constexpr int kBoundMs = 30000;
}

BenchPictures::BenchPictures()
    : opened(folder.filePath(QStringLiteral("opened.bmp"))), small(folder.filePath(QStringLiteral("small.png")))
{
    QImage(64, 48, QImage::Format_RGB32).save(opened, "BMP");
    QImage(2, 1, QImage::Format_RGB32).save(small);
}

HostOnBus::HostOnBus(const std::string& busAddress, const QString& programs, const QString& picture)
{
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(busAddress));
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host_.setProcessEnvironment(environment_);
    host_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host_.start(QDir(programs).filePath(QStringLiteral("Varnel")), {picture});
}

HostOnBus::~HostOnBus()
{
    // The wait lets the killed process go before its QProcess is destroyed.
    host_.kill();
    host_.waitForFinished(5000);
}

std::unique_ptr<HostOnBus> HostOnBus::ServingSmallPicture(const std::string& busAddress, const QDir& programs)
{
    // The host has read it once it serves.
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("opened.bmp"));
    QImage(64, 48, QImage::Format_RGB32).save(picture, "BMP");
    auto host = std::make_unique<HostOnBus>(busAddress, programs.path(), picture);
    host->WaitUntilServing(programs.filePath(QStringLiteral("varnel-image")));
    return host;
}

void HostOnBus::WaitUntilServing(const QString& client)
{
    // The deadline is checked only after a failed run, and a single run may take up to kBoundMs: a
    // client started at 19 s can hold this loop until about 49 s.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!Run(client, {QStringLiteral("info")})) {
        if (host_.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the host did not serve its picture");
        std::this_thread::sleep_for(50ms);
    }
}

bool HostOnBus::Run(const QString& program, const QStringList& arguments, const std::string& busAddress)
{
    QProcess client;
    QProcessEnvironment environment = environment_;
    if (!busAddress.empty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(busAddress));
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(program, arguments);
    // False also when the program cannot start or outlasts kBoundMs. An exit code means something
    // only after a normal exit, so a crash is ruled out first.
    return client.waitForFinished(kBoundMs) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

} // namespace varnel::bench
