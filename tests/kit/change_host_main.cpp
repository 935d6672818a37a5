// A host of the test's own, in plain libdbus, that takes change-puts as docs/dbus.md has
// the host take them: it publishes one picture and answers Lookup, Release, Invoke's get
// and put of ImageData (its gets inline, as a host may answer any caller) and PutChanges,
// which it applies with the broker's own codec when its grid is still the base. Each put
// is said on stdout before its reply, so the test reads which way a put came.
//
//   change_host WIDTH HEIGHT FILL [--without-changes]
//
// With --without-changes it answers PutChanges as a host older than change-puts does.
#include "broker/grid_changes/grid_changes.h"

#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lookup returns this path, and change signals are sent from it.
constexpr char kObject[] = "/org/varnel/objects/1";
constexpr char kDispatch[] = "org.varnel.Broker.Dispatch";
// These are bits of Invoke's flags argument and are tested with &, so a get that also carries the
// method flag still counts as a get.
constexpr uint16_t kPropertyGet = 2;
constexpr uint16_t kPropertyPut = 4;

struct Array {
    uint16_t elementType = 3; // VT_I4
    std::vector<varnel::grid_changes::GridBound> bounds;
    std::vector<std::byte> data;

    // 4 is the size in bytes of one VT_I4 element.
    varnel::grid_changes::GridView View() const { return {elementType, 4, bounds, data}; }
};

// The one picture being served. It is read and replaced inside the message filter, which main's
// loop runs one message at a time, so it needs no lock.
Array grid;
bool takesChanges = true;

void Say(const char* line)
{
    std::printf("%s\n", line);
    // Output to a pipe is held in a buffer; without the flush the line would stay here while the
    // test waits for it.
    std::fflush(stdout);
}

// The data block of a (qa(iu)h) from its memfd, trusted as the test's own client sent it.
bool ReadSealed(DBusMessageIter* field, Array* array)
{
    int fd = -1;
    struct stat status {};
    dbus_message_iter_get_basic(field, &fd); // a descriptor of ours
    // The message carries no length beside the descriptor, so the file's size gives it.
    if (fstat(fd, &status) == 0)
        array->data.resize(size_t(status.st_size));
    // pread at offset 0 does not depend on the file position, which a passed descriptor shares
    // with the sender. A short read counts as failure.
    const bool read = pread(fd, array->data.data(), array->data.size(), 0) == ssize_t(array->data.size());
    // libdbus gave out a duplicate, so it has to be closed on success and on failure.
    close(fd);
    return read;
}

// The struct (qa(iu)ay), or (qa(iu)h) on a bus that passes descriptors, that value is at; false when it is of another form.
bool ReadArray(DBusMessageIter* value, Array* array)
{
    DBusMessageIter fields, pairs, bytes;
    if (dbus_message_iter_get_arg_type(value) != DBUS_TYPE_STRUCT)
        return false;
    dbus_message_iter_recurse(value, &fields);
    dbus_message_iter_get_basic(&fields, &array->elementType);
    dbus_message_iter_next(&fields);
    dbus_message_iter_recurse(&fields, &pairs);
    // The bounds are cleared first because the target may be the served grid, with the bounds of
    // its last picture. Past the last pair the argument type is no longer a struct, which ends the
    // loop.
    for (array->bounds.clear(); dbus_message_iter_get_arg_type(&pairs) == DBUS_TYPE_STRUCT;
         dbus_message_iter_next(&pairs)) {
        DBusMessageIter pair;
        varnel::grid_changes::GridBound bound{};
        dbus_message_iter_recurse(&pairs, &pair);
        dbus_message_iter_get_basic(&pair, &bound.lowerBound);
        dbus_message_iter_next(&pair);
        dbus_message_iter_get_basic(&pair, &bound.count);
        array->bounds.push_back(bound);
    }
    dbus_message_iter_next(&fields);
    if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_UNIX_FD)
        return ReadSealed(&fields, array);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_ARRAY)
        return false;
    dbus_message_iter_recurse(&fields, &bytes);
    const std::byte* first = nullptr;
    int length = 0;
    // This gives a pointer into the message, not a copy; the assign below makes the copy that
    // outlives the call.
    dbus_message_iter_get_fixed_array(&bytes, &first, &length);
    array->data.assign(first, first + length);
    return true;
}

