/*
 * Turns fuzzer bytes into one D-Bus variant, mixing values in the host's own forms with near
 * misses and arbitrary types. AppendWireVariant picks a signature and fills it by one of three
 * routes: the array form with chosen bounds and data, a one-field marker struct, or a general walk
 * in which AppendTyped follows the signature. AnyType makes signatures both for the top level and
 * for variants met during that walk. Each choice is read from the same FuzzInput, so changing the
 * order or number of reads changes what a saved input means.
 */
#include "value_writer.h"

#include "broker/safearray.h"
#include "broker/variant.h"

#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace varnel::fuzz {
namespace {

// The largest data block written, a few of the host's grids: enough for every check of
// bounds against data, small enough that every input runs in well under a second. The
// limits on size (32 MiB inline, 1 GiB shared) are judged from bounds and lengths alone.
constexpr uint64_t kLargestData = uint64_t{4} << 20;

// AnyType indexes this with numbers below 12, so its length and those limits must change together.
// The descriptor type 'h' must stay out, since AppendBasic would pass random bits to libdbus as a
// descriptor.
constexpr char kBasicTypes[] = "ybnqiuxtdsog";

void Check(bool appended)
{
    if (!appended)
        std::abort(); // out of memory in libdbus: nothing to learn from this input
}

void AppendBasic(FuzzInput& in, DBusMessageIter* out, int type)
{
    switch (type) {
    case DBUS_TYPE_BOOLEAN: {
        // libdbus accepts only 0 and 1 as a boolean, so this type cannot take raw bits as the
        // fixed types below do.
        const dbus_bool_t value = in.NextBool();
        Check(dbus_message_iter_append_basic(out, type, &value));
        return;
    }
    case DBUS_TYPE_STRING: {
        const std::string text = ValidText(in, 40);
        const char* value = text.c_str();
        Check(dbus_message_iter_append_basic(out, type, &value));
        return;
    }
    case DBUS_TYPE_OBJECT_PATH: {
        static const char* const paths[] = {"/", "/org/varnel/objects", "/org/varnel/objects/1", "/a/b"};
        Check(dbus_message_iter_append_basic(out, type, &in.PickOne(paths)));
        return;
    }
    case DBUS_TYPE_SIGNATURE: {
        static const char* const signatures[] = {"", "v", "av", "(qa(iu)ay)", "a{sv}", "iqav"};
        Check(dbus_message_iter_append_basic(out, type, &in.PickOne(signatures)));
        return;
    }
    default: {
        // The fixed types: every bit pattern is a valid value.
        const uint64_t value = in.Next<uint64_t>();
        // libdbus reads only the type's own width from this address. A 'y' uses one of the eight
        // bytes drawn, though all eight are consumed.
        Check(dbus_message_iter_append_basic(out, type, &value));
        return;
    }
    }
}

void AppendBytes(DBusMessageIter* out, const std::string& bytes)
{
    DBusMessageIter array;
    Check(dbus_message_iter_open_container(out, DBUS_TYPE_ARRAY, "y", &array));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    Check(dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(bytes.size())));
    Check(dbus_message_iter_close_container(out, &array));
}

