/*
 * Finds the host's picture and reads or writes its grid, turning library errors into a Failure
 * with an exit code. What an error kind means depends on the moment: FindHostPicture goes through
 * FailureOfLookup, where NotRunning is NoHost, while ReadGrid and WriteGrid go through
 * FailureOfCall, where it is HostGone, since the picture had been found before. A choice with a
 * pid is first resolved to an entry by ChosenPicture.
 */
#include "client/host_picture.h"

#include "client/running_pictures.h"

#include <cctype>
#include <string>

namespace varnel::client {
namespace {

// The library's messages start in lower case, as parts of a sentence.
std::string Sentence(std::string text)
{
    // toupper is undefined for a negative char, hence the inner cast; an empty text has no front()
    // to change.
    if (!text.empty())
        text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return text;
}

} // namespace

Failure FailureOfLookup(const Error& error)
{
    const std::string what = error.what();
    switch (error.Kind()) {
    case ErrorKind::NotRunning:
        return Failure(ExitCode::NoHost, what);
    case ErrorKind::NoSuchObject:
        return Failure(ExitCode::NoHost, "Varnel is not running, or has not opened a picture yet (" + what + ")");
    // Kinds that mean the same before and after the picture is found, such as BusUnreachable,
    // share one wording.
    default:
        return FailureOfCall(error);
    }
}

Failure FailureOfCall(const Error& error)
{
    const std::string what = error.what();
    switch (error.Kind()) {
    case ErrorKind::NotRunning:
    case ErrorKind::NoSuchObject:
        return Failure(ExitCode::HostGone, "Varnel went away: it has ended, or withdrew the picture (" + what + ")");
    case ErrorKind::TimedOut:
        return Failure(ExitCode::HostGone, "Varnel went away or stopped answering: no reply in time (" + what + ")");
    case ErrorKind::BusLost:
        return Failure(ExitCode::BusLost, "The connection to the session bus was lost during the call; Varnel may "
                                          "still have received it (" + what + ")");
    case ErrorKind::BusUnreachable:
        return Failure(ExitCode::NoBus, Sentence(what));
    case ErrorKind::NotAGrid:
        return Failure(ExitCode::NoPicture, "Varnel has no picture yet: " + what);
    default:
        return Failure(ExitCode::Refused, "Varnel refused the call: " + what);
    }
}

Picture FindHostPicture(const HostChoice& choice)
{
    // The entry is chosen first, so that its own failures keep their words.
    const std::optional<PictureEntry> chosen = choice.processId ? std::optional(ChosenPicture(choice)) : std::nullopt;
    // Open takes the very entry chosen above; without a pid, Find picks the picture and objectPath
    // is not looked at.
    try {
        return chosen ? Picture::Open(*chosen) : Picture::Find();
    } catch (const Error& error) {
        throw FailureOfLookup(error);
    }
}

Grid ReadGrid(const Picture& picture)
{
    try {
        return picture.Get();
    } catch (const Error& error) {
        throw FailureOfCall(error);
    }
}

void WriteGrid(Picture& picture, const Grid& grid)
{
    try {
        picture.Put(grid);
    } catch (const Error& error) {
        throw FailureOfCall(error);
    }
}

} // namespace varnel::client
