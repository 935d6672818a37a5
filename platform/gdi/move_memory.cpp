/*
 * Copies bytes with memmove, so source and destination may overlap.
 */
#include "gdi/gdi.h"

#include <cstring>

namespace varnel {

void RtlMoveMemory(void* destination, const void* source, std::size_t length)
{
    std::memmove(destination, source, length);
}

} // namespace varnel
