/*
 * Finds the host's picture object and reads or replaces its grid by property name. Errors of the
 * broker arrive as RuntimeError and leave as Failure, sorted by their HRESULT, so that the exit
 * code tells an absent host from one that went away or refused the call.
 */
#include "client/host_picture.h"

#include "client/failure.h"
#include "client/running_pictures.h"

#include "broker/hresult.h"
#include "broker/late_bound.h"
#include "broker/running_object_table.h"
#include "runtime/runtime_error.h"

#include <string>

namespace varnel::client {
namespace {

constexpr char16_t kProperty[] = u"ImageData";

bool HostWentAway(HRESULT hr)
{
    return hr == RPC_E_SERVER_DIED || hr == RPC_E_DISCONNECTED || hr == RPC_E_TIMEOUT;
}

ComPtr<IDispatch> PictureOf(const RunningObjectInfo& entry)
{
    ComPtr<IUnknown> running;
    // The entry is a snapshot from the list, so its object may have gone since. The HRESULT
    // travels with the error, as FindHostPicture sorts by it.
    if (const HRESULT hr = GetActiveObjectOf(entry, running.put()); FAILED(hr))
        throw RuntimeError(hr, "The picture at " + entry.path + " is gone: " + DescribeHresult(hr));
    ComPtr<IDispatch> picture = running.As<IDispatch>();
    if (!picture)
        throw RuntimeError(E_NOINTERFACE, "The object at " + entry.path + " cannot be called by name");
    return picture;
}

[[noreturn]] void FailCall(const RuntimeError& error)
{
    if (HostWentAway(error.number()))
        throw Failure(ExitCode::HostGone, std::string("Varnel went away or stopped answering: ") + error.what());
    throw Failure(ExitCode::Refused, std::string("Varnel refused the call: ") + error.what());
}

} // namespace

ComPtr<IDispatch> FindHostPicture(const HostChoice& choice)
{
    try {
        // Without a pid the lookup goes by ProgID alone, and an object path is not looked at. A
        // Failure from ChosenPicture is no RuntimeError and passes the handler below unchanged.
        return choice.processId ? PictureOf(ChosenPicture(choice)) : GetObject(kPictureProgId);
    } catch (const RuntimeError& error) {
        const HRESULT hr = error.number();
        // These codes mean that nothing was found to call, which is NoHost; the others are left to
        // FailCall.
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
        // The call itself has succeeded by now, so an error here concerns the contents and becomes
        // NoPicture, not Refused.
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
