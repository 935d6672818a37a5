#include "client/host_picture.h"

#include "client/failure.h"
#include "client/running_pictures.h"

#include "broker/hresult.h"
#include "broker/late_bound.h"
#include "remoting/get_object.h"
#include "remoting/running_object_table.h"
#include "remoting/session_bus.h"
#include "runtime/runtime_error.h"

#include <string>

namespace varnel::client {
namespace {

constexpr char16_t kProperty[] = u"ImageData";

// What a failed call says about where it failed, as the exit status and the message's start.
Failure FailureOfCall(const RuntimeError& error)
{
    const std::string what = error.what();
    switch (error.number()) {
    case RPC_E_SERVER_DIED:
    case RPC_E_DISCONNECTED:
        return Failure(ExitCode::HostGone, "Varnel went away: it has ended, or withdrew the picture (" + what + ")");
    case RPC_E_TIMEOUT:
        return Failure(ExitCode::HostGone, "Varnel went away or stopped answering: no reply in time (" + what + ")");
    case RPC_E_CONNECTION_TERMINATED:
        return Failure(ExitCode::BusLost, "The connection to the session bus was lost during the call; Varnel may "
                                          "still have received it (" + what + ")");
    case E_BUS_UNREACHABLE:
        return Failure(ExitCode::NoBus, SessionBusTrouble());
    default:
        return Failure(ExitCode::Refused, "Varnel refused the call: " + what);
    }
}

ComPtr<IDispatch> PictureOf(const RunningObjectInfo& entry)
{
    ComPtr<IUnknown> running;
    if (const HRESULT hr = GetActiveObjectOf(entry, running.put()); FAILED(hr))
        throw RuntimeError(hr, "The picture at " + entry.path + " is gone: " + DescribeHresult(hr));
    ComPtr<IDispatch> picture = running.As<IDispatch>();
    if (!picture)
        throw RuntimeError(E_NOINTERFACE, "The object at " + entry.path + " cannot be called by name");
    return picture;
}

} // namespace

ComPtr<IDispatch> FindHostPicture(const HostChoice& choice)
{
    try {
        return choice.processId ? PictureOf(ChosenPicture(choice)) : GetObject(kPictureProgId);
    } catch (const RuntimeError& error) {
        const HRESULT hr = error.number();
        if (hr == MK_E_UNAVAILABLE || hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING)
            throw Failure(ExitCode::NoHost, "Varnel is not running, or has not opened a picture yet (" +
                                                std::string(error.what()) + ")");
        throw FailureOfCall(error);
    }
}

PixelGrid ReadGrid(IDispatch& picture)
{
    Variant value;
    try {
        value = GetProperty(picture, kProperty);
    } catch (const RuntimeError& error) {
        throw FailureOfCall(error);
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
        throw FailureOfCall(error);
    }
}

} // namespace varnel::client
