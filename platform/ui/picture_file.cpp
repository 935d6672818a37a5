/*
 * Opens a picture file for reading and turns each failure into a RuntimeError whose text names the
 * file. OpenPictureFile opens a descriptor, checks what kind of file it is and only then hands it
 * to a QFile. System errors pass through RefuseOpen, which picks the error number, and
 * RefusePicture builds the message and throws.
 */
#include "ui/picture_file.h"

#include "runtime/runtime_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::ui {
namespace {

[[noreturn]] void RefuseOpen(const std::string& fileName, int error)
{
    // ENOTDIR means that a folder part of the path is itself a file, so nothing can exist under
    // that name.
    if (error == ENOENT || error == ENOTDIR)
        RefusePicture(errors::FileNotFound, fileName, QStringLiteral("File not found"));
    const QString reason = QStringLiteral("the file cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(error)).toLower());
    RefusePicture(error == EACCES || error == EPERM ? errors::PermissionDenied : errors::PathFileAccessError, fileName,
                  reason);
}

// 0 for a regular file, otherwise why it cannot be read as a picture.
int CheckRegularFile(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return errno;
    // Opening a directory read-only succeeds, so it is caught here and not by open.
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    return S_ISREG(status.st_mode) ? 0 : ENODEV;
}

} // namespace

QString DisplayName(const std::string& fileName) { return QFile::decodeName(QByteArray::fromStdString(fileName)); }

void RefusePicture(int32_t number, const std::string& fileName, const QString& reason)
{
    throw RuntimeError(number,
                       QStringLiteral("Cannot load the picture '%1': %2").arg(DisplayName(fileName), reason).toStdString());
}

std::unique_ptr<QFile> OpenPictureFile(const std::string& fileName)
{
    // Not blocking: a named pipe must not hang the window until something writes to it.
    const int descriptor = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        RefuseOpen(fileName, errno);
    // The check uses the open descriptor, not the name, so the file checked is the file read. The
    // error is kept in a variable, which close cannot overwrite as it might errno.
    if (const int error = CheckRegularFile(descriptor)) {
        ::close(descriptor);
        RefuseOpen(fileName, error);
    }
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle passes the descriptor to the QFile, which closes it on destruction; after a
    // failed open it is closed by hand.
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        RefusePicture(errors::PathFileAccessError, fileName, file->errorString());
    }
    return file;
}

} // namespace varnel::ui
