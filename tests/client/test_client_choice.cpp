// varnel-image with two hosts on the bus (two image servers, each hosting real MyImage
// objects): list shows every picture newest first, --pid reaches the older host's picture
// and --object another picture of one host.
#include "client_process.h"

#include "broker/two_image_servers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

#include <signal.h>

namespace varnel::test {
namespace {

// Tags run in the order of publishing, 11 and 12 on the older host and then 21 on the newer, so
// newest first means 21, 12, 11. The tag is also the red value of the published pixel, which lets
// a picture read back tell which object it came from.
class ClientChoice : public TwoImageServers {
protected:
    void SetUp() override
    {
        // A fatal assertion in a called function only returns from that function. Without this
        // wrapper a failed base set-up would go on to use servers that may not be there.
        ASSERT_NO_FATAL_FAILURE(TwoImageServers::SetUp());
        // The number returned is the one that ends the object's path. Each host counts from 1, so
        // both have an /org/varnel/objects/1 and a path names a picture only together with a pid.
        ASSERT_EQ(older_->Publish(11), 1u);
        ASSERT_EQ(older_->Publish(12), 2u);
        ASSERT_EQ(newer_->Publish(21), 1u);
    }

    static QString Pid(ImageServer& server) { return QString::number(server.process().pid()); }

    // The one pixel of the picture that `get` writes with these options: a published 2 x 2
    // grid is a 1 x 1 picture and its fillers.
    int RedOfPicture(const QStringList& options)
    {
        const QImage picture = GetPictureWith(options, folder_.filePath(QStringLiteral("picture.png")));
        // A missing or unreadable file gives a null image of size 0 x 0 and so -1, which no red
        // value (0 to 255) and therefore no tag can equal.
        return picture.size() == QSize(1, 1) ? qRed(picture.pixel(0, 0)) : -1;
    }

