/*
 * Checks that arrays whose cells lie in shared, sealed memory still behave as independent values.
 * Grids are filled with numbers computed from position and generation, then copied, written and
 * compared cell by cell, so a write that leaks into another holder shows up as a value of the
 * wrong generation. The array tests offer hand-made descriptors to SafeArrayCreateOverSealedMemfd,
 * then take descriptors from live arrays and read them as a receiver would. The last test writes
 * to a shared block without asking and expects the process to die.
 */
#include "broker/pixel_grid.h"
#include "broker/safearray.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace varnel::test {
namespace {

constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// Every cell tells where it is and which generation of writes it comes from.
int32_t Cell(int32_t x, int32_t y, int32_t generation) { return generation * 1000003 + y * 4099 + x; }

// Width and height are the last valid indices, not counts, hence <= in both loops: Filled(90, 90,
// 1) has 91 x 91 cells.
PixelGrid Filled(int32_t width, int32_t height, int32_t generation)
{
    PixelGrid grid = PixelGrid::Allocate(width, height);
    for (int32_t y = 0; y <= height; ++y)
        for (int32_t x = 0; x <= width; ++x)
            grid.Set(x, y, Cell(x, y, generation));
    return grid;
}

// Whether every cell holds its value of that generation, the cells listed in written
// (all of them when it is empty) excepted, which hold the next generation's.
::testing::AssertionResult Holds(const PixelGrid& grid, int32_t generation,
                                 const std::vector<std::pair<int32_t, int32_t>>& written = {})
{
    // Dimensions are numbered from 1, x being the first.
    const int32_t width = grid.UpperBound(1);
    const int32_t height = grid.UpperBound(2);
    for (int32_t y = 0; y <= height; ++y)
        for (int32_t x = 0; x <= width; ++x) {
            // With an empty list this stays false everywhere, so Holds(original, 1) demands
            // generation 1 in every cell.
            bool rewritten = false;
            for (const auto& cell : written)
                rewritten = rewritten || cell == std::pair{x, y};
            // Cell (90, 90) is 1000003 + 90 * 4099 + 90 = 1369003 in generation 1, and 2369006
            // once rewritten.
            const int32_t expected = Cell(x, y, rewritten ? generation + 1 : generation);
            if (grid.At(x, y) != expected)
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") holds " << grid.At(x, y)
                                                     << ", not " << expected;
        }
    return ::testing::AssertionSuccess();
}

struct Size {
    int32_t width, height;
};

// Around the sealed-memory threshold (8192 cells of 4 bytes), odd shapes and a large grid.
class SealedGridCopies : public ::testing::TestWithParam<Size> {};

// The three grids form a chain of copies and the middle one is written first, so both its source
// and its own copy have to stay unaffected.
TEST_P(SealedGridCopies, NoHolderSeesAnothersWrites)
{
    const auto [width, height] = GetParam();
    PixelGrid original = Filled(width, height, 1);
    PixelGrid first = original;
    PixelGrid second = first;
    const std::vector<std::pair<int32_t, int32_t>> corners{{0, 0}, {width, height}};

    for (const auto& [x, y] : corners)
        first.Set(x, y, Cell(x, y, 2));
    EXPECT_TRUE(Holds(first, 1, corners));
    EXPECT_TRUE(Holds(original, 1)) << "the source of a copy";
    EXPECT_TRUE(Holds(second, 1)) << "a copy of the copy, made before the write";

    for (const auto& [x, y] : corners)
        original.Set(x, y, Cell(x, y, 2));
    EXPECT_TRUE(Holds(second, 1)) << "a copy, once its source is written";
}

TEST_P(SealedGridCopies, ACopyOfAWrittenGridHoldsWhatWasWritten)
{
    const auto [width, height] = GetParam();
    PixelGrid got = Filled(width, height, 1);
    PixelGrid held = got; // shares the pages it was copied from
    // (0, height) is left out because it is written through UncheckedRow below; both ways of
    // writing must reach later copies.
    const std::vector<std::pair<int32_t, int32_t>> cells{{1, 0}, {width / 2, height / 2}, {width, height}};
    for (const auto& [x, y] : cells)
        held.Set(x, y, Cell(x, y, 2));
    *held.UncheckedRow(0, height) = Cell(0, height, 2);

    auto expected = cells;
    expected.emplace_back(0, height);
    const PixelGrid sent = held;
    EXPECT_TRUE(Holds(sent, 1, expected));
    // A copy taken with no write in between must not fall back to the pages that got was filled
    // in.
    const PixelGrid sentAgain = sent;
    EXPECT_TRUE(Holds(sentAgain, 1, expected));
    EXPECT_TRUE(Holds(got, 1));
}

// The first three sizes have 8191, 8192 and 8193 cells, so they lie below, on and above the
// threshold; 90 x 90 gives 8281. The largest has 4096 x 4096 cells, which is 64 MiB for each
// unshared grid. The names add 1 to each bound and so show cell counts.
INSTANTIATE_TEST_SUITE_P(Sizes, SealedGridCopies,
                         ::testing::Values(Size{8190, 0}, Size{8191, 0}, Size{8192, 0}, Size{90, 90},
                                           Size{618, 449}, Size{1023, 1024}, Size{4095, 4095}),
                         [](const auto& info) { return SizeName(info.param.width + 1, info.param.height + 1); });

// unique_ptr does not call its deleter for null, so an Array made after a refused creation
// destroys nothing.
struct ArrayDeleter {
    void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

// A memfd holding bytes, with the given seals.
int Memfd(const std::vector<int32_t>& values, int seals)
{
    // Without MFD_ALLOW_SEALING a memfd starts out with F_SEAL_SEAL and takes no further seals.
    const int fd = memfd_create("sealed-arrays-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    const auto size = static_cast<ssize_t>(values.size() * sizeof(int32_t));
    // The values go in before the seals, because write fails once F_SEAL_WRITE is set. A failure
    // is recorded without stopping the test, so the caller may get -1; otherwise it has to close
    // the descriptor.
    if (fd < 0 || write(fd, values.data(), static_cast<size_t>(size)) != size || fcntl(fd, F_ADD_SEALS, seals) != 0)
        ADD_FAILURE() << "no memfd: " << std::strerror(errno);
    return fd;
}

TEST(SealedMemfdArrayTest, TakesOnlyAMemfdSealedForGoodOfExactlyItsBoundsSize)
{
    // Six values take 24 bytes, which 3 x 2 elements fill exactly; 2 x 2 would take 16 and 4 x 2
    // would take 32.
    const std::vector<int32_t> values{1, 2, 3, 4, 5, 6};
    // A bound is an element count and a lowest index, so the second dimension runs from -1 to 0.
    const SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, -1}};
    // Each refused case differs from the accepted one in a single missing seal or in the first
    // bound, so a wrong result points at one check.
    const struct Case {
        const char* what;
        int seals;
        SAFEARRAYBOUND x;
        HRESULT result;
    } cases[] = {
        {"every seal, 3 x 2", kAllSeals, {3, 0}, S_OK},
        {"writable", kAllSeals & ~F_SEAL_WRITE, {3, 0}, E_INVALIDARG},
        {"able to shrink", kAllSeals & ~F_SEAL_SHRINK, {3, 0}, E_INVALIDARG},
        {"able to grow", kAllSeals & ~F_SEAL_GROW, {3, 0}, E_INVALIDARG},
        {"able to take more seals", kAllSeals & ~F_SEAL_SEAL, {3, 0}, E_INVALIDARG},
        {"larger than 2 x 2", kAllSeals, {2, 0}, E_INVALIDARG},
        {"smaller than 4 x 2", kAllSeals, {4, 0}, E_INVALIDARG},
        {"empty bounds", kAllSeals, {0, 0}, E_INVALIDARG},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const int fd = Memfd(values, row.seals);
        const SAFEARRAYBOUND shape[2] = {row.x, bounds[1]};
        SAFEARRAY* raw = nullptr;
        EXPECT_EQ(SafeArrayCreateOverSealedMemfd(VT_I4, 2, shape, fd, &raw), row.result);
        // Ownership is taken before the first ASSERT, which would leave the test early.
        const Array array(raw);
        if (row.result == S_OK) {
            ASSERT_TRUE(array);
            // The first index varies fastest: 2 + 3 * (0 - (-1)) = 5, the position of the last
            // value, 6.
            const int32_t last[2] = {2, 0};
            int32_t value = 0;
            ASSERT_EQ(SafeArrayGetElement(array.get(), last, &value), S_OK);
            EXPECT_EQ(value, 6);
        } else {
            EXPECT_FALSE(array);
        }
        // F_GETFD fails on a closed descriptor.
        EXPECT_GE(fcntl(fd, F_GETFD), 0) << "the descriptor stays the caller's";
        close(fd);
    }
}

TEST(SealedMemfdArrayTest, RefusesWhatIsNoMemory)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const SAFEARRAYBOUND bounds[1] = {{4, 0}};
    SAFEARRAY* raw = nullptr;
    EXPECT_EQ(SafeArrayCreateOverSealedMemfd(VT_I4, 1, bounds, pipeEnds[0], &raw), E_INVALIDARG);
    EXPECT_EQ(SafeArrayCreateOverSealedMemfd(VT_I4, 1, bounds, -1, &raw), E_INVALIDARG);
    // The pipe is refused for VT_I4 as well, so this result shows that an unsupported element type
    // is reported ahead of a bad descriptor.
    EXPECT_EQ(SafeArrayCreateOverSealedMemfd(VT_BSTR, 1, bounds, pipeEnds[0], &raw), DISP_E_BADVARTYPE);
    EXPECT_EQ(raw, nullptr);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// A sealed memfd that the receiver could not map as every array is: the same file opened
// again for writing only.
TEST(SealedMemfdArrayTest, RefusesASealedMemfdOpenedOnlyForWritingAsAnInvalidArgument)
{
    const int fd = Memfd({1, 2, 3, 4}, kAllSeals);
    // Seals belong to the file, the access mode to each opening of it. This descriptor therefore
    // has every seal and the right size, but not the read access that mmap requires.
    const int writeOnly = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0) << std::strerror(errno);
    const SAFEARRAYBOUND bounds[1] = {{4, 0}};
    SAFEARRAY* raw = nullptr;
    EXPECT_EQ(SafeArrayCreateOverSealedMemfd(VT_I4, 1, bounds, writeOnly, &raw), E_INVALIDARG);
    EXPECT_EQ(raw, nullptr);
    close(writeOnly);
    close(fd);
}

