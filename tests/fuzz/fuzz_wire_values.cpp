// One variant, as another program may send it, written into the echo object's Value and
// read back. Whatever the host accepts must come back exactly as it was sent; whatever it
// refuses must be answered with an error, the connection kept.
#include "fuzz_application.h"
#include "peer_link.h"
#include "same_value.h"
#include "value_writer.h"

#include "broker/com_ptr.h"
#include "broker/dispatch.h"
#include "broker/remoting/bus_names.h"
#include "broker/unknown.h"
#include "broker/echo_object.h"

#include <cstdio>
#include <cstdlib>

using namespace varnel;
using namespace varnel::fuzz;

namespace {

constexpr int32_t kValue = 1; // the echo object's read-write property

MessagePtr InvokeCall(const QString& path, uint16_t flags)
{
    MessagePtr call(dbus_message_new_method_call(nullptr, qPrintable(path), qPrintable(remoting::kDispatchInterface),
                                                 "Invoke"));
    dbus_message_append_args(call.get(), DBUS_TYPE_INT32, &kValue, DBUS_TYPE_UINT16, &flags, DBUS_TYPE_INVALID);
    return call;
}

// The written variant, inside the call's argument list.
DBusMessageIter WrittenVariant(DBusMessage* put)
{
    DBusMessageIter arguments;
    dbus_message_iter_init(put, &arguments);
    dbus_message_iter_next(&arguments);
    dbus_message_iter_next(&arguments);
    DBusMessageIter list;
    dbus_message_iter_recurse(&arguments, &list);
    return list;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ComPtr<test::EchoObject> echo = MakeObject<test::EchoObject>();
    static const QString path = PeerLink::Get().Export(echo.get());

    FuzzInput in(data, size);
    const MessagePtr put = InvokeCall(path, DISPATCH_PROPERTYPUT);
    DBusMessageIter arguments;
    dbus_message_iter_init_append(put.get(), &arguments);
    DBusMessageIter list;
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "v", &list);
    AppendWireVariant(in, &list);
    dbus_message_iter_close_container(&arguments, &list);

    const MessagePtr written(PeerLink::Get().Call(put.get()));
    if (dbus_message_get_type(written.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
        return 0;
    const MessagePtr get = InvokeCall(path, DISPATCH_PROPERTYGET);
    dbus_message_iter_init_append(get.get(), &arguments);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "v", &list);
    dbus_message_iter_close_container(&arguments, &list);
    const MessagePtr read(PeerLink::Get().Call(get.get()));

    DBusMessageIter sent = WrittenVariant(put.get());
    DBusMessageIter received;
    if (!dbus_message_iter_init(read.get(), &received) || !SameValues(&sent, &received)) {
        std::fprintf(stderr, "the value read back is not the value written (reply signature '%s')\n",
                     dbus_message_get_signature(read.get()));
        std::abort();
    }
    return 0;
}
