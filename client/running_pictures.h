#pragma once

#include "client/host_choice.h"

#include "broker/running_object_table.h"

#include <vector>

namespace varnel::client {

// The pictures that every running Varnel publishes, newest first; with a pid in choice,
// that host's only (Failure NoHost when it publishes none). The path of choice is not
// looked at.
std::vector<RunningObjectInfo> ListPictures(const HostChoice& choice);

// The one entry a choice with a pid names: that host's newest picture, or the one at its
// path. Failure NoHost when there is none.
RunningObjectInfo ChosenPicture(const HostChoice& choice);

} // namespace varnel::client
