/*
 * Compares two D-Bus messages, or parts of them, by walking both iterators in step. SameValues
 * compares types first, then recurses into containers, while basic values and blocks of fixed-size
 * elements are compared bit by bit. The walk moves the caller's iterators, so they cannot be used
 * for a second comparison without being set up again.
 */
#include "same_value.h"

#include <cstring>
#include <string_view>

namespace varnel::fuzz {
namespace {

bool SameBasic(DBusMessageIter* a, DBusMessageIter* b, int type)
{
    if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH || type == DBUS_TYPE_SIGNATURE) {
        const char* textA = nullptr;
        const char* textB = nullptr;
        dbus_message_iter_get_basic(a, &textA);
        dbus_message_iter_get_basic(b, &textB);
        return std::strcmp(textA, textB) == 0;
    }
    // Zeroed first, because libdbus fills only the type's own width and the comparison covers the
    // whole union. Comparing bits makes a NaN equal to the same NaN, and 0.0 different from -0.0.
    DBusBasicValue valueA{};
    DBusBasicValue valueB{};
    dbus_message_iter_get_basic(a, &valueA);
    dbus_message_iter_get_basic(b, &valueB);
    return std::memcmp(&valueA, &valueB, sizeof valueA) == 0;
}

bool SameSignature(DBusMessageIter* a, DBusMessageIter* b)
{
    char* signatureA = dbus_message_iter_get_signature(a);
    char* signatureB = dbus_message_iter_get_signature(b);
    const bool same = std::string_view(signatureA) == signatureB;
    dbus_free(signatureA);
    dbus_free(signatureB);
    return same;
}

// Meant for fixed types only; the default covers the 64-bit integers and double.
size_t FixedSize(int type)
{
    switch (type) {
    case DBUS_TYPE_BYTE: return 1;
    case DBUS_TYPE_INT16:
    case DBUS_TYPE_UINT16: return 2;
    case DBUS_TYPE_BOOLEAN:
    case DBUS_TYPE_INT32:
    case DBUS_TYPE_UINT32:
    case DBUS_TYPE_UNIX_FD: return 4;
    default: return 8;
    }
}

// Arrays of fixed-size elements compare as blocks: a grid has millions of elements.
bool SameFixedArray(int elementType, DBusMessageIter* insideA, DBusMessageIter* insideB)
{
    const void* dataA = nullptr;
    const void* dataB = nullptr;
    int countA = 0;
    int countB = 0;
    dbus_message_iter_get_fixed_array(insideA, &dataA, &countA);
    dbus_message_iter_get_fixed_array(insideB, &dataB, &countB);
    // The counts are in elements, so three INT16 values compare 6 bytes. Empty arrays match
    // without their data pointers being touched.
    return countA == countB && (countA == 0 || std::memcmp(dataA, dataB, size_t(countA) * FixedSize(elementType)) == 0);
}

} // namespace

bool SameValues(DBusMessageIter* a, DBusMessageIter* b)
{
    for (;;) {
        const int type = dbus_message_iter_get_arg_type(a);
        // At its end an iterator gives DBUS_TYPE_INVALID, so a shorter sequence fails here and two
        // that end together reach the return of true.
        if (type != dbus_message_iter_get_arg_type(b))
            return false;
        if (type == DBUS_TYPE_INVALID)
            return true;
        if (dbus_type_is_container(type)) {
            DBusMessageIter insideA;
            DBusMessageIter insideB;
            dbus_message_iter_recurse(a, &insideA);
            dbus_message_iter_recurse(b, &insideB);
            // Needed for empty arrays: an empty array of strings and an empty array of integers
            // both end at once, and only their signatures tell them apart.
            if (!SameSignature(&insideA, &insideB))
                return false;
            const int element = type == DBUS_TYPE_ARRAY ? dbus_message_iter_get_element_type(a) : DBUS_TYPE_INVALID;
            const bool fixed = element != DBUS_TYPE_INVALID && dbus_type_is_fixed(element);
            if (fixed ? !SameFixedArray(element, &insideA, &insideB) : !SameValues(&insideA, &insideB))
                return false;
        } else if (!SameBasic(a, b, type)) {
            return false;
        }
        dbus_message_iter_next(a);
        dbus_message_iter_next(b);
    }
}

} // namespace varnel::fuzz