// Containers are closed in the reverse order of opening. The variant has to be told its full
// signature, while a struct takes none because its fields define it.
void AppendArray(DBusMessageIter* into, const Array& array)
{
    DBusMessageIter variant, fields, pairs, bytes;
    const auto* first = reinterpret_cast<const unsigned char*>(array.data.data());
    dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "(qa(iu)ay)", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &fields);
    dbus_message_iter_append_basic(&fields, DBUS_TYPE_UINT16, &array.elementType);
    dbus_message_iter_open_container(&fields, DBUS_TYPE_ARRAY, "(iu)", &pairs);
    for (const auto& bound : array.bounds) {
        DBusMessageIter pair;
        dbus_message_iter_open_container(&pairs, DBUS_TYPE_STRUCT, nullptr, &pair);
        dbus_message_iter_append_basic(&pair, DBUS_TYPE_INT32, &bound.lowerBound);
        dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &bound.count);
        dbus_message_iter_close_container(&pairs, &pair);
    }
    dbus_message_iter_close_container(&fields, &pairs);
    dbus_message_iter_open_container(&fields, DBUS_TYPE_ARRAY, "y", &bytes);
    // libdbus wants the address of the pointer to the data, hence &first and not first.
    dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &first, int(array.data.size()));
    dbus_message_iter_close_container(&fields, &bytes);
    dbus_message_iter_close_container(&variant, &fields);
    dbus_message_iter_close_container(into, &variant);
}

// The change a write announces, as the host sends it before the write's reply.
void AnnounceChange(DBusConnection* bus)
{
    // The changed dictionary stays empty and ImageData goes in the invalidated list: listeners
    // learn that the picture is different without being sent its data.
    DBusMessage* signal = dbus_message_new_signal(kObject, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    const char* interface = "org.varnel.Varnel._MyImage";
    const char* property = "ImageData";
    DBusMessageIter top, changed, invalidated;
    dbus_message_iter_init_append(signal, &top);
    dbus_message_iter_append_basic(&top, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_open_container(&top, DBUS_TYPE_ARRAY, "{sv}", &changed);
    dbus_message_iter_close_container(&top, &changed);
    dbus_message_iter_open_container(&top, DBUS_TYPE_ARRAY, "s", &invalidated);
    dbus_message_iter_append_basic(&invalidated, DBUS_TYPE_STRING, &property);
    dbus_message_iter_close_container(&top, &invalidated);
    // Queued on the same connection as the reply, which Answer sends afterwards, so the signal
    // goes out first. The queue keeps its own reference, and the one held here is dropped.
    dbus_connection_send(bus, signal, nullptr);
    dbus_message_unref(signal);
}

DBusMessage* Invoke(DBusConnection* bus, DBusMessage* call)
{
    DBusMessageIter top, args;
    dbus_int32_t member = 0;
    dbus_uint16_t flags = 0;
    dbus_message_iter_init(call, &top);
    dbus_message_iter_get_basic(&top, &member);
    dbus_message_iter_next(&top);
    dbus_message_iter_get_basic(&top, &flags);
    dbus_message_iter_next(&top);
    dbus_message_iter_recurse(&top, &args);
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    if (flags & kPropertyGet) {
        AppendArray(&out, grid);
        return reply;
    }
    DBusMessageIter value;
    // args is already inside the argument list, at its first variant; this second step goes into
    // that variant, to the struct ReadArray expects.
    dbus_message_iter_recurse(&args, &value);
    // The flag is tested first, so a call that is neither get nor put is refused without touching
    // the grid. An accepted put is read straight into it.
    if (!(flags & kPropertyPut) || !ReadArray(&value, &grid))
        return dbus_message_new_error(call, "org.freedesktop.DBus.Error.InvalidArgs", "not a put of an array");
    Say("whole put");
    AnnounceChange(bus);
    DBusMessageIter empty, fields;
    // A put has no result, which is sent as a variant holding a struct with just the type number
    // 0, VT_EMPTY.
    const dbus_uint16_t vtEmpty = 0;
    dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "(q)", &empty);
    dbus_message_iter_open_container(&empty, DBUS_TYPE_STRUCT, nullptr, &fields);
    dbus_message_iter_append_basic(&fields, DBUS_TYPE_UINT16, &vtEmpty);
    dbus_message_iter_close_container(&empty, &fields);
    dbus_message_iter_close_container(&out, &empty);
    return reply;
}

DBusMessage* PutChanges(DBusConnection* bus, DBusMessage* call)
{
    if (!takesChanges) {
        Say("changes unknown");
        return dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "No method 'PutChanges'");
    }
    DBusMessageIter top;
    dbus_uint64_t base = 0;
    Array next;
    dbus_message_iter_init(call, &top);
    // Steps over the first argument; the base version is the second and the array with the changes
    // the third.
    dbus_message_iter_next(&top);
    dbus_message_iter_get_basic(&top, &base);
    dbus_message_iter_next(&top);
    if (!ReadArray(&top, &next))
        return dbus_message_new_error(call, "org.freedesktop.DBus.Error.InvalidArgs", "not an array");
    // The version is computed from the grid as it stands, so a write since the caller's read gives
    // another number and the changes are refused. A different element type is refused too, and in
    // both cases the grid stays as it was.
    if (base != varnel::grid_changes::GridVersion(grid.View()) || next.elementType != grid.elementType) {
        Say("changes refused");
        return dbus_message_new_error(call, "org.varnel.Broker.Error.Changed",
                                      "0x8000000C: The picture has changed since it was read");
    }
    // The data block received holds the encoded changes, not cells. It is moved out so that
    // next.data can be sized for the whole new picture: at 619 x 450 cells of 4 bytes, 1,114,200
    // bytes.
    const std::vector<std::byte> frame = std::move(next.data);
    next.data.resize(*varnel::grid_changes::DataBlockSize(4, next.bounds));
    // The old grid is the source and next the target, so a frame that fails halfway leaves the
    // served picture intact.
    if (varnel::grid_changes::ApplyChanges(grid.View(), next.View(), frame, next.data) !=
        varnel::grid_changes::ApplyResult::Applied)
        return dbus_message_new_error(call, "org.freedesktop.DBus.Error.InvalidArgs", "changes that do not apply");
    // Replaced only once the changes have been applied in full; from here on a put based on the
    // old version is refused.
    grid = std::move(next);
    Say("changes stored");
    AnnounceChange(bus);
    return dbus_message_new_method_return(call);
}