// Writes one complete value of the type that the iterator stands on and leaves advancing to the
// caller. Arrays and structs pass depth on unchanged, because the signature already bounds them;
// only a variant brings in a new type, and so only it lowers depth.
void AppendTyped(FuzzInput& in, DBusMessageIter* out, DBusSignatureIter* type, int depth)
{
    const int code = dbus_signature_iter_get_current_type(type);
    switch (code) {
    case DBUS_TYPE_ARRAY: {
        DBusSignatureIter element;
        dbus_signature_iter_recurse(type, &element);
        char* elementSignature = dbus_signature_iter_get_signature(&element);
        if (elementSignature == std::string_view("y")) {
            AppendBytes(out, in.NextBytes(64));
        } else {
            DBusMessageIter array;
            Check(dbus_message_iter_open_container(out, DBUS_TYPE_ARRAY, elementSignature, &array));
            for (uint32_t n = in.Below(5); n > 0; --n) {
                DBusSignatureIter each = element;
                AppendTyped(in, &array, &each, depth);
            }
            Check(dbus_message_iter_close_container(out, &array));
        }
        dbus_free(elementSignature);
        return;
    }
    case DBUS_TYPE_STRUCT:
    case DBUS_TYPE_DICT_ENTRY: {
        DBusMessageIter fields;
        // A struct or dict entry is opened with a null signature, as libdbus requires; the fields'
        // types come from the values appended.
        Check(dbus_message_iter_open_container(out, code, nullptr, &fields));
        DBusSignatureIter field;
        dbus_signature_iter_recurse(type, &field);
        do
            AppendTyped(in, &fields, &field, depth);
        while (dbus_signature_iter_next(&field));
        Check(dbus_message_iter_close_container(out, &fields));
        return;
    }
    case DBUS_TYPE_VARIANT: {
        // At depth 1 this asks AnyType for depth 0, which yields a basic type, so nested variants
        // come to an end.
        const std::string inner = AnyType(in, depth - 1);
        DBusMessageIter content;
        Check(dbus_message_iter_open_container(out, DBUS_TYPE_VARIANT, inner.c_str(), &content));
        AppendValue(in, &content, inner, depth - 1);
        Check(dbus_message_iter_close_container(out, &content));
        return;
    }
    default: AppendBasic(in, out, code);
    }
}

// Half the draws come from the list and half are any 16-bit number. Once the input is exhausted
// the result is 0, as NextBool then gives false.
VARTYPE AnyElementType(FuzzInput& in)
{
    static const uint16_t types[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_UI1, VT_BSTR, VT_VARIANT,
                                     VT_EMPTY, VT_NULL, VT_DISPATCH, VT_ERROR, VT_UNKNOWN, 6, 7, 14,
                                     16, 18, 19, 20, 21, VT_ARRAY | VT_I4, VT_BYREF | VT_UI1, 0xFFFF};
    return in.NextBool() ? in.PickOne(types) : in.Next<uint16_t>();
}

int32_t AnyLowerBound(FuzzInput& in)
{
    static const int32_t bounds[] = {0, 1, -1, 2, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max(), -450};
    return in.NextBool() ? in.PickOne(bounds) : in.Next<int32_t>();
}

