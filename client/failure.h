#pragma once

#include <stdexcept>
#include <string>

namespace varnel::client {

// The exit status of varnel-image, one per kind of failure; the usage text lists them.
enum class ExitCode : int {
    Success = 0,
    Refused = 1,       // Varnel answered, but refused the call
    BadUsage = 2,
    NoHost = 3,        // no program serves the picture on the session bus
    NoPicture = 4,     // it does, but its grid holds no picture
    FileFailed = 5,    // the picture file cannot be read or written
    HostGone = 6,      // Varnel left the bus or stopped answering during a call
    NoBus = 7,         // the session bus cannot be reached at all
    BusLost = 8,       // the connection to the session bus was lost during a call
    IncompleteList = 9, // list: a Varnel did not answer, so its pictures are missing
};

// A failure the program reports on stderr before it exits with code.
class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

} // namespace varnel::client
