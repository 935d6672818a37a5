#pragma once

#include "peer_process.h"
#include "raw_wire_values.h"
#include "remote_calls.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

namespace varnel::test {

// The image server's MyImage, published and reached as a tool on the test's bus reaches it:
// raw calls at the path that its lookup names.
class PublishedImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.started());
        ASSERT_EQ(server_.Publish(9), 1u);
        const QDBusMessage found =
            CallPeer(server_.busName(), kTablePath, kTable, "Lookup", {QString::fromLatin1(ImageServer::kClsid)});
        ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage) << found.errorMessage().toStdString();
        path_ = found.arguments().at(0).value<QDBusObjectPath>().path();
    }

    QDBusMessage Call(const QString& member, const QString& interfaceName, const QVariantList& arguments)
    {
        return CallPeer(server_.busName(), path_, interfaceName, member, arguments);
    }
    QDBusMessage Set(const RawArray& array)
    {
        return Call("Set", kProperties, {kImageInterface, "ImageData", QVariant::fromValue(QDBusVariant(RawValue(array)))});
    }
    // What Properties.Get reads; an empty array when it fails.
    RawArray Stored()
    {
        const QDBusMessage got = Call("Get", kProperties, {kImageInterface, "ImageData"});
        RawArray array;
        if (got.type() == QDBusMessage::ReplyMessage)
            got.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> array;
        return array;
    }

    ImageServer server_;
    QString path_;
};

} // namespace varnel::test
