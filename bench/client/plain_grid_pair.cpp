/*
 * Moves one block of grid bytes between a plain libdbus client and server through the same bus, as
 * a floor to time other transfers against. Get and Put each build an Invoke call, send it and
 * block for the reply; the server's handler tells them apart by the flags and answers with the
 * grid or with an empty result. Both directions use the same block and dimensions, and each
 * compares the length that arrived with the block's, so an incomplete transfer throws.
 */
#include "plain_grid_pair.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace varnel::bench {
namespace {

constexpr const char* kPath = "/org/varnel/objects/1";
constexpr const char* kDispatch = "org.varnel.Broker.Dispatch";
constexpr dbus_int32_t kImageData = 1745027072;
constexpr dbus_uint16_t kGet = 2;
constexpr dbus_uint16_t kPut = 4;
constexpr dbus_uint16_t kElementI4 = 3;
constexpr int kBoundMs = 30000;

void Check(dbus_bool_t done)
{
    if (!done)
        std::abort(); // out of memory, as libdbus treats it
}

// (qa(iu)ay) of a width x height grid of VT_I4 holding block, in a variant, appended to into.
void AppendGrid(DBusMessageIter* into, uint32_t width, uint32_t height, const std::vector<unsigned char>& block)
{
    // Containers must be closed in the reverse of the order they were opened, and a parent takes
    // no other value while a child is open. Each dimension becomes a pair of lower bound and
    // count, width first: a 619 x 450 grid has the bounds (0, 619) and (0, 450), then 619 * 450 *
    // 4 = 1114200 bytes.
    DBusMessageIter variant, fields, bounds, pair, bytes;
    Check(dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "(qa(iu)ay)", &variant));
    Check(dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &fields));
    Check(dbus_message_iter_append_basic(&fields, DBUS_TYPE_UINT16, &kElementI4));
    Check(dbus_message_iter_open_container(&fields, DBUS_TYPE_ARRAY, "(iu)", &bounds));
    for (const dbus_uint32_t count : {width, height}) {
        const dbus_int32_t lower = 0;
        Check(dbus_message_iter_open_container(&bounds, DBUS_TYPE_STRUCT, nullptr, &pair));
        Check(dbus_message_iter_append_basic(&pair, DBUS_TYPE_INT32, &lower));
        Check(dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &count));
        Check(dbus_message_iter_close_container(&bounds, &pair));
    }
    Check(dbus_message_iter_close_container(&fields, &bounds));
    const unsigned char* data = block.data();
    Check(dbus_message_iter_open_container(&fields, DBUS_TYPE_ARRAY, "y", &bytes));
    // libdbus takes the address of the pointer to the elements, not the pointer itself, and copies
    // the bytes into the message.
    Check(dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, int(block.size())));
    Check(dbus_message_iter_close_container(&fields, &bytes));
    Check(dbus_message_iter_close_container(&variant, &fields));
    Check(dbus_message_iter_close_container(into, &variant));
}

// The length of the data block of the (qa(iu)ay) in the variant at iter, read in place; -1
// for any other value.
int BlockLength(DBusMessageIter* iter)
{
    DBusMessageIter variant, fields, bytes;
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_VARIANT)
        return -1;
    dbus_message_iter_recurse(iter, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRUCT)
        return -1;
    dbus_message_iter_recurse(&variant, &fields);
    // Two steps pass the element type and the bounds and land on the bytes; neither skipped field
    // is checked.
    if (!dbus_message_iter_next(&fields) || !dbus_message_iter_next(&fields)
        || dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_ARRAY)
        return -1;
    dbus_message_iter_recurse(&fields, &bytes);
    const unsigned char* data = nullptr;
    int length = 0;
    dbus_message_iter_get_fixed_array(&bytes, &data, &length);
    return length;
}

// Invoke of ImageData with flags, its arguments (an open array of variants in top) left to
// the caller to append and close.
DBusMessage* Invoke(const std::string& destination, dbus_uint16_t flags, DBusMessageIter* top,
                    DBusMessageIter* arguments)
{
    // The caller owns the returned message and must close arguments on top before sending it, even
    // when it appends nothing, as Get does.
    DBusMessage* call = dbus_message_new_method_call(destination.c_str(), kPath, kDispatch, "Invoke");
    dbus_message_iter_init_append(call, top);
    Check(dbus_message_iter_append_basic(top, DBUS_TYPE_INT32, &kImageData));
    Check(dbus_message_iter_append_basic(top, DBUS_TYPE_UINT16, &flags));
    Check(dbus_message_iter_open_container(top, DBUS_TYPE_ARRAY, "v", arguments));
    return call;
}

