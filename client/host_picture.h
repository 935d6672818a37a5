#pragma once

#include "client/failure.h"
#include "client/host_choice.h"

#include <varnel/error.h>
#include <varnel/grid.h>
#include <varnel/picture.h>

namespace varnel::client {

// The picture that Varnel publishes, reached through varnel-client as any plug-in reaches
// it. Every failure is a Failure with the exit code that fits it.

// What a failed lookup says: no such host or picture (NoHost), or what a failed call says.
Failure FailureOfLookup(const Error& error);
// What a failed call to a picture says about where it failed, as the exit status and the
// message's start.
Failure FailureOfCall(const Error& error);

// The newest picture, or the one that choice names.
Picture FindHostPicture(const HostChoice& choice);

// The grid as the object holds it now.
Grid ReadGrid(const Picture& picture);
// Replaces the object's grid, after which the host repaints.
void WriteGrid(Picture& picture, const Grid& grid);

} // namespace varnel::client
