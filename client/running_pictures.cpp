#include "client/running_pictures.h"

#include "client/failure.h"
#include "client/host_picture.h"

#include "broker/class_registry.h"
#include "broker/session_bus.h"

#include <algorithm>
#include <string>

namespace varnel::client {
namespace {

constexpr char kNoHost[] = "Varnel is not running, or has not opened a picture yet";

std::vector<RunningObjectInfo> AllPictures()
{
    CLSID clsid;
    std::vector<RunningObjectInfo> entries;
    if (FAILED(CLSIDFromProgID(kPictureProgId, &clsid)))
        throw Failure(ExitCode::NoHost, kNoHost);
    if (GetActiveObjects(clsid, &entries) == E_BUS_UNREACHABLE)
        throw Failure(ExitCode::NoBus, SessionBusTrouble());
    if (entries.empty())
        throw Failure(ExitCode::NoHost, kNoHost);
    return entries;
}

} // namespace

std::vector<RunningObjectInfo> ListPictures(const HostChoice& choice)
{
    std::vector<RunningObjectInfo> entries = AllPictures();
    if (!choice.processId)
        return entries;
    std::erase_if(entries, [&](const RunningObjectInfo& entry) { return entry.processId != *choice.processId; });
    if (entries.empty())
        throw Failure(ExitCode::NoHost, "No Varnel with pid " + std::to_string(*choice.processId) +
                                            " publishes a picture ('varnel-image list' shows those that do)");
    return entries;
}

RunningObjectInfo ChosenPicture(const HostChoice& choice)
{
    const std::vector<RunningObjectInfo> entries = ListPictures(choice);
    if (!choice.objectPath)
        return entries.front();
    const auto chosen = std::find_if(entries.begin(), entries.end(),
                                     [&](const RunningObjectInfo& entry) { return entry.path == *choice.objectPath; });
    if (chosen == entries.end())
        throw Failure(ExitCode::NoHost, "The Varnel with pid " + std::to_string(*choice.processId) +
                                            " publishes no picture at " + *choice.objectPath);
    return *chosen;
}

} // namespace varnel::client