DBusMessage* EmptyResult(DBusMessage* call)
{
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter top, variant, marker;
    dbus_message_iter_init_append(reply, &top);
    const dbus_uint16_t empty = 0;
    Check(dbus_message_iter_open_container(&top, DBUS_TYPE_VARIANT, "(q)", &variant));
    Check(dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &marker));
    Check(dbus_message_iter_append_basic(&marker, DBUS_TYPE_UINT16, &empty));
    Check(dbus_message_iter_close_container(&variant, &marker));
    Check(dbus_message_iter_close_container(&top, &variant));
    return reply;
}

// The reply to call, sent from connection; throws for none or an error.
DBusMessage* CallAndBlock(DBusConnection* connection, DBusMessage* call)
{
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kBoundMs, &error);
    // This drops the caller's reference whether or not a reply came, so call must not be used
    // after this function. The reply belongs to the caller.
    dbus_message_unref(call);
    if (reply)
        return reply;
    // The text is copied first because dbus_error_free releases error.message.
    const std::string why = error.message ? error.message : "no reply";
    dbus_error_free(&error);
    throw std::runtime_error("the plain libdbus server did not answer: " + why);
}

} // namespace

PlainGridPair::PlainGridPair(const std::string& address, uint32_t width, uint32_t height)
    : width_(width), height_(height), block_(size_t(width) * height * 4)
{
    // The block is filled before the server starts, since the handler reads it. The low byte of i
    // * 7 is kept, so byte 37 holds 259 - 256 = 3, and the pattern repeats every 256 bytes.
    for (size_t i = 0; i < block_.size(); ++i)
        block_[i] = static_cast<unsigned char>(i * 7);
    server_ = std::make_unique<PlainBusServer>(address, [this](DBusMessage* call) -> DBusMessage* {
        DBusMessageIter arguments, values;
        dbus_uint16_t flags = 0;
        if (!dbus_message_iter_init(call, &arguments) || !dbus_message_iter_next(&arguments))
            return nullptr;
        dbus_message_iter_get_basic(&arguments, &flags);
        // Any flags but kGet count as a put, whose grid is the first variant in the third
        // argument. A value without a block gives -1, which is raised to 0 so that it cannot wrap
        // the unsigned total; Put then sees too few bytes and throws.
        if (flags != kGet) {
            dbus_message_iter_next(&arguments);
            dbus_message_iter_recurse(&arguments, &values);
            *received_ += uint64_t(std::max(BlockLength(&values), 0));
            return EmptyResult(call);
        }
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter top;
        dbus_message_iter_init_append(reply, &top);
        AppendGrid(&top, width_, height_, block_);
        return reply;
    });
    client_ = ConnectPlainly(address, "the plain libdbus client");
}

PlainGridPair::~PlainGridPair()
{
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(client_);
    dbus_connection_unref(client_);
}

void PlainGridPair::Get()
{
    DBusMessageIter arguments, top;
    DBusMessage* call = Invoke(server_->name(), kGet, &top, &arguments);
    Check(dbus_message_iter_close_container(&top, &arguments));
    DBusMessage* reply = CallAndBlock(client_, call);
    DBusMessageIter result;
    // A reply without arguments gives -1, as a value of another shape does, and so fails the
    // length check below.
    const int length = dbus_message_iter_init(reply, &result) ? BlockLength(&result) : -1;
    dbus_message_unref(reply);
    if (length != int(block_.size()))
        throw std::runtime_error("the plain get did not bring the whole block");
}

void PlainGridPair::Put()
{
    DBusMessageIter arguments, top;
    // The total runs on across puts, so only its growth during this call is compared. The handler
    // adds to it before it builds the reply, so the count is complete once CallAndBlock returns.
    const uint64_t before = received_->load();
    DBusMessage* call = Invoke(server_->name(), kPut, &top, &arguments);
    AppendGrid(&arguments, width_, height_, block_);
    Check(dbus_message_iter_close_container(&top, &arguments));
    dbus_message_unref(CallAndBlock(client_, call));
    if (received_->load() - before != block_.size())
        throw std::runtime_error("the plain put did not carry the whole block");
}

} // namespace varnel::bench
