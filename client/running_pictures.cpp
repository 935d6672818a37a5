/*
 * Asks the running hosts for their pictures and picks one from the answer. ChosenPicture works on
 * the listing of ListPictures, which gets it from Survey. A library error becomes a Failure in
 * Survey, a listing with nothing in it in ListPictures, and one without the wanted entry in
 * ChosenPicture.
 */
#include "client/running_pictures.h"

#include "client/failure.h"
#include "client/host_picture.h"

#include <algorithm>
#include <string>

namespace varnel::client {
namespace {

constexpr char kNoHost[] = "Varnel is not running, or has not opened a picture yet";

std::string NoPictureOf(uint32_t processId)
{
    return "No Varnel with pid " + std::to_string(processId) +
           " publishes a picture ('varnel-image list' shows those that do)";
}

PictureListing Survey(const HostChoice& choice)
{
    try {
        return choice.processId ? Picture::Survey(*choice.processId) : Picture::Survey();
    } catch (const Error& error) {
        // Worded here so that the message names the pid, which FailureOfLookup is not given; the
        // exit code is NoHost either way.
        if (error.Kind() == ErrorKind::NoSuchObject)
            throw Failure(ExitCode::NoHost, NoPictureOf(*choice.processId));
        throw FailureOfLookup(error);
    }
}

} // namespace

PictureListing ListPictures(const HostChoice& choice)
{
    PictureListing listing = Survey(choice);
    // Silent hosts alone are still a result: PrintList names them and ends with IncompleteList.
    if (listing.entries.empty() && listing.silent.empty())
        throw Failure(ExitCode::NoHost, choice.processId ? NoPictureOf(*choice.processId) : kNoHost);
    return listing;
}

PictureEntry ChosenPicture(const HostChoice& choice)
{
    const PictureListing listing = ListPictures(choice);
    // ListPictures throws when both lists are empty, so having no entries here means that the host
    // stayed silent.
    if (listing.entries.empty())
        throw Failure(ExitCode::HostGone, "The Varnel with pid " + std::to_string(*choice.processId) +
                                              " does not answer");
    if (!choice.objectPath)
        return listing.entries.front();
    const auto chosen = std::find_if(listing.entries.begin(), listing.entries.end(),
                                     [&](const PictureEntry& entry) { return entry.object == *choice.objectPath; });
    if (chosen == listing.entries.end())
        throw Failure(ExitCode::NoHost, "The Varnel with pid " + std::to_string(*choice.processId) +
                                            " publishes no picture at " + *choice.objectPath);
    return *chosen;
}

} // namespace varnel::client