TEST(SealedMemfdArrayTest, RefusesASealedMemfdOfHugePagesAsAnInvalidArgument)
{
    constexpr size_t kHugePage = size_t{2} << 20;
    const int fd = memfd_create("sealed-arrays-test", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_HUGETLB);
    // The size is set with ftruncate, since files of huge pages do not take write, and before the
    // seals, since F_SEAL_GROW would forbid it.
    if (fd < 0 || ftruncate(fd, kHugePage) != 0 || fcntl(fd, F_ADD_SEALS, kAllSeals) != 0) {
        if (fd >= 0)
            close(fd);
        GTEST_SKIP() << "no sealed memfd of huge pages here: " << std::strerror(errno);
    }
    // 2097152 / 4 = 524288 elements fill the file exactly, so its size cannot be the reason for
    // the refusal.
    const SAFEARRAYBOUND bounds[1] = {{kHugePage / sizeof(int32_t), 0}};
    SAFEARRAY* raw = nullptr;
    EXPECT_EQ(SafeArrayCreateOverSealedMemfd(VT_I4, 1, bounds, fd, &raw), E_INVALIDARG);
    EXPECT_EQ(raw, nullptr);
    close(fd);
}

// What a receiver of the array's descriptor would read.
std::vector<int32_t> ReadThrough(int fd, size_t count)
{
    std::vector<int32_t> values(count);
    const auto size = static_cast<ssize_t>(count * sizeof(int32_t));
    // pread neither uses nor moves the file offset, which duplicates of a descriptor share.
    EXPECT_EQ(pread(fd, values.data(), static_cast<size_t>(size), 0), size);
    EXPECT_EQ(fcntl(fd, F_GET_SEALS) & kAllSeals, kAllSeals);
    return values;
}

