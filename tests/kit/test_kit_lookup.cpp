// Which picture varnel-client finds, lists and opens, what it says when there is none,
// and the changes it follows, against the host's real MyImage.
#include "error_kind.h"

#include "broker/peer_process.h"
#include "support/wait_until.h"

#include <varnel/picture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace varnel::test {
namespace {

// A server's first two Publish calls return 1 and 2, and the published objects' paths end in those
// numbers. The numbering is per server: with two servers, both first calls return 1, so a test
// must tell the pictures apart by host.
const char* const kFirst = "/org/varnel/objects/1";
const char* const kSecond = "/org/varnel/objects/2";

TEST(KitLookup, NoHostIsNotRunning)
{
    // Having no picture is an error for Find, which must return one, but an empty result for List.
    EXPECT_EQ(ErrorKindOf([] { Picture::Find(); }), ErrorKind::NotRunning);
    EXPECT_TRUE(Picture::List().empty());
}

TEST(KitLookup, AHostWithoutAPictureIsNotRunning)
{
    ImageServer server;
    ASSERT_TRUE(server.started());
    EXPECT_EQ(ErrorKindOf([] { Picture::Find(); }), ErrorKind::NotRunning);
}

TEST(KitLookup, FindsTheNewestAndStaysBoundToIt)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    Picture first = Picture::Find();
    ASSERT_EQ(server.Publish(2), 2u);
    EXPECT_EQ(first.Object(), kFirst);
    EXPECT_EQ(Picture::Find().Object(), kSecond);
    EXPECT_EQ(first.Host(), server.busName().toStdString());
}

TEST(KitLookup, ListsEveryEntryNewestFirstAndOpensEach)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    ASSERT_EQ(server.Publish(2), 2u);
    const std::vector<PictureEntry> entries = Picture::List();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].object, kSecond);
    EXPECT_EQ(entries[0].description, "tag 2, 1 x 1 pixels");
    EXPECT_EQ(entries[1].object, kFirst);
    // Strictly greater, so two publishes in a row must still get different registration values.
    EXPECT_GT(entries[0].registered, entries[1].registered);
    EXPECT_EQ(entries[1].pid, uint32_t(server.process().pid()));
    EXPECT_EQ(Picture::Open(entries[1]).Object(), kFirst);
    // The entries are a snapshot: entries[1] outlives its object, and opening it then throws
    // instead of yielding the other picture.
    server.Control(QStringLiteral("Unpublish"), {1u});
    EXPECT_EQ(ErrorKindOf([&] { Picture::Open(entries[1]); }), ErrorKind::NoSuchObject);
}

TEST(KitLookup, FindsAProcessByItsPid)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    ASSERT_EQ(server.Publish(2), 2u);
    EXPECT_EQ(Picture::Find(uint32_t(server.process().pid())).Object(), kSecond);
    // The test's own process is running but publishes nothing, which gives another kind than
    // having no host at all.
    EXPECT_EQ(ErrorKindOf([] { Picture::Find(uint32_t(getpid())); }), ErrorKind::NoSuchObject);
}

// The environment of a program that a host started names that host.
class KitStartedByHost : public testing::Test {
protected:
    // The environment belongs to the whole process, so variables left set would steer Find in
    // tests that run later in it.
    void TearDown() override
    {
        unsetenv("VARNEL_HOST_BUS_NAME");
        unsetenv("VARNEL_HOST_PID");
    }
    void StartedBy(const QString& name, qint64 pid)
    {
        setenv("VARNEL_HOST_BUS_NAME", name.toUtf8().constData(), 1);
        setenv("VARNEL_HOST_PID", std::to_string(pid).c_str(), 1);
    }
};

TEST_F(KitStartedByHost, FindsThatHostsPictureAndNoOther)
{
    ImageServer older;
    ImageServer newer;
    ASSERT_EQ(older.Publish(1), 1u);
    ASSERT_EQ(newer.Publish(2), 1u);
    StartedBy(older.busName(), older.process().pid());
    EXPECT_EQ(Picture::Find().Host(), older.busName().toStdString());
    // Name and pid must belong together. Both hosts still have a picture, yet Find falls back on
    // neither.
    StartedBy(older.busName(), newer.process().pid()); // the name handed to another process
    EXPECT_EQ(ErrorKindOf([] { Picture::Find(); }), ErrorKind::NotRunning);
    StartedBy(QStringLiteral(":1.9999"), older.process().pid()); // a host that has gone
    EXPECT_EQ(ErrorKindOf([] { Picture::Find(); }), ErrorKind::NotRunning);
}

TEST(KitChanges, WaitsForAnotherWriterAndNotForItsOwnPut)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    Picture watcher = Picture::Find();
    Picture writer = Picture::Find();
    // A zero timeout polls, which shows here that no change is pending before the writer's put.
    EXPECT_FALSE(watcher.WaitForChange(std::chrono::milliseconds(0)));
    writer.Put(Grid(3, 2, 5));
    EXPECT_TRUE(watcher.WaitForChange(std::chrono::seconds(10)));
    EXPECT_FALSE(watcher.WaitForChange(std::chrono::milliseconds(0))) << "each change is waited for once";
    watcher.Put(Grid(3, 2, 6));
    EXPECT_FALSE(watcher.WaitForChange(std::chrono::milliseconds(0)));
}

TEST(KitChanges, CallsBackOnAThreadThatMayCallThePicture)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    Picture picture = Picture::Find();
    std::atomic<int32_t> seen = 0;
    // The callback uses picture and seen by reference from another thread, hence the atomic. The
    // watch is declared after both and so is destroyed before them.
    const ChangeWatch watch = picture.OnChange([&] { seen = picture.Get().At(0, 0); });
    // Written through a second Picture, since a picture's own put does not count as a change to
    // it. The grid is filled with 5, so cell (0, 0) reads 5.
    Picture::Find().Put(Grid(3, 2, 5));
    EXPECT_TRUE(WaitUntil([&] { return seen == 5; }));
}

TEST(KitChanges, AHostThatEndsEndsTheWait)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    Picture picture = Picture::Find();
    server.process().KillHard();
    // A wait that merely timed out would throw nothing, and ErrorKindOf would return nullopt,
    // failing the comparison.
    EXPECT_EQ(ErrorKindOf([&] { picture.WaitForChange(std::chrono::seconds(10)); }), ErrorKind::NoSuchObject);
}

} // namespace
} // namespace varnel::test
