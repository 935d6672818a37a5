#pragma once

#include <iosfwd>
#include <string>

namespace varnel::cli {
class ConsoleApplication;
}

namespace varnel::client {

// The commands of varnel-image. Each throws Failure for what goes wrong.

// Where the picture is served and the size of its grid.
void PrintInfo(std::ostream& out);
// Writes the picture to fileName, in the format its extension names.
void GetPicture(const std::string& fileName);
// Places the picture of fileName at the top-left of the host's picture.
void PutPicture(const std::string& fileName);
// One line on out for each change of the picture, until the program is interrupted (0) or
// the host leaves the bus (Failure HostGone).
void WatchPicture(cli::ConsoleApplication& application, std::ostream& out);

} // namespace varnel::client
