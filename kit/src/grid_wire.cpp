/*
 * Turns grids into calls to the host, and the host's replies back into grids. Both ways a grid is
 * a struct of element type, (lower bound, count) pairs with the width first, and data, which is
 * either a descriptor of sealed memory or a byte array. A put chooses the form, checks that the
 * grid fits it and seals the memory before it starts the message. A reply has its bounds checked
 * before its data is read. A failed append aborts, while a grid that cannot be sent or understood
 * throws Error.
 */
#include "grid_wire.h"

#include "grid_access.h"

#include "varnel/error.h"

#include "broker/sealed_memory/sealed_block.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <span>

namespace varnel::kit {
namespace {

constexpr dbus_uint16_t kPropertyGet = 2;
constexpr dbus_uint16_t kPropertyPut = 4;
constexpr dbus_uint16_t kResultInSharedMemory = 0x1000;
constexpr dbus_uint16_t kElementI4 = 3; // VT_I4

void Check(dbus_bool_t appended)
{
    if (!appended)
        std::abort(); // out of memory, as libdbus itself treats it
}

// Invoke of ImageData with flags: the member and the flags appended, its arguments left to
// the caller, appended into args (an open array of variants) and closed into top.
Message InvokeCall(const std::string& host, const std::string& object, dbus_uint16_t flags, DBusMessageIter* top,
                   DBusMessageIter* args)
{
    Message call = MethodCall(host, object.c_str(), kDispatchInterface, "Invoke");
    dbus_message_iter_init_append(call.get(), top);
    Check(dbus_message_iter_append_basic(top, DBUS_TYPE_INT32, &kImageDataId));
    Check(dbus_message_iter_append_basic(top, DBUS_TYPE_UINT16, &flags));
    // args writes inside top, so the caller closes args before it closes or appends to top. Each
    // open iterator must stay in place until then, which is why both are the caller's.
    Check(dbus_message_iter_open_container(top, DBUS_TYPE_ARRAY, "v", args));
    return call;
}

// The struct's (lower bound, count) pairs, at most three of them read.
struct WireBounds {
    int dimensions = 0;
    int32_t lower[3] = {};
    uint32_t count[3] = {};
};

// The text continues "the host's grid", so callers pass the rest of that sentence, beginning with
// its verb.
[[noreturn]] void NotAGrid(const std::string& what)
{
    throw Error(ErrorKind::NotAGrid, "the host's grid " + what);
}

std::optional<WireBounds> ReadBounds(DBusMessageIter* field)
{
    if (dbus_message_iter_get_arg_type(field) != DBUS_TYPE_ARRAY)
        return std::nullopt;
    DBusMessageIter pairs;
    dbus_message_iter_recurse(field, &pairs);
    WireBounds bounds;
    for (; dbus_message_iter_get_arg_type(&pairs) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&pairs)) {
        // Further pairs are counted but not stored: a grid of five dimensions fills the three
        // slots, and CheckGridShape can still report 5.
        if (bounds.dimensions < 3) {
            DBusMessageIter pair;
            dbus_message_iter_recurse(&pairs, &pair);
            dbus_message_iter_get_basic(&pair, &bounds.lower[bounds.dimensions]);
            dbus_message_iter_next(&pair);
            dbus_message_iter_get_basic(&pair, &bounds.count[bounds.dimensions]);
        }
        ++bounds.dimensions;
    }
    return bounds;
}

// A picture's grid: two dimensions, none starting after cell 0, none larger than a Grid.
void CheckGridShape(const WireBounds& bounds)
{
    if (bounds.dimensions != 2)
        NotAGrid("has " + std::to_string(bounds.dimensions) + " dimensions instead of 2");
    if (bounds.lower[0] > 0 || bounds.lower[1] > 0)
        NotAGrid("does not start at pixel (0, 0)");
    // Later code converts the counts to int, and GridOfData multiplies them, so this has to come
    // first.
    if (bounds.count[0] > INT_MAX || bounds.count[1] > INT_MAX)
        throw Error(ErrorKind::TooLarge, "the host's grid is larger than a grid can be");
}

// The cells from (0, 0) on of a grid whose bounds start below 0, as the host paints it.
Grid FromCellZero(const Grid& whole, const WireBounds& bounds)
{
    const int skipX = -bounds.lower[0];
    const int skipY = -bounds.lower[1];
    // With a lower bound of -2 and a count of 10, columns -2 and -1 are dropped and 8 remain, the
    // first of them read from index 2 of the whole row.
    Grid grid(std::max(whole.Width() - skipX, 0), std::max(whole.Height() - skipY, 0));
    for (int y = 0; y < grid.Height(); ++y)
        std::copy_n(whole.Row(y + skipY).begin() + skipX, grid.Width(), grid.Row(y).begin());
    return grid;
}

Grid GridOfData(DBusMessageIter* data, uint32_t width, uint32_t height)
{
    // Cannot wrap in 64 bits: two counts of at most INT_MAX, times 4 bytes, stay just below 2^64.
    // The limit below is therefore compared with the true size.
    const uint64_t bytes = uint64_t(width) * height * sizeof(int32_t);
    if (bytes > kSharedMemoryLimit)
        throw Error(ErrorKind::TooLarge, "the host's grid is larger than 1 GiB");
    if (dbus_message_iter_get_arg_type(data) == DBUS_TYPE_UNIX_FD) {
        int fd = -1;
        dbus_message_iter_get_basic(data, &fd); // a descriptor of ours
        SealedBlock* block = nullptr;
        const HRESULT hr = bytes ? SealedBlock::Adopt(fd, bytes, &block) : E_INVALIDARG;
        // Closed whether or not the block was adopted, and before the throw, so a refused grid
        // leaves no descriptor open. On success the block's reference passes on to OverBlock.
        close(fd);
        if (FAILED(hr))
            throw Error(ErrorKind::Refused, "the host's shared memory is not sealed, or not of the grid's size");
        return GridAccess::OverBlock(int(width), int(height), block);
    }
    if (dbus_message_iter_get_arg_type(data) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(data) != DBUS_TYPE_BYTE)
        NotAGrid("does not hold colour values");
    DBusMessageIter block;
    dbus_message_iter_recurse(data, &block);
    const unsigned char* cells = nullptr;
    int length = 0;
    dbus_message_iter_get_fixed_array(&block, &cells, &length);
    // OfCells copies as many cells as the bounds say, so a shorter array would be read past its
    // end.
    if (uint64_t(length) != bytes)
        NotAGrid("holds fewer or more cells than its bounds say");
    // D-Bus puts an array's bytes right after its 32-bit length: they are aligned for cells.
    return GridAccess::OfCells(static_cast<int>(width), static_cast<int>(height),
                               reinterpret_cast<const int32_t*>(cells));
}

void AppendBounds(DBusMessageIter* fields, const Grid& grid)
{
    DBusMessageIter pairs;
    Check(dbus_message_iter_open_container(fields, DBUS_TYPE_ARRAY, "(iu)", &pairs));
    // A grid 4 wide and 3 high gives (0, 4) and then (0, 3), the order in which GridOfReply takes
    // them for width and height.
    for (const int count : {grid.Width(), grid.Height()}) {
        // An empty grid sends no pairs, but the array itself is still opened and closed, as the
        // struct's signature requires it. GridOfReply reads such an array as an empty grid.
        if (grid.Empty())
            break;
        DBusMessageIter pair;
        const dbus_int32_t lower = 0;
        const dbus_uint32_t cells = dbus_uint32_t(count);
        Check(dbus_message_iter_open_container(&pairs, DBUS_TYPE_STRUCT, nullptr, &pair));
        Check(dbus_message_iter_append_basic(&pair, DBUS_TYPE_INT32, &lower));
        Check(dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &cells));
        Check(dbus_message_iter_close_container(&pairs, &pair));
    }
    Check(dbus_message_iter_close_container(fields, &pairs));
}

