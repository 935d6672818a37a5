// Listing the running-object table across processes: two image servers on the test's bus,
// each with its own objects, are listed together newest first, and each entry reaches its
// own object, an older server's too.
#include "remote_calls.h"
#include "two_image_servers.h"

#include "remoting/running_object_table.h"
#include "support/wait_until.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>

#include <utility>
#include <vector>

namespace varnel::test {
namespace {

const CLSID kImageClass = *GUID::Parse(ImageServer::kClsid);
const QString kClassName = QStringLiteral("org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C");

// The top-left cell of the entry's object, where each test object carries its tag.
int32_t TagAt(const RunningObjectInfo& entry)
{
    // Follows the entry to its object and reads the grid there, so a match proves where the entry
    // leads, not just what it says. Every failure gives -1, which no test here publishes as a tag.
    ComPtr<IUnknown> object;
    if (FAILED(GetActiveObjectOf(entry, object.put())))
        return -1;
    Variant value;
    const auto dispatch = object.As<IDispatch>();
    if (FAILED(GetByName(dispatch.get(), u"ImageData", &value)) || value.vt != (VT_ARRAY | VT_I4))
        return -1;
    return static_cast<const int32_t*>(value.parray->pvData)[0];
}

std::vector<RunningObjectInfo> ListAll()
{
    std::vector<RunningObjectInfo> entries;
    // A non-fatal check, since ASSERT_EQ cannot be used in a function that returns a value; after
    // a failure the callers' size checks stop the test.
    EXPECT_EQ(GetActiveObjects(kImageClass, &entries), S_OK);
    return entries;
}

QStringList QueuedOwners()
{
    // Asks the bus itself, which answers with the primary owner first and the waiting connections
    // after it.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("ListQueuedOwners"));
    call << kClassName;
    return QDBusConnection::sessionBus().call(call).arguments().value(0).toStringList();
}

using RemoteListing = TwoImageServers;

// The registrations alternate between the servers, older, newer, older, so the expected order 3,
// 2, 1 cannot come from joining one server's list to the other's.
TEST_F(RemoteListing, EveryServersEntriesNewestFirstWithPidsAndDescriptions)
{
    // Each server numbers its registrations from 1, so both first calls return 1 and only the
    // older server's second one returns 2.
    ASSERT_EQ(older_->Publish(1), 1u);
    ASSERT_EQ(newer_->Publish(2), 1u);
    // Replaced as the primary owner, the older server still waits in the name's queue.
    EXPECT_EQ(QueuedOwners(), (QStringList{newer_->busName(), older_->busName()}));
    ASSERT_EQ(older_->Publish(3), 2u);

    struct Expected {
        ImageServer* server;
        const char* path;
        int32_t tag;
    };
    // The path ends in the server's own registration number, so /org/varnel/objects/1 appears
    // twice and only owner and path together tell the entries apart.
    const std::vector<Expected> expected = {{older_.get(), "/org/varnel/objects/2", 3},
                                            {newer_.get(), "/org/varnel/objects/1", 2},
                                            {older_.get(), "/org/varnel/objects/1", 1}};
    const std::vector<RunningObjectInfo> entries = ListAll();
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const RunningObjectInfo& entry = entries[i];
        EXPECT_EQ(entry.owner, expected[i].server->busName().toStdString());
        EXPECT_EQ(entry.processId, static_cast<uint32_t>(expected[i].server->process().pid()));
        EXPECT_EQ(entry.path, expected[i].path);
        EXPECT_EQ(entry.progId, "Varnel.MyImage");
        EXPECT_EQ(entry.clsid, kImageClass);
        // The description counts one less than the grid's cells in each direction: a published
        // grid of 2 x 2 cells reads as 1 x 1 pixels.
        EXPECT_EQ(entry.description, "tag " + std::to_string(expected[i].tag) + ", 1 x 1 pixels");
        EXPECT_EQ(TagAt(entry), expected[i].tag);
    }
}

TEST_F(RemoteListing, ToolsReadOneServersListAsPlainTypes)
{
    older_->Publish(4);
    older_->Publish(5);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(older_->busName(), kTablePath, kTable, QStringLiteral("List")));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // One structure per object: path, two strings, process number, description and registration
    // time. The reads below must follow this order, as a QDBusArgument is read in sequence.
    ASSERT_EQ(reply.signature(), QStringLiteral("a(ossust)"));
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    QStringList paths;
    QStringList descriptions;
    list.beginArray();
    while (!list.atEnd()) {
        QDBusObjectPath path;
        QString progId, clsid, description;
        uint32_t pid = 0;
        qulonglong registeredAt = 0;
        list.beginStructure();
        list >> path >> progId >> clsid >> pid >> description >> registeredAt;
        list.endStructure();
        paths << path.path();
        descriptions << description;
        EXPECT_EQ(pid, static_cast<uint32_t>(older_->process().pid()));
        EXPECT_EQ(clsid, QString::fromLatin1(ImageServer::kClsid));
    }
    list.endArray();
    // Newest first holds within a single server's reply too, before any merging.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/org/varnel/objects/2"), QStringLiteral("/org/varnel/objects/1")}));
    EXPECT_EQ(descriptions, (QStringList{QStringLiteral("tag 5, 1 x 1 pixels"), QStringLiteral("tag 4, 1 x 1 pixels")}));
}