TEST(SealedMemfdArrayTest, AHandedOverDescriptorCarriesTheArraysLatestWrites)
{
    constexpr size_t kCount = 3 * 8192;
    const SAFEARRAYBOUND bounds[1] = {{kCount, 0}};
    const Array written(SafeArrayCreate(VT_I4, 1, bounds));
    auto* data = static_cast<int32_t*>(SafeArrayDataForWriting(written.get()));
    ASSERT_NE(data, nullptr);
    for (size_t i = 0; i < kCount; ++i)
        data[i] = static_cast<int32_t>(i);

    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(written.get(), &raw), S_OK);
    const Array copy(raw);
    const int fd = SafeArraySealedMemfd(copy.get());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadThrough(fd, kCount)[kCount - 1], static_cast<int32_t>(kCount - 1));

    // The block behind fd can no longer change, so this write has to land in other memory: the
    // next descriptor reads -7 there while fd still reads 24575.
    static_cast<int32_t*>(SafeArrayDataForWriting(copy.get()))[kCount - 1] = -7;
    const int after = SafeArraySealedMemfd(copy.get());
    ASSERT_GE(after, 0);
    EXPECT_EQ(ReadThrough(after, kCount)[kCount - 1], -7);
    EXPECT_EQ(ReadThrough(fd, kCount)[kCount - 1], static_cast<int32_t>(kCount - 1))
        << "what was handed over before cannot change";
    close(fd);
    close(after);
}

// A write that did not ask first would reach no later copy: it faults instead.
TEST(SealedMemfdArrayDeathTest, ASharedBlockIsReadOnlyUntilAskedForWriting)
{
    // In this style the child runs the test binary anew rather than going on from a fork, so it
    // builds both grids again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PixelGrid source = Filled(8192, 1, 1);
    const PixelGrid copy = source;
    // The const grid gives out a pointer without a request to write, and the cast writes through
    // it. The empty pattern matches any output, so only the death counts.
    EXPECT_DEATH(const_cast<int32_t*>(copy.UncheckedRow(0, 0))[0] = 5, "");
}

} // namespace
} // namespace varnel::test
