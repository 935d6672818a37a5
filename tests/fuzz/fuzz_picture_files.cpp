// Damaged picture files: any bytes, under a name with any of the loader's suffixes, read whole
// or keeping a part as the host's area does (which cuts bitmaps and PNGs to that part before
// they are decoded). The loader gives a picture whose pixels fit its allocation limit and the
// part, or refuses the file as an invalid picture; it never reports an existing file as
// missing and never crashes.
#include "fuzz_application.h"
#include "fuzz_input.h"

#include "runtime/runtime_error.h"
#include "ui/picture.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace varnel;
using namespace varnel::fuzz;

namespace {

constexpr int64_t kAllocationLimitBytes = int64_t{256} << 20;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QTemporaryDir folder;
    static const char* const suffixes[] = {".bmp", ".png", ".jpg", ".jpeg", ".gif", ".txt", ""};
    static const ui::PictureExtent kept[] = {{}, {618, 449}, {1, 1}, {7, 3}};
    FuzzInput in(data, size);
    const ui::PictureExtent part = in.PickOne(kept);
    const QString name = folder.filePath(QStringLiteral("picture%1").arg(QString::fromLatin1(in.PickOne(suffixes))));
    const std::string content = in.Rest();
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content.data(), qint64(content.size())) != qint64(content.size()))
        std::abort();
    file.close();
    try {
        const ui::Picture picture = ui::LoadPicture(name.toStdString(), part);
        if (picture.Width() < 1 || picture.Height() < 1 || picture.Width() > part.width || picture.Height() > part.height ||
            int64_t{picture.Width()} * picture.Height() * 4 > kAllocationLimitBytes) {
            std::fprintf(stderr, "a picture of %d x %d pixels was loaded\n", picture.Width(), picture.Height());
            std::abort();
        }
    } catch (const RuntimeError& error) {
        if (error.number() != errors::InvalidPicture) {
            std::fprintf(stderr, "an existing file was refused with %d: %s\n", error.number(), error.what());
            std::abort();
        }
    }
    return 0;
}