DBusHandlerResult Answer(DBusConnection* bus, DBusMessage* call, void*)
{
    // Signals and replies also pass through the filter and are left to libdbus.
    if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessage* reply = nullptr;
    // Each method call ends in one reply: an unknown method gets an error, so no caller is left
    // waiting. Release is acknowledged without counting, as the picture lives as long as the
    // process.
    if (dbus_message_is_method_call(call, "org.varnel.Broker.RunningObjectTable", "Lookup")) {
        reply = dbus_message_new_method_return(call);
        // The append call takes the address of a pointer to the string, so the array needs a
        // pointer variable.
        const char* path = kObject;
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
    } else if (dbus_message_is_method_call(call, kDispatch, "Invoke"))
        reply = Invoke(bus, call);
    else if (dbus_message_is_method_call(call, kDispatch, "PutChanges"))
        reply = PutChanges(bus, call);
    else if (dbus_message_is_method_call(call, kDispatch, "Release"))
        reply = dbus_message_new_method_return(call);
    else
        reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, dbus_message_get_member(call));
    // Sending adds the library's own reference, so the local one can be released at once.
    dbus_connection_send(bus, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const uint32_t width = uint32_t(std::atoi(argv[1]));
    const uint32_t height = uint32_t(std::atoi(argv[2]));
    const int32_t fill = std::atoi(argv[3]);
    // argc is checked first because the fourth argument may be absent.
    takesChanges = !(argc > 4 && std::strcmp(argv[4], "--without-changes") == 0);
    // A GridBound is the lower bound and then the count, the reverse of a SAFEARRAYBOUND: both
    // dimensions start at 0.
    grid.bounds = {{0, width}, {0, height}};
    // The size_t cast comes first so that the product is not computed in 32 bits.
    grid.data.resize(size_t(width) * height * sizeof fill);
    for (size_t at = 0; at < grid.data.size(); at += sizeof fill)
        std::memcpy(&grid.data[at], &fill, sizeof fill);

    DBusError error = DBUS_ERROR_INIT;
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    // The name ends in the GUID of MyImage's class with underscores for dashes, under which a
    // client can find the object.
    if (!bus || dbus_bus_request_name(bus, "org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C",
                                      DBUS_NAME_FLAG_REPLACE_EXISTING, &error) < 0) {
        std::fprintf(stderr, "change_host: %s\n", error.message);
        return 1;
    }
    // The filter is in place before "ready" is printed, so a test that waits for that line can
    // call at once and be answered.
    dbus_connection_add_filter(bus, Answer, nullptr, nullptr);
    std::printf("ready %s\n", dbus_bus_get_unique_name(bus));
    std::fflush(stdout);
    // -1 waits without a time limit. The work happens in Answer, during dispatch, so the body is
    // empty; the loop ends when the connection closes.
    while (dbus_connection_read_write_dispatch(bus, -1)) {
    }
    return 0;
}
