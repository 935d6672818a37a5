/*
 * Checks the spare memfd kept ready ahead of a send: which sizes it may serve and what state it is
 * in when handed over. Prepare leaves the work to a background thread, so the tests poll Take
 * until a descriptor comes. That file must have the size asked for and pages already allocated,
 * and must still accept a write and then the seals.
 */
#include "broker/sealed_memory/spare_memfd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMiB = size_t{1} << 20;
constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

struct Fit {
    size_t spare, wanted;
    bool fits;
};

TEST(SpareMemfdTest, ServesOnlySendsWithinAFactorOfTwo)
{
    // Halving drops the remainder here: 2 MiB + 1 halves to 1 MiB and still fits, 2 MiB + 2 does
    // not.
    const Fit rows[] = {
        {kMiB, kMiB, true},          {kMiB, kMiB / 2, true},         {kMiB, kMiB / 2 - 1, false},
        {kMiB, 2 * kMiB + 1, true},  {kMiB, 2 * kMiB + 2, false},    {64 * kMiB, kMiB, false},
    };
    for (const Fit& row : rows)
        EXPECT_EQ(SpareFits(row.spare, row.wanted), row.fits) << row.spare << " for " << row.wanted;
}

// The spare, once the background thread has it ready; -1 if it never comes.
int TakeWhenReady(SpareMemfd& spare, size_t size)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int fd = -1;
    while ((fd = spare.Take(size)) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return fd;
}

struct Resize {
    size_t prepared, taken;
};

class SpareMemfdResize : public testing::TestWithParam<Resize> {};

TEST_P(SpareMemfdResize, HandsOutOneWritableFileOfTheSizeAskedWithItsPagesAllocated)
{
    const auto [prepared, taken] = GetParam();
    SpareMemfd spare(10s);
    spare.Prepare(prepared);
    const int fd = TakeWhenReady(spare, taken);
    ASSERT_GE(fd, 0) << "no spare within 10 s";
    EXPECT_LT(spare.Take(taken), 0) << "a spare is handed out once";

    struct stat status {};
    ASSERT_EQ(fstat(fd, &status), 0);
    EXPECT_EQ(static_cast<size_t>(status.st_size), taken);
    // st_blocks counts units of 512 bytes. A spare grown from 1 MiB to 2 MiB need only have its
    // first 1 MiB allocated, hence the smaller of the two sizes.
    EXPECT_GE(static_cast<size_t>(status.st_blocks) * 512, std::min(prepared, taken));
    const char last = 'x';
    EXPECT_EQ(pwrite(fd, &last, 1, static_cast<off_t>(taken - 1)), 1);
    // The kernel refuses F_SEAL_WRITE while a writable shared mapping exists, so success also
    // shows that none is left.
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, kAllSeals), 0);
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SpareMemfdResize,
                         testing::Values(Resize{kMiB, kMiB}, Resize{kMiB, kMiB / 2 + 4096}, Resize{kMiB, 2 * kMiB}),
                         [](const testing::TestParamInfo<Resize>& info) {
                             return std::to_string(info.param.prepared) + "To" + std::to_string(info.param.taken);
                         });

} // namespace
} // namespace varnel::test
