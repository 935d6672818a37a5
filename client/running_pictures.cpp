#include "client/running_pictures.h"

#include "client/failure.h"
#include "client/host_picture.h"

#include "broker/class_registry.h"
#include "remoting/session_bus.h"

#include <algorithm>
#include <string>

namespace varnel::client {
namespace {

constexpr char kNoHost[] = "Varnel is not running, or has not opened a picture yet";

std::string NoPictureOf(uint32_t processId)
{
    return "No Varnel with pid " + std::to_string(processId) +
           " publishes a picture ('varnel-image list' shows those that do)";
}

} // namespace

PictureList ListPictures(const HostChoice& choice)
{
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kPictureProgId, &clsid)))
        throw Failure(ExitCode::NoHost, kNoHost);
    PictureList list;
    const HRESULT hr = choice.processId
                           ? GetActiveObjectsOfProcess(clsid, *choice.processId, &list.pictures, &list.silent)
                           : GetActiveObjects(clsid, &list.pictures, &list.silent);
    if (hr == E_BUS_UNREACHABLE)
        throw Failure(ExitCode::NoBus, SessionBusTrouble());
    if (FAILED(hr) || (list.pictures.empty() && list.silent.empty()))
        throw Failure(ExitCode::NoHost, choice.processId ? NoPictureOf(*choice.processId) : kNoHost);
    return list;
}

RunningObjectInfo ChosenPicture(const HostChoice& choice)
{
    const PictureList list = ListPictures(choice);
    if (list.pictures.empty())
        throw Failure(ExitCode::HostGone, "The Varnel with pid " + std::to_string(*choice.processId) +
                                              " does not answer");
    if (!choice.objectPath)
        return list.pictures.front();
    const auto chosen = std::find_if(list.pictures.begin(), list.pictures.end(),
                                     [&](const RunningObjectInfo& entry) { return entry.path == *choice.objectPath; });
    if (chosen == list.pictures.end())
        throw Failure(ExitCode::NoHost, "The Varnel with pid " + std::to_string(*choice.processId) +
                                            " publishes no picture at " + *choice.objectPath);
    return *chosen;
}

} // namespace varnel::client