TEST_F(RemoteListing, AnEntryHoldsItsObjectAndARevokedOneIsUnavailable)
{
    older_->Publish(6);
    older_->Publish(7);
    const std::vector<RunningObjectInfo> entries = ListAll();
    ASSERT_EQ(entries.size(), 2u);

    ComPtr<IUnknown> held;
    // Entries run newest first, so entries[1] is registration 1 with tag 6 and entries[0] is
    // registration 2 with tag 7.
    ASSERT_EQ(GetActiveObjectOf(entries[1], held.put()), S_OK);
    // The reference taken for us keeps the object after the server let go of its own.
    ASSERT_EQ(older_->Control(QStringLiteral("Drop"), {1u}).type(), QDBusMessage::ReplyMessage);
    Variant value;
    EXPECT_EQ(GetByName(held.As<IDispatch>().get(), u"ImageData", &value), S_OK);
    EXPECT_EQ(older_->CountInLog(QStringLiteral("1 destroyed")), 0);

    ASSERT_EQ(older_->Control(QStringLiteral("Unpublish"), {2u}).type(), QDBusMessage::ReplyMessage);
    ComPtr<IUnknown> revoked;
    // The list is a snapshot taken before the Unpublish, so it still names registration 2; asking
    // for that object has to fail and leave the pointer empty.
    EXPECT_EQ(GetActiveObjectOf(entries[0], revoked.put()), MK_E_UNAVAILABLE);
    EXPECT_FALSE(revoked);
}

// The description follows the grid that a client stored, not the one published first.
TEST_F(RemoteListing, TheDescriptionFollowsEveryStoredWrite)
{
    older_->Publish(8);
    older_->Publish(9);
    std::vector<RunningObjectInfo> entries = ListAll();
    ASSERT_EQ(entries.size(), 2u);
    ComPtr<IUnknown> earlier;
    ASSERT_EQ(GetActiveObjectOf(entries[1], earlier.put()), S_OK);
    // Writes 4 x 3 cells, which the description must then show as 3 x 2 pixels.
    ASSERT_EQ(PutByName(earlier.As<IDispatch>().get(), u"ImageData", Int32Grid(4, 3, [](uint32_t, uint32_t) { return 1; })),
              S_OK);
    entries = ListAll();
    ASSERT_EQ(entries.size(), 2u);
    // The write does not count as a new registration: tag 9 stays first although tag 8 was stored
    // to later.
    EXPECT_EQ(entries[0].description, "tag 9, 1 x 1 pixels");
    // The tag in the text is the published one; the cells themselves now all hold 1.
    EXPECT_EQ(entries[1].description, "tag 8, 3 x 2 pixels");
}

// As the host whose window has closed: it unpublished its current picture only, so the
// earlier one that a program holds stays registered, found by a newcomer and marked as
// shown by no window, until the last holder lets go.
TEST_F(RemoteListing, AfterTheWindowClosesAnEarlierPictureThatIsHeldIsStillFound)
{
    older_->Publish(3);
    newer_->Publish(4);
    newer_->Publish(5);
    std::vector<RunningObjectInfo> entries = ListAll();
    ASSERT_EQ(entries.size(), 3u);
    ComPtr<IUnknown> held;
    // The list reads 5, 4, 3, so this holds the newer server's registration 1, the picture with
    // tag 4.
    ASSERT_EQ(GetActiveObjectOf(entries[1], held.put()), S_OK);
    ASSERT_EQ(TagAt(entries[1]), 4);

    // After both drops, picture 1 lives only through the reference held above, while picture 2 has
    // no holder left and is destroyed. The watch is asked for while that reference exists, so it
    // is not answered at once.
    for (const auto& [member, arguments] : std::vector<std::pair<QString, QVariantList>>{
             {QStringLiteral("Unpublish"), {2u}},
             {QStringLiteral("Drop"), {1u}},
             {QStringLiteral("Drop"), {2u}},
             {QStringLiteral("Remark"), {QStringLiteral("window closed")}},
             {QStringLiteral("WatchForNoClients"), {}}})
        ASSERT_EQ(newer_->Control(member, arguments).type(), QDBusMessage::ReplyMessage) << member.toStdString();
    EXPECT_TRUE(newer_->WaitForLog(QStringLiteral("2 destroyed")));

    entries = ListAll();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].owner, newer_->busName().toStdString());
    EXPECT_EQ(entries[0].description, "tag 4, 1 x 1 pixels; window closed");
    EXPECT_EQ(entries[1].description, "tag 3, 1 x 1 pixels");
    HRESULT hr = E_FAIL;
    // A lookup by class takes the newest registration left, tag 4, and adds a second holder beside
    // the first.
    ComPtr<IDispatch> found = LookUp(ImageServer::kClsid, &hr);
    ASSERT_EQ(hr, S_OK);
    Variant value;
    ASSERT_EQ(GetByName(found.get(), u"ImageData", &value), S_OK);
    EXPECT_EQ(static_cast<const int32_t*>(value.parray->pvData)[0], 4) << "the newcomer found the earlier picture";

    // Letting go in two steps shows that the server is told after the last holder, not after the
    // first.
    held.Reset();
    EXPECT_EQ(newer_->CountInLog(QStringLiteral("0 no client holds")), 0) << "the newcomer holds it still";
    found.Reset();
    EXPECT_TRUE(newer_->WaitForLog(QStringLiteral("0 no client holds")));
    EXPECT_TRUE(newer_->WaitForLog(QStringLiteral("1 destroyed")));
    // Polled, because the bus updates the queue in its own process; the older server stays in it,
    // as its tag 3 is still registered.
    EXPECT_TRUE(WaitUntil([&] { return QueuedOwners() == QStringList{older_->busName()}; }))
        << "the destroyed picture's registration ended";
}

} // namespace
} // namespace varnel::test
