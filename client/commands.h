#pragma once

#include "client/host_choice.h"

#include <iosfwd>
#include <string>

namespace varnel::cli {
class ConsoleApplication;
}

namespace varnel::client {

// The commands of varnel-image, each on the picture that host names. Each throws Failure
// for what goes wrong.

// Where the picture is served and the size of its grid.
void PrintInfo(std::ostream& out, const HostChoice& host);
// One line for each published picture, newest first: path, pid, identifier, description.
void PrintList(std::ostream& out, const HostChoice& host);
// Writes the picture to fileName, in the format its extension names.
void GetPicture(const std::string& fileName, const HostChoice& host);
// Places the picture of fileName at the top-left of the host's picture.
void PutPicture(const std::string& fileName, const HostChoice& host);
// One line on out for each change of the picture, until the program is interrupted (0) or
// the host leaves the bus (Failure HostGone).
void WatchPicture(cli::ConsoleApplication& application, std::ostream& out, const HostChoice& host);

} // namespace varnel::client
