// What varnel-client tells a tool beyond the picture: the hosts that did not answer a
// listing, a listing of one process that asks no other host, the host's pid from the bus
// daemon, the end of a watched host, and a watch that holds no reference.
#include "error_kind.h"

#include "broker/peer_process.h"
#include "support/wait_until.h"

#include <varnel/picture.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <signal.h>
#include <unistd.h>

namespace varnel::test {
namespace {

TEST(KitSurvey, WithoutAHostIsEmptyAndOfAPidNotRunning)
{
    const PictureListing listing = Picture::Survey();
    EXPECT_TRUE(listing.entries.empty());
    EXPECT_TRUE(listing.silent.empty());
    EXPECT_EQ(ErrorKindOf([] { Picture::Survey(1); }), ErrorKind::NotRunning);
}

// Two hosts, the newer stopped by a signal, so that it answers nothing.
class KitSurveyWithAStoppedHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(answering_.Publish(1), 1u);
        ASSERT_EQ(stopped_.Publish(2), 1u);
        ASSERT_EQ(::kill(pid_t(stopped_.process().pid()), SIGSTOP), 0);
    }
    // The host goes on, and answers what came while it stood before it is told to end: it
    // ends cleanly then, with no call of its own to the daemon still out.
    void TearDown() override
    {
        ::kill(pid_t(stopped_.process().pid()), SIGCONT);
        for (int round = 0; round < 2; ++round)
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                stopped_.busName(), QStringLiteral("/org/varnel/RunningObjectTable"),
                QStringLiteral("org.varnel.Broker.RunningObjectTable"), QStringLiteral("List")));
    }

    ImageServer answering_;
    ImageServer stopped_;
};

TEST_F(KitSurveyWithAStoppedHost, NamesTheHostThatDidNotAnswerByBusNameAndPid)
{
    const PictureListing listing = Picture::Survey();
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].host, answering_.busName().toStdString());
    EXPECT_EQ(listing.entries[0].identifier, "Varnel.MyImage");
    ASSERT_EQ(listing.silent.size(), 1u);
    EXPECT_EQ(listing.silent[0].host, stopped_.busName().toStdString());
    EXPECT_EQ(listing.silent[0].pid, uint32_t(stopped_.process().pid()));
}

TEST_F(KitSurveyWithAStoppedHost, OfOnePidAsksThatHostAlone)
{
    const PictureListing answering = Picture::Survey(uint32_t(answering_.process().pid()));
    ASSERT_EQ(answering.entries.size(), 1u);
    EXPECT_EQ(answering.entries[0].pid, uint32_t(answering_.process().pid()));
    EXPECT_TRUE(answering.silent.empty()) << "the stopped host was asked";

    const PictureListing stopped = Picture::Survey(uint32_t(stopped_.process().pid()));
    EXPECT_TRUE(stopped.entries.empty());
    EXPECT_EQ(stopped.silent.size(), 1u);
    EXPECT_EQ(ErrorKindOf([&] { Picture::Find(uint32_t(stopped_.process().pid())); }), ErrorKind::TimedOut);
    EXPECT_EQ(ErrorKindOf([] { Picture::Survey(uint32_t(getpid())); }), ErrorKind::NoSuchObject);
}

TEST(KitHost, ItsPidIsTheDaemonsAndItsEndIsToldToTheWatch)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    Picture picture = Picture::Find();
    EXPECT_EQ(picture.HostPid(), uint32_t(server.process().pid()));

    std::mutex mutex;
    std::optional<ErrorKind> ended;
    const ChangeWatch watch = picture.OnChange([] {}, [&](const Error& error) {
        std::lock_guard lock(mutex);
        ended = error.Kind();
    });
    server.process().KillHard();
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return ended.has_value();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(ended, ErrorKind::NoSuchObject);
}

TEST(KitHost, AWatchGoesOnOnceTheReferenceIsGivenBack)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    Picture picture = Picture::Find();
    std::atomic<int> changes = 0;
    const ChangeWatch watch = picture.OnChange([&] { ++changes; });
    picture.ReleaseReference();
    picture.ReleaseReference();
    EXPECT_EQ(ErrorKindOf([&] { picture.Get(); }), ErrorKind::NoSuchObject);
    EXPECT_EQ(ErrorKindOf([&] { picture.Put(Grid(3, 2)); }), ErrorKind::NoSuchObject);
    Picture::Find().Put(Grid(3, 2, 5));
    EXPECT_TRUE(WaitUntil([&] { return changes == 1; }));
}

} // namespace
} // namespace varnel::test
