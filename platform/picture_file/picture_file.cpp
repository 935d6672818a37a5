/*
 * Opens a picture file by the raw bytes of its name and hands back a QFile that owns the
 * descriptor. The kind check runs on the open descriptor, not on the name, so the file checked is
 * the one later read. System errors go through RefuseOpen, which turns them into a PictureRefused.
 */
#include "picture_file/picture_file.h"

#include "picture_file/picture_refused.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::picture_file {
namespace {

[[noreturn]] void RefuseOpen(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        throw PictureRefused(errors::FileNotFound, QStringLiteral("File not found"));
    const QString reason = QStringLiteral("the file cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(error)).toLower());
    throw PictureRefused(error == EACCES || error == EPERM ? errors::PermissionDenied : errors::PathFileAccessError,
                         reason);
}

// 0 for a regular file, otherwise why it cannot be read as a picture.
int CheckRegularFile(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    // Pipes and devices end as ENODEV, which RefuseOpen reports as PathFileAccessError.
    return S_ISREG(status.st_mode) ? 0 : ENODEV;
}

} // namespace

QString DisplayName(const std::string& fileName) { return QFile::decodeName(QByteArray::fromStdString(fileName)); }

std::unique_ptr<QFile> OpenPictureFile(const std::string& fileName)
{
    // Not blocking: a named pipe must not hang the window until something writes to it.
    const int descriptor = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        RefuseOpen(errno);
    // RefuseOpen throws, so the descriptor must be closed before the call.
    if (const int error = CheckRegularFile(descriptor)) {
        ::close(descriptor);
        RefuseOpen(error);
    }
    auto file = std::make_unique<QFile>();
    // With AutoCloseHandle the QFile closes the descriptor once open succeeds; if open fails, it
    // still has to be closed here.
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw PictureRefused(errors::PathFileAccessError, file->errorString());
    }
    return file;
}

} // namespace varnel::picture_file
