// Error replies name what failed and carry the code; the caller's side turns any reply,
// the broker's own, the standard D-Bus ones and the bus's, back into the nearest HRESULT.

#include "remoting/wire/error_replies.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

namespace varnel::remoting {
namespace {

// Each row feeds HresultOfReply an error name and message as they would come off the bus. Several
// names share one result, for example NoReply and Timeout both give RPC_E_TIMEOUT, so the mapping
// cannot be run backwards to recover the name.
TEST(ErrorReplies, EveryReplyComesBackAsTheNearestHresult)
{
    struct Row {
        const char* name;
        const char* message;
        HRESULT expected;
    };
    // The name has to be matched whole: the broker's Disconnected gives RPC_E_DISCONNECTED, the
    // bus's gives RPC_E_CONNECTION_TERMINATED. With no code in its message, the UnknownName row
    // must get its result from the name alone. The last row puts 0x80020005 under a foreign name
    // and still expects E_FAIL, not DISP_E_TYPEMISMATCH, so a code in the text counts for nothing
    // there.
    const Row rows[] = {
        {"org.varnel.Broker.Error.TypeMismatch", "0x80020005: Type mismatch", DISP_E_TYPEMISMATCH},
        {"org.varnel.Broker.Error.Disconnected", "0x80010108: gone", RPC_E_DISCONNECTED},
        {"org.varnel.Broker.Error.UnknownClass", "0x800401F3: Invalid class string", CO_E_CLASSSTRING},
        {"org.varnel.Broker.Error.Changed", "0x8000000C: The picture has changed since it was read", E_CHANGED_STATE},
        {"org.varnel.Broker.Error.Failed", "0x8000FFFF: Catastrophic failure", E_UNEXPECTED},
        {"org.varnel.Broker.Error.UnknownName", "no code here", DISP_E_UNKNOWNNAME},
        {"org.freedesktop.DBus.Error.UnknownMethod", "No method 'X'", DISP_E_MEMBERNOTFOUND},
        {"org.freedesktop.DBus.Error.UnknownInterface", "No interface 'x.Y'", E_NOINTERFACE},
        {"org.freedesktop.DBus.Error.UnknownProperty", "Property 'X' does not exist", DISP_E_UNKNOWNNAME},
        {"org.freedesktop.DBus.Error.PropertyReadOnly", "Property 'X' cannot be written", DISP_E_MEMBERNOTFOUND},
        {"org.freedesktop.DBus.Error.UnknownObject", "No object at '/x'", RPC_E_DISCONNECTED},
        {"org.freedesktop.DBus.Error.InvalidArgs", "takes (s), not (i)", E_INVALIDARG},
        {"org.freedesktop.DBus.Error.NoReply", "", RPC_E_TIMEOUT},
        {"org.freedesktop.DBus.Error.ServiceUnknown", "", RPC_E_SERVER_DIED},
        {"org.freedesktop.DBus.Error.Timeout", "No reply within 30000 ms", RPC_E_TIMEOUT},
        {"org.freedesktop.DBus.Error.Disconnected", "Not connected to D-Bus server", RPC_E_CONNECTION_TERMINATED},
        {"org.freedesktop.DBus.Error.LimitsExceeded", "too many calls waiting from this client (64)",
         RPC_E_SERVERCALL_RETRYLATER},
        {"org.example.Error.Whatever", "0x80020005: not ours to read", E_FAIL},
    };
    for (const Row& row : rows) {
        // Names the row in a failure, since EXPECT_EQ lets the loop go on to the rest.
        SCOPED_TRACE(row.name);
        const QDBusMessage reply = QDBusMessage::createError(QString::fromLatin1(row.name), QString::fromLatin1(row.message));
        EXPECT_EQ(HresultOfReply(reply), row.expected);
    }
    // An ordinary reply is not an error, so it must give S_OK and not fall through to E_FAIL like
    // an unknown name.
    EXPECT_EQ(HresultOfReply(QDBusMessage::createSignal("/x", "x.Y", "Z").createReply()), S_OK);
}

TEST(ErrorReplies, TheBrokersFailuresCarryTheirNameAndCode)
{
    // This call is not sent; it only gives ErrorReply a message to answer.
    const QDBusMessage call = QDBusMessage::createMethodCall("x.Y", "/x", "x.Y", "Z");
    const QDBusMessage reply = ErrorReply(call, CO_E_CLASSSTRING);
    EXPECT_EQ(reply.errorName(), "org.varnel.Broker.Error.UnknownClass");
    EXPECT_EQ(reply.errorMessage(), "0x800401F3: Invalid class string");
    // Closes the round trip: the code put into the reply is the one the caller gets out.
    EXPECT_EQ(HresultOfReply(reply), CO_E_CLASSSTRING);
}

} // namespace
} // namespace varnel::remoting
