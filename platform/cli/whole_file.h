#pragma once

#include <string>
#include <string_view>

namespace varnel::cli {

// Makes bytes the whole content of fileName, so that whoever reads it finds either the
// file as it was or the complete new content, never a part of it:
// - a regular file, or one that does not exist yet, is written to a temporary file in
//   the same folder, flushed to the disk and renamed over it. The new file keeps the old
//   one's permission bits (and its owner and group where the writer may give them); a new
//   one gets 0666 less the umask. Hard links to the old file keep the old content.
// - a symbolic link is followed to its final target, which is replaced that way; the
//   link stays as it was.
// - anything else that exists (a terminal, /dev/null, a pipe) is written in place.
// Throws RuntimeError with a message "fileName: reason", the reason in plain words (no
// space left on the device, file too large, permission denied, is a directory, no such
// folder, ...). A failure leaves the file as it was and no temporary file behind.
// Past a file-size limit the write fails with "file too large" only where the caller
// ignores SIGXFSZ; otherwise the signal ends the process.
void WriteWholeFile(const std::string& fileName, std::string_view bytes);

} // namespace varnel::cli
