#pragma once

#include <varnel/export.h>

#include <stdexcept>
#include <string>

namespace varnel {

// What went wrong, for a program to branch on; what() says it in words.
enum class ErrorKind {
    NotRunning,     // no host runs, or none has published a picture (or the host that started
                    // this program has ended)
    NoSuchObject,   // no host of that process, a picture withdrawn, or a host that ended
    Refused,        // the host refused the call; what() is its reason
    Busy,           // the host holds too much of this program's work for now (its per-client
                    // bounds); nothing was done, a later call may succeed
    TooLarge,       // the grid is larger than the bus can carry
    BusUnreachable, // the session bus cannot be reached; what() names the address and why
    TimedOut,       // no answer within the call's bound
    BusLost,        // the connection to the bus was lost; the host may have done what was asked
    NotAGrid,       // the host holds a value that is no picture's grid: not two-dimensional, not
                    // from cell (0, 0), or not of colour values; what() says which
    Changed,        // Picture::PutIfUnchanged: the host's grid is no longer the one this Picture
                    // last got or put; nothing was stored
};

// Every failure of the library. Derived from std::runtime_error, so a catch of that (or of
// std::exception) takes it too.
class VARNEL_CLIENT_EXPORT Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& what);

    ErrorKind Kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

} // namespace varnel