// The grid's cells in sealed memory, with a reference for the caller: the block the grid
// maps unwritten, or a new one.
SealedBlock* SealedCells(const Grid& grid)
{
    // Reusing the block saves copying and sealing the cells again. Either branch leaves the caller
    // one reference, which SealedDescriptor releases and GridAsSent hands to OverBlock.
    SealedBlock* block = GridAccess::UnwrittenBlock(grid);
    if (block)
        block->AddRef();
    else
        block = SealedBlock::Seal(GridAccess::Cells(grid), GridAccess::Bytes(grid));
    if (!block)
        throw Error(ErrorKind::Refused, "no shared memory can be sealed for the grid");
    return block;
}

// A descriptor of the grid's sealed memory, for the caller to close.
int SealedDescriptor(const Grid& grid)
{
    SealedBlock* block = SealedCells(grid);
    // Taken while the reference is still held. The descriptor is independent of it, so the block
    // can be released before the result is checked, and a failure leaks nothing.
    const int fd = block->Duplicate();
    block->Release();
    if (fd < 0)
        throw Error(ErrorKind::Refused, "no shared memory can be sealed for the grid");
    return fd;
}

bool TravelsSealed(const Grid& grid, bool sharedMemory)
{
    // Smaller grids go inline even on a connection that passes descriptors. GridPutCall and
    // GridAsSent both decide here, so they agree on the form of a given grid.
    return sharedMemory && GridAccess::Bytes(grid) >= kSharedMemoryBytes;
}

