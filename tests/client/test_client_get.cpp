// `varnel-image get` as a process of its own, against the image server: a file it replaces
// keeps its mode, and a write that fails, under the file-size limit or on a full device,
// leaves the folder as it was and says why in one line of the program's own words.
#include "client_process.h"
#include "published_grid.h"

#include "broker/peer_process.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::test {
namespace {

constexpr uint kGridWidth = 6; // a 5 x 4 picture and its fillers
constexpr uint kGridHeight = 5;
constexpr rlim_t kFileSizeLimit = 16; // less than a PNG's signature and header
const QByteArray kOld = QByteArray("an old picture, which must outlive a failed write\n").repeated(20);

mode_t ModeOf(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class ClientGet : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PublishGrid(server_, kGridWidth, kGridHeight)); }

    QString File(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }

    void Put(const char* name, mode_t mode)
    {
        QFile file(File(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOld);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), mode), 0);
    }

    // Every file and folder under the folder, with its content: a temporary file left
    // anywhere, or an old file changed, shows.
    std::map<QString, QByteArray> Snapshot() const
    {
        std::map<QString, QByteArray> entries;
        QDirIterator it(folder_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            entries[file.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return entries;
    }

    QTemporaryDir folder_;
    ImageServer server_;
};

struct WriteCase {
    const char* name;
    bool exists;
    mode_t oldMode;
    mode_t umask; // the client's
    mode_t newMode;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class ClientGetWrites : public ClientGet, public testing::WithParamInterface<WriteCase> {};

TEST_P(ClientGetWrites, TheWholePictureWithTheOldFilesModeOrTheUmasks)
{
    const WriteCase& c = GetParam();
    if (c.exists) {
        ASSERT_NO_FATAL_FAILURE(Put("picture.png", c.oldMode));
    }
    const mode_t umask = c.umask;
    const ClientRun run = RunClient({QStringLiteral("get"), File("picture.png")}, [umask] { ::umask(umask); });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(File("picture.png")).size(), QSize(kGridWidth - 1, kGridHeight - 1));
    EXPECT_EQ(ModeOf(File("picture.png")), c.newMode);
    EXPECT_EQ(Snapshot().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, ClientGetWrites,
                         testing::Values(WriteCase{"over_0604", true, 0604, 022, 0604},
                                         WriteCase{"over_0600_under_0", true, 0600, 0, 0600},
                                         WriteCase{"new_under_027", false, 0, 027, 0640}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailedGetCase {
    const char* name;
    const char* file; // %1 is the folder, which holds old.png, sub/ and locked/old.png
    const char* says; // a pattern for what follows "varnel-image: FILE: "
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool needsPermissions = false; // root ignores them
};

void PrintTo(const FailedGetCase& c, std::ostream* out) { *out << c.name; }

class ClientGetFails : public ClientGet, public testing::WithParamInterface<FailedGetCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClientGet::SetUp());
        ASSERT_NO_FATAL_FAILURE(Put("old.png", 0644));
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("sub")));
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("locked")));
        ASSERT_NO_FATAL_FAILURE(Put("locked/old.png", 0644));
        ASSERT_EQ(::chmod(QFile::encodeName(File("locked")).constData(), 0555), 0);
    }

    void TearDown() override { ::chmod(QFile::encodeName(File("locked")).constData(), 0755); }
};

TEST_P(ClientGetFails, LeavesTheFolderAsItWasAndSaysWhyInOneLine)
{
    const FailedGetCase& c = GetParam();
    if (c.needsPermissions && ::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    const QString file = QString::fromLatin1(c.file).arg(folder_.path());
    const auto before = Snapshot();
    const rlim_t fileSizeLimit = c.fileSizeLimit;
    const ClientRun run = RunClient({QStringLiteral("get"), file}, [fileSizeLimit] {
        rlimit limit = {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.exitCode, 5) << run.err.toStdString();
    // Nothing of the toolkit's: the program's one line is all there is.
    const QRegularExpression message(QStringLiteral("^varnel-image: %1: %2\n$")
                                         .arg(QRegularExpression::escape(file), QString::fromLatin1(c.says)));
    EXPECT_TRUE(message.match(run.err).hasMatch()) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientGetFails,
    testing::Values(FailedGetCase{"file_size_limit", "%1/old.png", "file too large", kFileSizeLimit},
                    FailedGetCase{"full_device", "/dev/full", "no space left on the device"},
                    FailedGetCase{"directory", "%1/sub", "is a directory"},
                    FailedGetCase{"missing_folder", "%1/none/out.png", "no such folder"},
                    FailedGetCase{"folder_not_writable", "%1/locked/old.png",
                                  "permission denied to create a file in its folder", RLIM_INFINITY, true},
                    FailedGetCase{"unknown_format", "%1/old.unknown",
                                  "unsupported format 'unknown'; it can write [a-z, ]*\\bpng\\b[a-z, ]*"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace varnel::test
