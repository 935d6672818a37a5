#include "whole_file.h"

#include "runtime/runtime_error.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::cli {
namespace {

constexpr int kMostLinks = 40;      // the kernel's own bound on links in one lookup
constexpr size_t kBaseKept = 200;   // of the name in the temporary one, which stays under NAME_MAX
constexpr int kNameAttempts = 100;

std::string Reason(int error)
{
    switch (error) {
    case ENOSPC:
        return "no space left on the device";
    case EDQUOT:
        return "disk quota exceeded";
    case EFBIG:
        return "file too large";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "read-only file system";
    case EISDIR:
        return "is a directory";
    case ENOENT:
        return "no such folder";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case ENAMETOOLONG:
        return "file name too long";
    case ELOOP:
        return "too many symbolic links";
    }
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

int32_t NumberOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return errors::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return errors::PermissionDenied;
    }
    return errors::PathFileAccessError;
}

[[noreturn]] void Fail(const std::string& fileName, int error, const std::string& reason)
{
    throw RuntimeError(NumberOf(error), fileName + ": " + reason);
}

[[noreturn]] void Fail(const std::string& fileName, int error) { Fail(fileName, error, Reason(error)); }

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Where a new file for fileName belongs: symbolic links followed to the last one's
// target, which need not exist yet.
std::string FinalTarget(const std::string& fileName)
{
    std::string path = fileName;
    for (int links = 0; links < kMostLinks; ++links) {
        struct stat status = {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            Fail(fileName, errno);
        if (static_cast<size_t>(length) == sizeof target)
            Fail(fileName, ENAMETOOLONG);
        const std::string link(target, static_cast<size_t>(length));
        path = link.front() == '/' ? link : FolderOf(path) + link;
    }
    Fail(fileName, ELOOP);
}

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

// A new file beside its target that goes away with its holder unless it was renamed.
struct TemporaryFile {
    std::string name;
    int fd = -1;

    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.empty())
            ::unlink(name.c_str());
    }
};

// 0, or the errno of the failed creation. Created with 0666, as any new file, so that
// the kernel applies the umask.
int CreateBeside(const std::string& target, TemporaryFile& file)
{
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        const std::string name = FolderOf(target) + '.' + BaseOf(target).substr(0, kBaseKept) + suffix;
        file.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd >= 0) {
            file.name = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// The owner goes first: giving a file away clears its set-user-ID and set-group-ID bits.
void KeepAccess(const std::string& fileName, int fd, const struct stat& old)
{
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        // Only where permitted; otherwise the new file belongs to its writer.
        [[maybe_unused]] const int given = ::fchown(fd, old.st_uid, old.st_gid);
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        Fail(fileName, errno);
}

void ReplaceThroughTemporary(const std::string& fileName, const std::string& target, const struct stat* old,
                             std::string_view bytes)
{
    TemporaryFile file;
    if (const int error = CreateBeside(target, file))
        Fail(fileName, error, error == EACCES ? "permission denied to create a file in its folder" : Reason(error));
    if (old)
        KeepAccess(fileName, file.fd, *old);
    if (const int error = WriteAll(file.fd, bytes))
        Fail(fileName, error);
    // On the disk before the rename, or a crash could leave the name on an empty file.
    if (::fsync(file.fd) != 0)
        Fail(fileName, errno);
    if (::close(std::exchange(file.fd, -1)) != 0)
        Fail(fileName, errno);
    if (::rename(file.name.c_str(), target.c_str()) != 0)
        Fail(fileName, errno);
    file.name.clear();
}

void WriteInPlace(const std::string& fileName, std::string_view bytes)
{
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        Fail(fileName, errno);
    const int writeError = WriteAll(fd, bytes);
    const int closeError = ::close(fd) == 0 ? 0 : errno;
    if (writeError || closeError)
        Fail(fileName, writeError ? writeError : closeError);
}

} // namespace

void WriteWholeFile(const std::string& fileName, std::string_view bytes)
{
    if (fileName.empty())
        throw RuntimeError(errors::FileNotFound, "no file name given");
    // The kernel follows the links to find what is there: /dev/stdout leads through
    // /proc/self/fd/1 to a pipe or a terminal, which no path names.
    struct stat status = {};
    if (::stat(fileName.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            Fail(fileName, EISDIR);
        if (S_ISREG(status.st_mode))
            ReplaceThroughTemporary(fileName, FinalTarget(fileName), &status, bytes);
        else
            WriteInPlace(fileName, bytes);
        return;
    }
    if (errno != ENOENT)
        Fail(fileName, errno);
    ReplaceThroughTemporary(fileName, FinalTarget(fileName), nullptr, bytes);
}

} // namespace varnel::cli
