// varnel-image and the broker over a bus on loopback TCP, as a program on another machine
// sees the host's bus through a forwarded port: no descriptors pass, so every grid travels
// inline; the daemon cannot tell a peer's process; clients authenticate with a cookie.
// Against the test's image server, and once against the real host on the offscreen platform.
#include "client_process.h"

#include "broker/loopback_socket.h"
#include "broker/peer_process.h"

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/get_object.h"
#include "runtime/runtime_error.h"
#include "support/wait_until.h"

#include <QDBusConnection>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <dbus/dbus.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kStored = 7; // what the server's grids hold
constexpr int kGridWidth = 6;  // a 5 x 4 picture and its fillers
constexpr int kGridHeight = 5;

// A picture whose every pixel differs from its neighbours, so a value out of place shows.
QImage Pattern(QSize size, int blue)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, blue));
    return picture;
}

// TCP_NODELAY on the socket under this process's bus connection.
bool BusSocketSendsAtOnce()
{
    auto* bus = static_cast<DBusConnection*>(QDBusConnection::sessionBus().internalPointer());
    int fd = -1;
    int value = 0;
    socklen_t length = sizeof value;
    return bus && dbus_connection_get_socket(bus, &fd) &&
           getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
}

// The port of the test's bus, from its address.
int BusPort()
{
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const size_t port = address.find("port=");
    return port == std::string::npos ? -1 : std::stoi(address.substr(port + 5));
}

bool IsConnectedToPort(int fd, int port)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.ss_family == AF_INET &&
           ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) == port;
}

// TCP_NODELAY on another process's socket to the test's bus, read through a copy of its
// descriptor; nullopt when this test may not copy that process's descriptors, or it has no
// such socket.
std::optional<bool> BusSocketOfSendsAtOnce(qint64 pid)
{
    // Through syscall(): glibc's own wrappers lack C linkage in some versions' headers.
    const Socket process(static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (process.fd() < 0 || !folder)
        return std::nullopt;
    std::optional<bool> sendsAtOnce;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const Socket copy(static_cast<int>(syscall(SYS_pidfd_getfd, process.fd(), std::stoi(entry->d_name), 0)));
        if (copy.fd() >= 0 && IsConnectedToPort(copy.fd(), BusPort()))
            sendsAtOnce = NoDelayIsSet(copy.fd());
    }
    closedir(folder);
    return sendsAtOnce;
}

QString OwnerLine(const QString& busName) { return QStringLiteral("owner:   %1 (pid unknown)\n").arg(busName); }

TEST(LoopbackTcpBus, IsTheBusTheseTestsRunOn)
{
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(address.rfind("tcp:host=127.0.0.1,", 0), 0u) << address;
}

class ImageServerOverTcp : public testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<ImageServer>();
        ASSERT_TRUE(server_->started());
        ASSERT_EQ(server_->Publish(9), 1u);
        ASSERT_EQ(server_->Control(QStringLiteral("StoreGrid"), {1u, uint(kGridWidth), uint(kGridHeight)}).type(),
                  QDBusMessage::ReplyMessage);
    }

    QString File(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir folder_;
    std::unique_ptr<ImageServer> server_;
};

TEST_F(ImageServerOverTcp, OurConnectionSendsSmallWritesAtOnce)
{
    // The broker's connection is made on the first lookup.
    ASSERT_NO_THROW(GetObject(u"Varnel.MyImage"));
    EXPECT_TRUE(BusSocketSendsAtOnce());
}

TEST_F(ImageServerOverTcp, VarnelImagesConnectionSendsSmallWritesAtOnce)
{
    WatchingClient watching;
    ASSERT_TRUE(watching.WaitUntilWatching());
    const std::optional<bool> sendsAtOnce = BusSocketOfSendsAtOnce(watching.pid());
    if (!sendsAtOnce)
        GTEST_SKIP() << "cannot read varnel-image's socket here";
    EXPECT_TRUE(*sendsAtOnce);
}

