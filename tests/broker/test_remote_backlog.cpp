// Many calls from one program at once: calls the server refuses leave it listening, and
// calls sent without waiting for their replies are answered one after another, in order,
// however many writes (each of which yields to pending events) are among them.

#include "peer_process.h"
#include "raw_wire_values.h"
#include "remote_calls.h"

#include "support/wait_until.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace varnel::test {
namespace {

// The first two objects a server exports.
const QString kFirst = QStringLiteral("/org/varnel/objects/1");
const QString kSecond = QStringLiteral("/org/varnel/objects/2");

QVariant InVariant(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// A 1 x 1 grid holding value.
QVariant OneValueGrid(int32_t value)
{
    return RawValue(RawArray{VT_I4, {{0, 1}, {0, 1}}, QByteArray(reinterpret_cast<const char*>(&value), 4)});
}

// What a reply says, in a word and its content: "done", "grid 5 5", "object /org/...".
QString Describe(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("error ") + reply.errorName();
    if (reply.signature() == QLatin1String("o"))
        return QStringLiteral("object ") + reply.arguments().at(0).value<QDBusObjectPath>().path();
    if (reply.signature() != QLatin1String("v"))
        return QStringLiteral("done");
    const QDBusArgument value = reply.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    if (value.currentSignature() != QLatin1String("(qa(iu)ay)"))
        return QStringLiteral("done");
    RawArray array;
    value >> array;
    QString text = QStringLiteral("grid");
    for (qsizetype at = 0; at + 4 <= array.data.size(); at += 4) {
        int32_t element = 0;
        std::memcpy(&element, array.data.constData() + at, 4);
        text += QStringLiteral(" %1").arg(element);
    }
    return text;
}

// Collects replies in the order they arrive; each call's receiver is attached before the
// call is sent, so no reply can overtake another on its way here.
class ReplyLog : public QObject {
    Q_OBJECT
public:
    QStringList replies;

public slots:
    void Received(const QDBusMessage& reply) { replies.append(Describe(reply)); }
    void Failed(const QDBusError& error, const QDBusMessage&) { replies.append("error " + error.name()); }
};

class RemoteBacklog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.started());
        ASSERT_EQ(server_.Publish(1), 1u);
        ASSERT_EQ(server_.Publish(2), 2u);
    }

    QDBusMessage Lookup() const
    {
        return CallPeer(server_.busName(), kTablePath, kTable, "Lookup", {QString::fromLatin1(ImageServer::kClsid)});
    }

    ImageServer server_;
};

TEST_F(RemoteBacklog, RefusedCallsLeaveTheServerListening)
{
    // 70 calls of 1 MiB each, more than libdbus lets a connection hold of received
    // messages: were any of them kept alive, the server would stop reading its connection.
    const QVariant undecodable = RawArrayValue(VT_I4, {{0, 4}, {0, 3}}, qsizetype{1} << 20);
    for (int call = 0; call < 70; ++call) {
        SCOPED_TRACE(call);
        const QDBusMessage reply = CallPeer(server_.busName(), kFirst, kDispatch, "Invoke",
                                            {kImageDataId, QVariant::fromValue(ushort{4}), QVariantList{undecodable}});
        ASSERT_EQ(reply.errorName().toStdString(), "org.varnel.Broker.Error.InvalidArgs")
            << reply.errorMessage().toStdString();
    }
    const QDBusMessage found = Lookup();
    ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage) << found.errorMessage().toStdString();
    EXPECT_EQ(found.arguments().at(0).value<QDBusObjectPath>().path(), kSecond);
    EXPECT_EQ(Describe(CallPeer(server_.busName(), kFirst, kProperties, "Get", {kImageInterface, "ImageData"})).toStdString(),
              "grid 1 1 1 1");
}

TEST_F(RemoteBacklog, PipelinedCallsAreAnsweredOneAfterAnotherInOrder)
{
    // Writes to two objects by both paths, reads and lookups, each wave sent before any of
    // its replies has come: each is answered after the one before it, and each read sees
    // the write sent just before it. A wave is as many calls as one client may have waiting.
    constexpr int kRounds = 2500;
    constexpr int kRoundsPerWave = 16;
    ReplyLog log;
    QStringList expected;
    const auto send = [&](const QString& path, const QString& interfaceName, const QString& member,
                          const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(server_.busName(), path, interfaceName, member);
        call.setArguments(arguments);
        ASSERT_TRUE(QDBusConnection::sessionBus().callWithCallback(call, &log, SLOT(Received(QDBusMessage)),
                                                                   SLOT(Failed(QDBusError, QDBusMessage)), 120000));
    };
    for (int round = 0; round < kRounds; ++round) {
        send(kFirst, kProperties, "Set", {kImageInterface, "ImageData", InVariant(OneValueGrid(round))});
        send(kSecond, kDispatch, "Invoke", {kImageDataId, QVariant::fromValue(ushort{4}), QVariantList{OneValueGrid(-round)}});
        send(kFirst, kProperties, "Get", {kImageInterface, "ImageData"});
        send(kTablePath, kTable, "Lookup", {QString::fromLatin1(ImageServer::kClsid)});
        expected << "done" << "done" << QStringLiteral("grid %1").arg(round) << "object " + kSecond;
        if ((round + 1) % kRoundsPerWave == 0 || round + 1 == kRounds) {
            ASSERT_TRUE(WaitUntil([&] { return log.replies.size() >= expected.size(); }, std::chrono::seconds(120)))
                << log.replies.size() << " of " << expected.size() << " answered";
        }
    }
    ASSERT_EQ(log.replies.size(), expected.size()) << "no call is answered twice";
    for (qsizetype at = 0; at < expected.size(); ++at)
        ASSERT_EQ(log.replies[at].toStdString(), expected[at].toStdString()) << "reply " << at;
}

} // namespace
} // namespace varnel::test

#include "test_remote_backlog.moc"