// Opens the array's struct in into and appends its element type and bounds; the data is
// the caller's to append before closing fields.
void OpenArray(DBusMessageIter* into, const Grid& grid, DBusMessageIter* fields)
{
    Check(dbus_message_iter_open_container(into, DBUS_TYPE_STRUCT, nullptr, fields));
    Check(dbus_message_iter_append_basic(fields, DBUS_TYPE_UINT16, &kElementI4));
    AppendBounds(fields, grid);
}

void AppendBytes(DBusMessageIter* fields, std::span<const std::byte> data)
{
    DBusMessageIter bytes;
    const auto* first = reinterpret_cast<const unsigned char*>(data.data());
    Check(dbus_message_iter_open_container(fields, DBUS_TYPE_ARRAY, "y", &bytes));
    // The size fits an int because both callers have already held their data to the inline limit.
    Check(dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &first, int(data.size())));
    Check(dbus_message_iter_close_container(fields, &bytes));
}

[[noreturn]] void TooLargeToSend(const Grid& grid, const char* how)
{
    throw Error(ErrorKind::TooLarge, "a grid of " + std::to_string(grid.Width()) + " x " +
                                         std::to_string(grid.Height()) + " cells is more than the bus carries " + how);
}

// Throws TooLarge when the grid is more than its form carries.
void CheckSendable(const Grid& grid, bool sealed)
{
    const size_t bytes = GridAccess::Bytes(grid);
    // At the 32 MiB the message names, 4096 x 2048 cells fill the limit exactly and are refused
    // inline because of the 16 bytes added. Sealed, 16384 x 16384 cells are exactly 1 GiB and
    // still pass.
    if (sealed ? bytes > kSharedMemoryLimit : bytes + 16 > kInlineLimit)
        TooLargeToSend(grid, sealed ? "(1 GiB in shared memory)" : "inline (32 MiB)");
}

} // namespace

Message GridGetCall(const std::string& host, const std::string& object, bool sharedMemory)
{
    DBusMessageIter top, args;
    // The flag is a request: GridOfReply looks at the type that came and takes either form.
    const dbus_uint16_t flags = sharedMemory ? kPropertyGet | kResultInSharedMemory : kPropertyGet;
    Message call = InvokeCall(host, object, flags, &top, &args);
    // A get has no arguments, but the empty array still has to be closed to complete the message.
    Check(dbus_message_iter_close_container(&top, &args));
    return call;
}

