#pragma once

#include <QFile>

#include <memory>
#include <string>

namespace varnel::picture_file {

// Opens a picture file for reading by the bytes of its name, exactly as the system holds
// them, so a name that is not valid UTF-8 opens too. Throws PictureRefused saying why it
// cannot be read: errors::FileNotFound, errors::PermissionDenied, or
// errors::PathFileAccessError for anything else (a folder, say).
std::unique_ptr<QFile> OpenPictureFile(const std::string& fileName);

// The file name as a person reads it in a message.
QString DisplayName(const std::string& fileName);

} // namespace varnel::picture_file