TEST_F(ImageServerOverTcp, InfoSaysThatTheHostsProcessIsUnknown)
{
    const ClientRun run = RunClient({QStringLiteral("info")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString expected = QStringLiteral("object:  /org/varnel/objects/1\n") + OwnerLine(server_->busName()) +
                             QStringLiteral("picture: 5 x 4 pixels\n"
                                            "grid:    0..5 x 0..4\n");
    EXPECT_EQ(run.out.toStdString(), expected.toStdString());
}

TEST_F(ImageServerOverTcp, PutStoresThePictureAndGetReturnsIt)
{
    const QImage put = Pattern({3, 2}, 200);
    ASSERT_TRUE(put.save(File("put.png")));
    const ClientRun putRun = RunClient({QStringLiteral("put"), File("put.png")});
    ASSERT_EQ(putRun.exitCode, 0) << putRun.err.toStdString();

    // The object holds it, read through this process's own connection...
    Variant value = GetProperty(*GetObject(u"Varnel.MyImage"), u"ImageData");
    const PixelGrid grid = PixelGrid::TakeFromVariant(value);
    ASSERT_EQ(grid.UpperBound(1), kGridWidth - 1);
    ASSERT_EQ(grid.UpperBound(2), kGridHeight - 1);
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            const bool placed = x < put.width() && y < put.height();
            EXPECT_EQ(grid.At(x, y), placed ? (x | y << 8 | 200 << 16) : kStored) << "cell " << x << "," << y;
        }

    // ...and varnel-image reads it back.
    const ClientRun getRun = RunClient({QStringLiteral("get"), File("got.png")});
    ASSERT_EQ(getRun.exitCode, 0) << getRun.err.toStdString();
    const QImage got(File("got.png"));
    ASSERT_EQ(got.size(), QSize(kGridWidth - 1, kGridHeight - 1));
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const bool placed = x < put.width() && y < put.height();
            EXPECT_EQ(got.pixel(x, y), placed ? put.pixel(x, y) : qRgb(kStored, 0, 0)) << "pixel " << x << "," << y;
        }
}

// The real host, showing a picture larger than its picture area, on the offscreen platform.
class RealHostOverTcp : public testing::Test {
protected:
    void SetUp() override
    {
        opened_ = Pattern({800, 600}, 90);
        ASSERT_TRUE(opened_.save(File("opened.bmp"), "BMP"));
        host_.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host_.setProcessEnvironment(environment);
        host_.start(QDir(QStringLiteral(VARNEL_BIN_DIR)).filePath(QStringLiteral("Varnel")), {File("opened.bmp")});
        const auto published = [] {
            try {
                return GetObject(u"Varnel.MyImage") != nullptr;
            } catch (const RuntimeError&) {
                return false;
            }
        };
        ASSERT_TRUE(WaitUntil(published, 20s)) << "the host did not publish its picture";
    }

    void TearDown() override
    {
        folder_.setAutoRemove(!HasFailure());
        host_.kill();
        host_.waitForFinished(5000);
    }

    QString File(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }

    QImage Get(const char* name)
    {
        const ClientRun run = RunClient({QStringLiteral("get"), File(name)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QImage(File(name)).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir folder_; // kept when a test fails, for its pictures
    QProcess host_;
    QImage opened_;
};

TEST_F(RealHostOverTcp, TheHostsConnectionSendsSmallWritesAtOnce)
{
    const std::optional<bool> sendsAtOnce = BusSocketOfSendsAtOnce(host_.processId());
    if (!sendsAtOnce)
        GTEST_SKIP() << "cannot read the host's socket here";
    EXPECT_TRUE(*sendsAtOnce);
}

TEST_F(RealHostOverTcp, RoundTripKeepsEveryValue)
{
    const QImage before = Get("before.png");
    ASSERT_FALSE(before.isNull());
    ASSERT_GT(before.width(), 100);
    ASSERT_GT(before.height(), 100);
    EXPECT_TRUE(before == opened_.copy(QRect({0, 0}, before.size()))) << "see " << File("before.png").toStdString();

    const QImage put = Pattern({64, 48}, 250);
    ASSERT_TRUE(put.save(File("put.png")));
    const ClientRun putRun = RunClient({QStringLiteral("put"), File("put.png")});
    ASSERT_EQ(putRun.exitCode, 0) << putRun.err.toStdString();

    QImage expected = before;
    for (int y = 0; y < put.height(); ++y)
        for (int x = 0; x < put.width(); ++x)
            expected.setPixel(x, y, put.pixel(x, y));
    EXPECT_TRUE(Get("after.png") == expected) << "see " << File("after.png").toStdString();

    const ClientRun info = RunClient({QStringLiteral("info")});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral(" (pid unknown)\n"))) << info.out.toStdString();
}

} // namespace
} // namespace varnel::test