Message GridPutCall(const std::string& host, const std::string& object, const Grid& grid, bool sharedMemory)
{
    const bool sealed = TravelsSealed(grid, sharedMemory);
    CheckSendable(grid, sealed);
    // Before the message, which must not be left with open containers.
    const int fd = sealed ? SealedDescriptor(grid) : -1;
    DBusMessageIter top, args, variant, fields;
    Message call = InvokeCall(host, object, kPropertyPut, &top, &args);
    // The signature has to match what is appended next, field by field; the two forms differ just
    // in the last one, a descriptor (h) or bytes (ay).
    Check(dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, sealed ? "(qa(iu)h)" : "(qa(iu)ay)", &variant));
    OpenArray(&variant, grid, &fields);
    if (sealed) {
        const dbus_bool_t appended = dbus_message_iter_append_basic(&fields, DBUS_TYPE_UNIX_FD, &fd); // a copy
        // The message holds its own duplicate, so ours is closed at once, before the check and on
        // either outcome.
        close(fd);
        Check(appended);
    } else
        AppendBytes(&fields, GridAccess::CellBytes(grid));
    Check(dbus_message_iter_close_container(&variant, &fields));
    Check(dbus_message_iter_close_container(&args, &variant));
    Check(dbus_message_iter_close_container(&top, &args));
    return call;
}

Message GridChangesCall(const std::string& host, const std::string& object, uint64_t base, const Grid& grid,
                        std::span<const std::byte> changes)
{
    // Measured on the changes and not on the grid, so a grid too large to go inline whole can
    // still be sent this way. It throws before there is a message to leave half built.
    if (changes.size() + 16 > kInlineLimit)
        TooLargeToSend(grid, "as its changes inline (32 MiB)");
    Message call = MethodCall(host, object.c_str(), kDispatchInterface, "PutChanges");
    DBusMessageIter top, fields;
    const dbus_uint64_t version = base;
    dbus_message_iter_init_append(call.get(), &top);
    Check(dbus_message_iter_append_basic(&top, DBUS_TYPE_INT32, &kImageDataId));
    Check(dbus_message_iter_append_basic(&top, DBUS_TYPE_UINT64, &version));
    // The bounds are those of the whole grid, although the bytes after them are just the changes
    // from base. Unlike in a put, the struct stands directly in the message, without a variant
    // around it.
    OpenArray(&top, grid, &fields);
    AppendBytes(&fields, changes);
    Check(dbus_message_iter_close_container(&top, &fields));
    return call;
}

Grid GridAsSent(const Grid& grid, bool sharedMemory)
{
    const bool sealed = TravelsSealed(grid, sharedMemory);
    // The same check as in GridPutCall, so a grid that is too large for its form is refused here
    // with the same error.
    CheckSendable(grid, sealed);
    if (!sealed)
        return grid;
    // The result maps the sealed block itself, so until somebody writes to it, a later GridPutCall
    // finds that block and need not seal the cells again.
    return GridAccess::OverBlock(grid.Width(), grid.Height(), SealedCells(grid));
}

Grid GridOfReply(DBusMessage* reply)
{
    constexpr char kNoColours[] = "does not hold colour values";
    DBusMessageIter top, variant, fields;
    if (!dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_VARIANT)
        NotAGrid(kNoColours);
    dbus_message_iter_recurse(&top, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRUCT)
        NotAGrid(kNoColours);
    dbus_message_iter_recurse(&variant, &fields);
    dbus_uint16_t element = 0;
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_UINT16)
        NotAGrid(kNoColours);
    dbus_message_iter_get_basic(&fields, &element);
    // A struct that ends after its element type holds no array at all, which is an answer and not
    // an error.
    if (!dbus_message_iter_next(&fields))
        return Grid(); // VT_EMPTY or VT_NULL: no picture yet
    const auto bounds = ReadBounds(&fields);
    if (element != kElementI4 || !bounds || !dbus_message_iter_next(&fields))
        NotAGrid(kNoColours);
    if (bounds->dimensions == 0)
        return Grid();
    CheckGridShape(*bounds);
    // Returned before GridOfData, which refuses a descriptor for zero bytes. The other count is
    // kept, so 5 x 0 stays 5 wide.
    if (bounds->count[0] == 0 || bounds->count[1] == 0)
        return Grid(int(bounds->count[0]), int(bounds->count[1])); // bounds without a cell
    Grid whole = GridOfData(&fields, bounds->count[0], bounds->count[1]);
    // Cells below 0 are cut off after the whole grid is read, since the data covers them too.
    // Without any, the grid goes out as it is and can keep its mapping of the host's block.
    return bounds->lower[0] < 0 || bounds->lower[1] < 0 ? FromCellZero(whole, *bounds) : whole;
}

} // namespace varnel::kit
