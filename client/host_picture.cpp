#include "client/host_picture.h"

#include "client/failure.h"

#include "broker/hresult.h"
#include "broker/late_bound.h"
#include "runtime/runtime_error.h"

#include <string>

namespace varnel::client {
namespace {

constexpr char16_t kProgId[] = u"Varnel.MyImage";
constexpr char16_t kProperty[] = u"ImageData";

bool HostWentAway(HRESULT hr)
{
    return hr == RPC_E_SERVER_DIED || hr == RPC_E_DISCONNECTED || hr == RPC_E_TIMEOUT;
}

[[noreturn]] void FailCall(const RuntimeError& error)
{
    if (HostWentAway(error.number()))
        throw Failure(ExitCode::HostGone, std::string("Varnel went away or stopped answering: ") + error.what());
    throw Failure(ExitCode::Refused, std::string("Varnel refused the call: ") + error.what());
}

} // namespace

ComPtr<IDispatch> FindHostPicture()
{
    try {
        return GetObject(kProgId);
    } catch (const RuntimeError& error) {
        const HRESULT hr = error.number();
        if (hr == MK_E_UNAVAILABLE || hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING)
            throw Failure(ExitCode::NoHost, "Varnel is not running, or has not opened a picture yet (" +
                                                std::string(error.what()) + ")");
        FailCall(error);
    }
}

PixelGrid ReadGrid(IDispatch& picture)
{
    Variant value;
    try {
        value = GetProperty(picture, kProperty);
    } catch (const RuntimeError& error) {
        FailCall(error);
    }
    // A value that is no grid of pixels is a picture not stored yet.
    if (!VariantIsArray(value))
        return PixelGrid();
    try {
        return PixelGrid::TakeFromVariant(value);
    } catch (const RuntimeError&) {
        throw Failure(ExitCode::NoPicture, "Varnel has no picture yet: its grid does not hold colour values");
    }
}

void WriteGrid(IDispatch& picture, const PixelGrid& grid)
{
    try {
        PutProperty(picture, kProperty, grid.ToVariant());
    } catch (const RuntimeError& error) {
        FailCall(error);
    }
}

} // namespace varnel::client
