#pragma once

#include <string>

namespace varnel {

// What a screen reader says of the host's picture area after its name. The file is named
// without its folder, and a size is said as ui::PixelsInWords says it.

inline constexpr char kNoPictureDescription[] = "no picture";

// How a tool that lists the running pictures names the one opened from fileName: the file
// without its folder, or "no file" before one was opened.
std::string PublishedLabel(const std::string& fileName);

// The picture opened from fileName, of the size shown: "sunset.png, 618 x 449 pixels".
std::string OpenedDescription(const std::string& fileName, const std::string& shownSize);

// After another program painted shownSize of the area over the picture opened from
// fileName: "sunset.png, 594 x 378 pixels changed by another program"; before any file
// was opened, "594 x 378 pixels from another program".
std::string ChangedDescription(const std::string& fileName, const std::string& shownSize);

} // namespace varnel
