// One variant, as another program may send it, written into the echo object's Value and
// read back. Whatever the host accepts must come back exactly as it was sent (an array
// sent in shared memory comes back inline with the same type, bounds and data); whatever
// it refuses must be answered with an error, the connection kept.
#include "fuzz_application.h"
#include "peer_link.h"
#include "same_value.h"
#include "value_writer.h"

#include "broker/com_ptr.h"
#include "broker/dispatch.h"
#include "broker/objects/echo_object.h"
#include "broker/unknown.h"
#include "remoting/wire/names_and_paths.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

// An array's fields with its data block, from either form.
struct ArrayFields {
    uint16_t elementType = 0;
    std::vector<std::pair<int32_t, uint32_t>> bounds;
    std::string data;

    bool operator==(const ArrayFields&) const = default;
};

std::string SharedData(int fd)
{
    struct stat status {};
    std::string data;
    if (fstat(fd, &status) == 0 && status.st_size > 0) {
        data.resize(static_cast<size_t>(status.st_size));
        if (pread(fd, data.data(), data.size(), 0) != status.st_size)
            data.clear();
    }
    close(fd);
    return data;
}

// The fields of an array form inside variant; nothing when it holds another value.
std::optional<ArrayFields> ReadArray(DBusMessageIter* variant)
{
    DBusMessageIter form;
    dbus_message_iter_recurse(variant, &form);
    char* signature = dbus_message_iter_get_signature(&form);
    const std::string_view kind(signature);
    const bool inline_ = kind == "(qa(iu)ay)";
    const bool shared = kind == "(qa(iu)h)";
    dbus_free(signature);
    if (!inline_ && !shared)
        return std::nullopt;
    ArrayFields fields;
    DBusMessageIter field;
    dbus_message_iter_recurse(&form, &field);
    dbus_message_iter_get_basic(&field, &fields.elementType);
    dbus_message_iter_next(&field);
    DBusMessageIter bounds;
    for (dbus_message_iter_recurse(&field, &bounds); dbus_message_iter_get_arg_type(&bounds) == DBUS_TYPE_STRUCT;
         dbus_message_iter_next(&bounds)) {
        DBusMessageIter bound;
        dbus_message_iter_recurse(&bounds, &bound);
        std::pair<int32_t, uint32_t> pair;
        dbus_message_iter_get_basic(&bound, &pair.first);
        dbus_message_iter_next(&bound);
        dbus_message_iter_get_basic(&bound, &pair.second);
        fields.bounds.push_back(pair);
    }
    dbus_message_iter_next(&field);
    if (shared) {
        int fd = -1;
        dbus_message_iter_get_basic(&field, &fd); // a duplicate of the message's descriptor
        fields.data = SharedData(fd);
    } else {
        DBusMessageIter bytes;
        dbus_message_iter_recurse(&field, &bytes);
        const char* data = nullptr;
        int length = 0;
        dbus_message_iter_get_fixed_array(&bytes, &data, &length);
        fields.data.assign(data ? data : "", static_cast<size_t>(length));
    }
    return fields;
}

// Whether the value read back is the value written.
bool SameValue(DBusMessageIter* sent, DBusMessageIter* received)
{
    if (dbus_message_iter_get_arg_type(sent) != DBUS_TYPE_VARIANT ||
        dbus_message_iter_get_arg_type(received) != DBUS_TYPE_VARIANT)
        return false;
    if (const std::optional<ArrayFields> array = ReadArray(sent))
        return array == ReadArray(received);
    return SameValues(sent, received);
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
    if (!dbus_message_iter_init(read.get(), &received) || !SameValue(&sent, &received)) {
        std::fprintf(stderr, "the value read back is not the value written (reply signature '%s')\n",
                     dbus_message_get_signature(read.get()));
        std::abort();
    }
    return 0;
}
