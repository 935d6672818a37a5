/*
 * Composes the short texts that name a picture by its file, its size and whether another program
 * changed it.
 */
#include "host/picture_description.h"

#include <filesystem>

namespace varnel {
namespace {

// Turns "pictures/sunset.png" into "sunset.png"; a name without a folder comes back as it is.
std::string WithoutFolder(const std::string& fileName) { return std::filesystem::path(fileName).filename().string(); }

} // namespace

std::string PublishedLabel(const std::string& fileName) { return fileName.empty() ? "no file" : WithoutFolder(fileName); }

std::string OpenedDescription(const std::string& fileName, const std::string& shownSize)
{
    return WithoutFolder(fileName) + ", " + shownSize;
}

std::string ChangedDescription(const std::string& fileName, const std::string& shownSize)
{
    if (fileName.empty())
        return shownSize + " from another program";
    return OpenedDescription(fileName, shownSize) + " changed by another program";
}

} // namespace varnel
