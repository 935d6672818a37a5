#pragma once

#include "broker/unknown.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// What a proxy says about the object of another process it stands for.
struct RemoteObjectLocation {
    std::string owner; // the unique bus name of the object's process
    std::string path;
    std::optional<uint32_t> processId; // when the bus tells it
};
// Nothing for an object of this process.
std::optional<RemoteObjectLocation> LocateRemoteObject(IDispatch& object);

// A subscription to an object's change notices; they stop when it is destroyed.
class ChangeSubscription {
public:
    virtual ~ChangeSubscription() = default;
};

// Calls changed after each write that the object of another process stores to property
// `name`, and gone once when that process leaves the bus. The callbacks run from the
// event loop. Throws RuntimeError(E_INVALIDARG) for an object of this process and
// RuntimeError(E_FAIL) when the bus refuses the subscription.
std::unique_ptr<ChangeSubscription> WatchPropertyChanges(IDispatch& object, std::u16string_view name,
                                                         std::function<void()> changed, std::function<void()> gone);

} // namespace varnel
