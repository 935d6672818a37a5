/*
 * Ties slots 7 and 8 to their methods: the read writes straight into result, the write takes its
 * value from the first argument.
 */
#include "host/my_image_interface.h"

namespace varnel {

const std::vector<DispatchSlot<IMyImage>>& IMyImage::Slots()
{
    static const std::vector<DispatchSlot<IMyImage>> table{
        {7, [](IMyImage& object, std::span<VARIANT* const>, VARIANT* result) { return object.get_ImageData(result); }},
        {8, [](IMyImage& object, std::span<VARIANT* const> arguments, VARIANT*) {
             return object.put_ImageData(arguments[0]);
         }},
    };
    return table;
}

} // namespace varnel