uint32_t AnyCount(FuzzInput& in)
{
    static const uint32_t counts[] = {0, 1, 2, 3, 450, 619, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
    // The random shift spreads counts over all magnitudes, where a plain 32-bit draw would almost
    // always be huge. For example, 0xF0000000 shifted by 28 gives 15.
    return in.NextBool() ? in.PickOne(counts) : in.Next<uint32_t>() >> in.Below(32);
}

// Data of the given length: a short pattern from the input, repeated. Booleans mostly get
// the two values a VARIANT_BOOL may hold.
std::string ArrayData(FuzzInput& in, uint64_t length, VARTYPE elementType)
{
    std::string pattern = in.NextBytes(16);
    if (elementType == VT_BOOL && in.Below(4) != 0)
        for (char& byte : pattern)
            byte = (byte & 1) ? '\xff' : '\0';
    // Doubling an empty string would never reach the length, so the loop below needs at least one
    // byte.
    if (pattern.empty())
        pattern.push_back('\0');
    // A 3-byte pattern for length 10 grows to 6, then 12, and is cut to 10. The final resize also
    // shortens a pattern longer than the length, down to nothing for 0.
    std::string data = pattern;
    while (data.size() < length)
        data += data; // doubling: a grid's worth of data in a few copies
    data.resize(length);
    return data;
}

// The data block as a memfd, mostly with every seal a receiver asks for, sometimes with
// fewer, and sometimes a descriptor of something else altogether.
void AppendSharedData(FuzzInput& in, DBusMessageIter* out, const std::string& data)
{
    constexpr int kEverySeal = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    int fd = -1;
    if (in.Below(8) == 0) {
        fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else {
        fd = memfd_create("fuzz-array", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        // The data is written before the seals are added, because F_SEAL_WRITE forbids later
        // writes.
        if (fd >= 0 && !data.empty() && write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
            std::abort();
        // Three draws in four add the full set; the fourth takes any subset, including none.
        const int seals = in.Below(4) != 0 ? kEverySeal : (in.Next<uint8_t>() & kEverySeal);
        if (fd >= 0 && seals != 0)
            fcntl(fd, F_ADD_SEALS, seals);
    }
    if (fd < 0)
        std::abort(); // out of descriptors: nothing to learn from this input
    Check(dbus_message_iter_append_basic(out, DBUS_TYPE_UNIX_FD, &fd)); // libdbus keeps a duplicate
    close(fd);
}

// (qa(iu)ay) or (qa(iu)h): element type, (lower bound, count) per dimension, the data block
// inline or in shared memory.
void AppendArrayForm(FuzzInput& in, DBusMessageIter* out, bool shared)
{
    const VARTYPE elementType = AnyElementType(in);
    // Mostly one to three dimensions; one draw in eight takes 0 to 69 instead.
    const uint32_t dimensions = in.Below(8) == 0 ? in.Below(70) : 1 + in.Below(3);
    DBusMessageIter form;
    Check(dbus_message_iter_open_container(out, DBUS_TYPE_STRUCT, nullptr, &form));
    Check(dbus_message_iter_append_basic(&form, DBUS_TYPE_UINT16, &elementType));
    DBusMessageIter bounds;
    Check(dbus_message_iter_open_container(&form, DBUS_TYPE_ARRAY, "(iu)", &bounds));
    uint64_t count = 1;
    for (uint32_t d = 0; d < dimensions; ++d) {
        const int32_t lowerBound = AnyLowerBound(in);
        const uint32_t elements = AnyCount(in);
        // Multiplying stops once count passes kLargestData. Before each step it is at most 2^22
        // and the factor is below 2^32, so the product stays under 2^54 and cannot overflow. A
        // later dimension of zero elements does not bring a count above the limit back to 0.
        count = count > kLargestData ? count : count * elements;
        DBusMessageIter bound;
        Check(dbus_message_iter_open_container(&bounds, DBUS_TYPE_STRUCT, nullptr, &bound));
        Check(dbus_message_iter_append_basic(&bound, DBUS_TYPE_INT32, &lowerBound));
        Check(dbus_message_iter_append_basic(&bound, DBUS_TYPE_UINT32, &elements));
        Check(dbus_message_iter_close_container(&bounds, &bound));
    }
    Check(dbus_message_iter_close_container(&form, &bounds));
    // Without dimensions count is still its starting 1, hence the separate zero. Bounds of 450 and
    // 619 give 278550 elements, which at 8 bytes each make 2228400 bytes, within kLargestData.
    const uint64_t fitting = dimensions == 0 ? 0 : count * SafeArrayElementSize(elementType);
    uint64_t length = 0;
    // The length either fits the bounds, misses by one byte, is unrelated to them (0 to 63), or is
    // two bytes too long. With fitting at 0, taking one away wraps to the largest uint64_t, which
    // the limit below turns into empty data.
    switch (in.Below(4)) {
    case 0: length = fitting; break;
    case 1: length = fitting + (in.NextBool() ? 1 : -1); break;
    case 2: length = in.Below(64); break;
    default: length = fitting == 0 ? 0 : fitting + 2; break;
    }
    // Bounds that call for more than the limit are still sent, but with an empty block.
    const std::string data = length > kLargestData ? std::string() : ArrayData(in, length, elementType);
    if (shared)
        AppendSharedData(in, &form, data);
    else
        AppendBytes(&form, data);
    Check(dbus_message_iter_close_container(out, &form));
}

} // namespace

// The result can be longer than maxLength bytes, since U+FFFD takes three bytes in UTF-8 and may
// stand for a single bad one.
std::string ValidText(FuzzInput& in, size_t maxLength)
{
    // Invalid sequences become U+FFFD; NUL, which D-Bus strings cannot hold, is dropped.
    std::string text = QString::fromUtf8(in.NextBytes(maxLength)).remove(QChar(0)).toStdString();
    return dbus_validate_utf8(text.c_str(), nullptr) ? text : std::string();
}

// Gives the signature of one complete type. Draws of 12 and then 4 make "ai": an array, then the
// basic type at index 4.
std::string AnyType(FuzzInput& in, int depth)
{
    // At depth 0 only the twelve basic types can be drawn, which ends the recursion.
    const uint32_t choice = in.Below(depth > 0 ? 20 : 12);
    if (choice < 12)
        return std::string(1, kBasicTypes[choice]);
    switch (choice) {
    case 12:
    case 13: return "a" + AnyType(in, depth - 1);
    case 14:
    case 15: {
        std::string fields = "(";
        // One to four fields, because D-Bus does not allow an empty struct.
        for (uint32_t n = 1 + in.Below(4); n > 0; --n)
            fields += AnyType(in, depth - 1);
        return fields + ")";
    }
    // The key comes straight from kBasicTypes, as a dict entry's key must be a basic type.
    case 16: return std::string("a{") + kBasicTypes[in.Below(12)] + AnyType(in, depth - 1) + "}";
    case 17: return "v";
    case 18: return "(q)";
    default: return "(qa(iu)ay)";
    }
}

// The signature must be valid and hold one complete type: it is not checked here, and anything
// after the first type would not be written. depth limits the variants nested inside the value.
void AppendValue(FuzzInput& in, DBusMessageIter* out, const std::string& signature, int depth)
{
    DBusSignatureIter type;
    dbus_signature_iter_init(&type, signature.c_str());
    AppendTyped(in, out, &type, depth);
}

// The iterator must stand where a variant is allowed, such as inside an open "av" array.
void AppendWireVariant(FuzzInput& in, DBusMessageIter* out)
{
    static const char* const nearMisses[] = {"(qa(iu)ayy)", "(qa(ii)ay)", "(qa(iu))", "(ua(iu)ay)", "(qai)",
                                             "((q))", "(qa(iu)ab)", "(qq)", "(y)", "a(qa(iu)ay)", "av"};
    // Of 15 kinds, 0 to 5 are single basic types, 6 is the marker struct, 7 to 9 are inline
    // arrays, 10 and 11 are shared arrays, 12 is a near miss, and 13 and 14 are any type.
    // Exhausted input gives kind 0, an INT16 of 0.
    const uint32_t kind = in.Below(15);
    std::string signature;
    if (kind < 6)
        signature = std::string(1, "nidsby"[kind]);
    else if (kind == 6)
        signature = "(q)";
    else if (kind < 10)
        signature = "(qa(iu)ay)";
    else if (kind < 12)
        signature = "(qa(iu)h)";
    else if (kind == 12)
        signature = in.PickOne(nearMisses);
    else
        signature = AnyType(in, 3);
    DBusMessageIter content;
    Check(dbus_message_iter_open_container(out, DBUS_TYPE_VARIANT, signature.c_str(), &content));
    if (kind >= 7 && kind < 12) {
        AppendArrayForm(in, &content, kind >= 10);
    } else if (signature == "(q)") {
        // Chosen by signature and not by kind, so a "(q)" drawn by AnyType gets a marker here too.
        static const uint16_t markers[] = {VT_EMPTY, VT_NULL, VT_I4, VT_BSTR, VT_VARIANT, 0xFFFF};
        const uint16_t marker = in.NextBool() ? in.PickOne(markers) : in.Next<uint16_t>();
        DBusMessageIter fields;
        Check(dbus_message_iter_open_container(&content, DBUS_TYPE_STRUCT, nullptr, &fields));
        Check(dbus_message_iter_append_basic(&fields, DBUS_TYPE_UINT16, &marker));
        Check(dbus_message_iter_close_container(&content, &fields));
    } else {
        // An inline array signature that came from AnyType also ends here, so its bounds and its
        // data of at most 64 bytes are drawn independently of each other.
        AppendValue(in, &content, signature, 3);
    }
    Check(dbus_message_iter_close_container(out, &content));
}

} // namespace varnel::fuzz