    QTemporaryDir folder_;
};

TEST_F(ClientChoice, ListPrintsEveryHostsPicturesNewestFirst)
{
    const ClientRun run = RunClient({QStringLiteral("list")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The order follows the time of publishing across hosts, not the paths: objects/1 of the newer
    // host comes before objects/2 of the older. The pid at %2 fills both of the older host's
    // lines.
    const QString expected = QStringLiteral("/org/varnel/objects/1 %1 Varnel.MyImage tag 21, 1 x 1 pixels\n"
                                            "/org/varnel/objects/2 %2 Varnel.MyImage tag 12, 1 x 1 pixels\n"
                                            "/org/varnel/objects/1 %2 Varnel.MyImage tag 11, 1 x 1 pixels\n")
                                 .arg(Pid(*newer_), Pid(*older_));
    EXPECT_EQ(run.out, expected);

    const ClientRun one = RunClient({QStringLiteral("list"), QStringLiteral("--pid"), Pid(*newer_)});
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_EQ(one.out, QStringLiteral("/org/varnel/objects/1 %1 Varnel.MyImage tag 21, 1 x 1 pixels\n").arg(Pid(*newer_)));
}

TEST_F(ClientChoice, PidAndObjectReachThePictureTheyName)
{
    struct Case {
        const char* name;
        QStringList options;
        int tag;
    };
    // Without options the newest picture of all is read, with a pid the newest of that host, and
    // with an object as well exactly that one. Both hosts have an objects/1, so the third case
    // gives 11 only if the pid counts too.
    const std::vector<Case> cases = {
        {"newest of all", {}, 21},
        {"newest of the older host", {QStringLiteral("--pid"), Pid(*older_)}, 12},
        {"an older picture of the older host",
         {QStringLiteral("--pid"), Pid(*older_), QStringLiteral("--object"), QStringLiteral("/org/varnel/objects/1")},
         11},
        {"the newer host by pid", {QStringLiteral("--pid"), Pid(*newer_)}, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RedOfPicture(c.options), c.tag);
    }
}

TEST_F(ClientChoice, PutReachesTheOlderHostOnly)
{
    const QString file = folder_.filePath(QStringLiteral("red.png"));
    QImage red(1, 1, QImage::Format_RGB32);
    // 99 differs from the tags 11, 12 and 21, so reading it back can only mean that this put
    // arrived.
    red.fill(qRgb(99, 0, 0));
    ASSERT_TRUE(red.save(file));
    const QStringList older = {QStringLiteral("--pid"), Pid(*older_)};
    const ClientRun run = RunClient(older + QStringList{QStringLiteral("put"), file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(RedOfPicture(older), 99);
    // Without options the newer host's picture is read, which must still hold its own 21.
    EXPECT_EQ(RedOfPicture({}), 21);
}

// The older host does have an objects/2. A client that looked for the path on any host would
// succeed here, so the failure shows that the pid limits the search.
TEST_F(ClientChoice, AnObjectTheHostDoesNotPublishFailsClearly)
{
    const ClientRun run = RunClient({QStringLiteral("--pid"), Pid(*newer_), QStringLiteral("--object"),
                                     QStringLiteral("/org/varnel/objects/2"), QStringLiteral("info")});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains(QStringLiteral("publishes no picture at /org/varnel/objects/2"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

// A host that stops answering (here: stopped by a signal) among three. The bound of the
// waits is generous; a client that waits on the stopped host takes 30 s.
class ClientWithAStoppedHost : public ClientChoice {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClientChoice::SetUp());
        newest_ = std::make_unique<ImageServer>();
        ASSERT_TRUE(newest_->started());
        ASSERT_EQ(newest_->Publish(31), 1u);
        // The stop comes last, once the host has published 21. A stopped process stays alive and
        // keeps its bus connection, so it is still found there but answers nothing.
        ASSERT_EQ(kill(static_cast<pid_t>(newer_->process().pid()), SIGSTOP), 0);
    }
    // A stopped process does not act on a request to end until it is continued, so this runs
    // before the servers are destroyed.
    void TearDown() override { kill(static_cast<pid_t>(newer_->process().pid()), SIGCONT); }

    // Runs the client, failing when it took as long as a wait on the stopped host.
    static ClientRun RunTimed(const QStringList& arguments)
    {
        QElapsedTimer timer;
        timer.start();
        ClientRun run = RunClient(arguments);
        // Milliseconds: 10 s lies well below the 30 s of a wait on the stopped host. This is
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_LT(timer.elapsed(), 10000) << arguments.join(' ').toStdString();
        return run;
    }

    std::unique_ptr<ImageServer> newest_;
};

TEST_F(ClientWithAStoppedHost, ListShowsTheOthersNamesTheStoppedOneAndSaysItIsIncomplete)
{
    const ClientRun run = RunTimed({QStringLiteral("list")});
    // The pictures that could be read are still printed on stdout; only the exit code and stderr
    // tell that tag 21 is missing.
    EXPECT_EQ(run.exitCode, 9) << run.err.toStdString();
    const QString expected = QStringLiteral("/org/varnel/objects/1 %1 Varnel.MyImage tag 31, 1 x 1 pixels\n"
                                            "/org/varnel/objects/2 %2 Varnel.MyImage tag 12, 1 x 1 pixels\n"
                                            "/org/varnel/objects/1 %2 Varnel.MyImage tag 11, 1 x 1 pixels\n")
                                 .arg(Pid(*newest_), Pid(*older_));
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(run.err.contains(QStringLiteral("the Varnel at %1 (pid %2) does not answer")
                                     .arg(newer_->busName(), Pid(*newer_))))
        << run.err.toStdString();
}

TEST_F(ClientWithAStoppedHost, CommandsForAnotherHostDoNotWaitForIt)
{
    EXPECT_EQ(RedOfPicture({QStringLiteral("--pid"), Pid(*older_)}), 12);
    const ClientRun listed = RunTimed({QStringLiteral("list"), QStringLiteral("--pid"), Pid(*newest_)});
    // Limited to one host that answers, the list is complete, so it ends with 0 and not with the 9
    // of the full list.
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, QStringLiteral("/org/varnel/objects/1 %1 Varnel.MyImage tag 31, 1 x 1 pixels\n").arg(Pid(*newest_)));
    const ClientRun info = RunTimed({QStringLiteral("--pid"), Pid(*older_), QStringLiteral("--object"),
                                     QStringLiteral("/org/varnel/objects/1"), QStringLiteral("info")});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
}

TEST_F(ClientWithAStoppedHost, TheStoppedHostByPidIsSaidNotToAnswer)
{
    const ClientRun run = RunTimed({QStringLiteral("--pid"), Pid(*newer_), QStringLiteral("info")});
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_TRUE(run.err.contains(QStringLiteral("pid %1 does not answer").arg(Pid(*newer_)))) << run.err.toStdString();
}

} // namespace
} // namespace varnel::test
