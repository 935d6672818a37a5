#pragma once

#include <cstdint>
#include <string>

namespace varnel {

using HWND = std::uintptr_t;

// Results of ShellExecuteA at or below 32 say why nothing was started.
namespace shell_errors {
inline constexpr int32_t FileNotFound = 2;
inline constexpr int32_t PathNotFound = 3;   // the working folder does not exist
inline constexpr int32_t AccessDenied = 5;   // not an executable file
inline constexpr int32_t BadFormat = 11;     // executable, but the system could not start it
inline constexpr int32_t NoAssociation = 31; // an operation other than "open"
} // namespace shell_errors

// Says in a few words why ShellExecuteA started nothing, for a message to the user.
std::string ShellExecuteFailure(int32_t result);

// Starts file as a program of its own, detached, in the working folder directory, and
// returns a value above 32 when it started, else one of shell_errors. operation may be
// null or "open". parameters is one string split into the program's arguments as a
// command line is: at white space, except inside double quotes. Nothing else is
// interpreted: no shell is ever involved, so "$", ";", "|" and the like reach the program
// as they are. A null or empty directory keeps the
// caller's working folder. The window handle and the show command have nothing to act on
// here: the started program opens its windows as it likes.
int32_t ShellExecuteA(HWND hwnd, const char* operation, const char* file, const char* parameters,
                      const char* directory, int32_t showCommand);

} // namespace varnel
