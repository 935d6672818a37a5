// Files written whole: a replaced file keeps its mode, links stay links, devices and pipes
// are written in place, and every failure leaves the folder exactly as it was, with the
// system's reason in plain words.
#include "cli/whole_file.h"

#include "runtime/runtime_error.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::cli {
namespace {

namespace fs = std::filesystem;

// Longer than kNew, so a file written over without being cut short would show a leftover tail.
constexpr char kOld[] = "the old content, which must survive a failed write";
// sizeof counts the closing zero too: 4 here, hence the "- 1" where the pipe tests expect 3 bytes.
constexpr char kNew[] = "new";

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The ASSERT only leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
// stop as well.
void Put(const std::string& path, const std::string& contents, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << contents;
    // The mode is set after the stream has closed, so that a read-only mode does not get in the
    // way of writing, and by chmod, which the umask does not affect.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    // lstat reports a link itself and not its target. The result carries the file type along with
    // the permissions, and is 0 when nothing has that name.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// Every name under folder, recursively: a temporary file left anywhere shows.
std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

// The process's umask, set for one test.
class Umask {
public:
    // umask returns the previous mask as it sets the new one, and the destructor puts that back.
    // The mask belongs to the whole process, so leaving it changed would alter the files later
    // tests create.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

class WholeFile : public testing::Test {
protected:
    std::string Path(const std::string& name) const
    {
        return folder_.filePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir folder_;
};

// An old file keeps oldMode whatever the umask is. A new one gets 0666 without the umask's bits:
// 0666 & ~022 = 0644 and 0666 & ~077 = 0600. oldMode is not used when exists is false.
struct ModeCase {
    const char* name;
    bool exists;
    mode_t oldMode;
    mode_t umask;
    mode_t newMode;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class WholeFileMode : public WholeFile, public testing::WithParamInterface<ModeCase> {};

TEST_P(WholeFileMode, ReplacesTheContentKeepingAnOldFilesModeOrTakingTheUmask)
{
    const ModeCase& c = GetParam();
    const std::string file = Path("picture.png");
    if (c.exists) {
        ASSERT_NO_FATAL_FAILURE(Put(file, kOld, c.oldMode));
    }
    // Set after the old file is in place, so it is in force for the write under test.
    const Umask mask(c.umask);
    WriteWholeFile(file, kNew);
    EXPECT_EQ(Contents(file), kNew);
    // Compares the file type too, so the result must be a regular file.
    EXPECT_EQ(ModeOf(file), S_IFREG | c.newMode);
    EXPECT_EQ(Entries(folder_.path().toStdString()), std::set<std::string>{"picture.png"});
}

// With umask 0 a new file would get 0666, so 0640 can only come from the old file. The 0444 file
// shows that a file without write permission is still replaced and stays read-only.
INSTANTIATE_TEST_SUITE_P(
    Files, WholeFileMode,
    testing::Values(ModeCase{"new_under_022", false, 0, 022, 0644}, ModeCase{"new_under_077", false, 0, 077, 0600},
                    ModeCase{"old_0640_under_0", true, 0640, 0, 0640}, ModeCase{"old_0755", true, 0755, 022, 0755},
                    ModeCase{"old_read_only", true, 0444, 022, 0444}),
    [](const auto& info) { return std::string(info.param.name); });

struct LinkCase {
    const char* name;
    const char* link;   // what the link "picture.png" in the folder holds; %s is the folder
    const char* target; // where the content lands, relative to the folder
    // False makes a dangling link: the write has to create the file it points to.
    bool targetExists;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class WholeFileLink : public WholeFile, public testing::WithParamInterface<LinkCase> {};

TEST_P(WholeFileLink, ReplacesTheFinalTargetAndKeepsTheLink)
{
    const LinkCase& c = GetParam();
    ASSERT_TRUE(fs::create_directory(Path("real")));
    // A relative link is resolved from its own folder, so this one means real/picture.png. The
    // chain case runs picture.png, real/hop.png, real/picture.png.
    fs::create_symlink("picture.png", Path("real/hop.png")); // the chain's second link, relative to real/
    if (c.targetExists) {
        ASSERT_NO_FATAL_FAILURE(Put(Path(c.target), kOld, 0600));
    }
    std::string link = c.link;
    // The temporary folder's path is known only at run time, so the absolute link is completed
    // here.
    if (const size_t at = link.find("%s"); at != std::string::npos)
        link.replace(at, 2, folder_.path().toStdString());
    fs::create_symlink(link, Path("picture.png"));
    const std::set<std::string> before = Entries(folder_.path().toStdString());

    const Umask mask(022);
    WriteWholeFile(Path("picture.png"), kNew);
    EXPECT_EQ(fs::read_symlink(Path("picture.png")).string(), link);
    EXPECT_EQ(Contents(Path(c.target)), kNew);
    // An old target keeps its 0600; the dangling one is created with 0666 & ~022 = 0644.
    EXPECT_EQ(ModeOf(Path(c.target)), S_IFREG | (c.targetExists ? 0600 : 0666 & ~022));
    std::set<std::string> expected = before;
    // Adds a name only in the dangling case; otherwise the target is in the set already and the
    // folder must list the same names as before.
    expected.insert(c.target);
    EXPECT_EQ(Entries(folder_.path().toStdString()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Links, WholeFileLink,
    testing::Values(LinkCase{"relative", "real/picture.png", "real/picture.png", true},
                    LinkCase{"absolute", "%s/real/picture.png", "real/picture.png", true},
                    LinkCase{"chain", "real/hop.png", "real/picture.png", true},
                    LinkCase{"dangling", "real/picture.png", "real/picture.png", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WholeFile, WritesIntoAPipeInPlace)
{
    const std::string pipe = Path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader first, so that opening the pipe for writing does not wait for one.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Writer and reader share one thread, so the content has to fit into the pipe's buffer or this
    // call would wait forever; three bytes do.
    WriteWholeFile(pipe, kNew);
    // Filled with zeros, so the bytes read end as a C string for the comparison below.
    char read[16] = {};
    EXPECT_EQ(::read(reader, read, sizeof read), static_cast<ssize_t>(sizeof kNew - 1));
    EXPECT_STREQ(read, kNew);
    ::close(reader);
    // Still a pipe, so no regular file was put in its place.
    EXPECT_TRUE(S_ISFIFO(ModeOf(pipe)));
    EXPECT_EQ(Entries(folder_.path().toStdString()), std::set<std::string>{"pipe"});
}

// As /dev/stdout leads to a pipe: through /proc/self/fd to a pipe that no path names.
TEST_F(WholeFile, WritesIntoAnUnnamedPipeThroughItsLinkInPlace)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    // The text of this link is a label such as pipe:[1234] and names no file, so following it by
    // its text would lead nowhere; the path has to be opened as it stands.
    WriteWholeFile("/proc/self/fd/" + std::to_string(ends[1]), kNew);
    ::close(ends[1]);
    char read[16] = {};
    EXPECT_EQ(::read(ends[0], read, sizeof read), static_cast<ssize_t>(sizeof kNew - 1));
    EXPECT_STREQ(read, kNew);
    ::close(ends[0]);
}

TEST_F(WholeFile, WritesIntoADeviceInPlace)
{
    WriteWholeFile("/dev/null", kNew);
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
}

struct FailureCase {
    const char* name;
    const char* file; // in a folder holding old.png, notes.txt, sub/, loop -> loop, locked/old.png
    int32_t number;
    // The whole message after the file name and a colon, compared exactly.
    const char* says;
    bool needsPermissions = false; // root ignores them
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WholeFileFailure : public WholeFile, public testing::WithParamInterface<FailureCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Put(Path("old.png"), kOld));
        ASSERT_NO_FATAL_FAILURE(Put(Path("notes.txt"), kOld));
        ASSERT_TRUE(fs::create_directory(Path("sub")));
        fs::create_symlink("loop", Path("loop"));
        ASSERT_TRUE(fs::create_directory(Path("locked")));
        ASSERT_NO_FATAL_FAILURE(Put(Path("locked/old.png"), kOld));
        // Comes last, because old.png has to be created inside first. 0555 still lets Entries list
        // the folder and Contents read the file.
        ASSERT_EQ(::chmod(Path("locked").c_str(), 0555), 0);
    }

    // Runs before folder_ is destroyed: without write permission on locked, the temporary folder
    // could not be emptied and removed.
    void TearDown() override { ::chmod(Path("locked").c_str(), 0755); }
};

TEST_P(WholeFileFailure, LeavesTheFolderAsItWasAndSaysWhy)
{
    const FailureCase& c = GetParam();
    if (c.needsPermissions && ::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    // An absolute name such as /dev/full is used as it is; the others lie in the test's folder.
    const std::string file = c.file[0] == '/' ? c.file : Path(c.file);
    const std::set<std::string> before = Entries(folder_.path().toStdString());
    try {
        WriteWholeFile(file, kNew);
        ADD_FAILURE() << "written";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), c.number);
        EXPECT_EQ(std::string(error.what()), file + ": " + c.says);
    }
    EXPECT_EQ(Entries(folder_.path().toStdString()), before);
    EXPECT_EQ(Contents(Path("old.png")), kOld);
    EXPECT_EQ(Contents(Path("locked/old.png")), kOld);
}

// through_a_file uses the regular file notes.txt as if it were a folder. /dev/full can be opened,
// but writing to it fails for lack of space. In the last row old.png itself is writable; it is the
// folder that takes no new file.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFileFailure,
    testing::Values(
        FailureCase{"missing_folder", "none/out.png", errors::FileNotFound, "no such folder"},
        FailureCase{"through_a_file", "notes.txt/out.png", errors::FileNotFound, "a part of the path is not a folder"},
        FailureCase{"directory", "sub", errors::PathFileAccessError, "is a directory"},
        FailureCase{"link_loop", "loop", errors::PathFileAccessError, "too many symbolic links"},
        FailureCase{"full_device", "/dev/full", errors::PathFileAccessError, "no space left on the device"},
        FailureCase{"folder_not_writable", "locked/old.png", errors::PermissionDenied,
                    "permission denied to create a file in its folder", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WholeFile, AnEmptyNameIsRefused)
{
    try {
        WriteWholeFile("", kNew);
        ADD_FAILURE() << "written";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), errors::FileNotFound);
        // There is no name to put in front, so this message lacks the usual file name and colon.
        EXPECT_STREQ(error.what(), "no file name given");
    }
}

// The file-size limit lowered for one test, with SIGXFSZ ignored as the client ignores it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Only the soft limit goes down. A process without privileges may not raise its hard limit
        // again, and the destructor could then not restore it.
        const rlimit lowered{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        // By default this signal ends the process; ignored, it lets the write fail with an error
        // that can be reported.
        oldAction_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldAction_);
    }

private:
    rlimit old_ = {};
    void (*oldAction_)(int) = SIG_DFL;
};

TEST_F(WholeFile, PastTheFileSizeLimitTheOldFileStaysAndTheTemporaryGoes)
{
    const std::string file = Path("old.png");
    ASSERT_NO_FATAL_FAILURE(Put(file, kOld));
    try {
        // Lives inside the try block, so the old limit is back before the handler and the checks
        // below run. The 1000 bytes cannot fit within 16, so the write fails part of the way.
        const FileSizeLimit limit(16);
        WriteWholeFile(file, std::string(1000, 'x'));
        ADD_FAILURE() << "written";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(std::string(error.what()), file + ": file too large");
    }
    EXPECT_EQ(Contents(file), kOld);
    EXPECT_EQ(Entries(folder_.path().toStdString()), std::set<std::string>{"old.png"});
}

} // namespace
} // namespace varnel::cli
