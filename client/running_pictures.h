#pragma once

#include "client/host_choice.h"

#include "remoting/running_object_table.h"

#include <vector>

namespace varnel::client {

struct PictureList {
    std::vector<RunningObjectInfo> pictures; // newest first
    std::vector<SilentHost> silent;          // hosts that did not answer: the list lacks theirs
};

// The pictures that every running Varnel publishes; with a pid in choice, that host's only,
// and no other host is asked. Failure NoHost when none publishes one and none is silent.
// The path of choice is not looked at.
PictureList ListPictures(const HostChoice& choice);

// The one entry a choice with a pid names: that host's newest picture, or the one at its
// path. Failure NoHost when there is none, HostGone when that host does not answer.
RunningObjectInfo ChosenPicture(const HostChoice& choice);

} // namespace varnel::client
