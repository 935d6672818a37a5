#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// What the command line asks of the host: `varnel [OPTION]... [PICTURE]`.
struct CommandLine {
    enum class Request { Run, Help, Version, BadUsage };
    Request request = Request::Run;
    std::optional<std::string> picture; // Run: the picture to open at start
    std::string problem;                // BadUsage: what is wrong, for a person to read
};

// Reads the arguments after the program's name. "--" ends the options; "-" alone is a
// picture's name. A help or version option before "--" wins over any mistake around it, so
// it is answered while the toolkit's own options (-platform offscreen, ...) are still among
// the arguments; any other argument that begins with "-" is a mistake, and so is a second
// picture.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Writes the answer to a request that ends the program at once (help and version to out, a
// mistake and the usage to err) and returns the program's exit status; nothing for Run.
std::optional<int> Answer(const CommandLine& commandLine, std::ostream& out, std::ostream& err);

// Says on err, in one line, that the program has no display to show its window on, and
// returns the program's exit status.
int RefuseWithoutDisplay(std::ostream& err);

// How many of argv's entries, the program's name first, the toolkit may look at: those
// before "--". The toolkit takes its options wherever they stand, so a picture named like
// one of them ("-reverse") would be taken from behind "--" as well.
int ToolkitArgumentCount(int argc, const char* const* argv);

} // namespace varnel
