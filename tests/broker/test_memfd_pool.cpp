/*
 * Tests a pool that keeps memfds ready with their pages already allocated. A size earns this by
 * use: a memfd is taken, written, sealed, reported with Used and closed, and taking that size
 * again makes the pool prepare more. The constructor takes the idle time after which everything is
 * dropped, the bound on held bytes, and the time after which the process counts as settled.
 * Preparation goes on in the background, so the tests poll HeldBytes with a deadline.
 */
#include "broker/sealed_memory/memfd_pool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMiB = size_t{1} << 20;
constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// Whether done() came true within 10 s.
bool Within10s(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return done();
}

size_t AllocatedBytes(int fd)
{
    // st_blocks counts units of 512 bytes whatever the file system's block size. A memfd that has
    // a length but no written pages gives 0, which tells a new one from a prepared one.
    struct stat status {};
    return fstat(fd, &status) == 0 ? static_cast<size_t>(status.st_blocks) * 512 : 0;
}

// A taken memfd used as a sender uses it: written to and sealed.
void SealAndClose(MemfdPool& pool, int fd, size_t size)
{
    const char last = 'x';
    // The write must come before the seals, as F_SEAL_WRITE forbids it afterwards. Adding that
    // seal also fails while a writable shared mapping exists, so a prepared memfd must be handed
    // out without one.
    EXPECT_EQ(pwrite(fd, &last, 1, static_cast<off_t>(size - 1)), 1);
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, kAllSeals), 0);
    pool.Used(size);
    close(fd);
}

TEST(MemfdPoolTest, PreparesOnlyForASizeWhoseLastMemfdWasSealed)
{
    MemfdPool pool(10s, 64 * kMiB, 10ms);
    const int first = pool.Take(kMiB);
    ASSERT_GE(first, 0);
    EXPECT_EQ(AllocatedBytes(first), 0u) << "a new memfd has its pages allocated as it is written";
    EXPECT_EQ(pool.WantedBytes(), 0u) << "one taken and not yet sealed";
    SealAndClose(pool, first, kMiB);
    EXPECT_EQ(pool.WantedBytes(), 0u) << "nothing prepared after the last seal of a process";

    // This is the second take of a size that has been sealed once, so the pool now expects more of
    // them and wants its full number.
    SealAndClose(pool, pool.Take(kMiB), kMiB);
    EXPECT_EQ(pool.WantedBytes(), MemfdPool::kPerSize * kMiB);
    ASSERT_TRUE(Within10s([&] { return pool.HeldBytes() == MemfdPool::kPerSize * kMiB; }));
    const int prepared = pool.Take(kMiB);
    struct stat status {};
    ASSERT_EQ(fstat(prepared, &status), 0);
    EXPECT_EQ(static_cast<size_t>(status.st_size), kMiB);
    EXPECT_GE(AllocatedBytes(prepared), kMiB);
    EXPECT_EQ(pool.HeldBytes(), (MemfdPool::kPerSize - 1) * kMiB);
    SealAndClose(pool, prepared, kMiB);
}

TEST(MemfdPoolTest, PreparesAtOnceOnlyForASizeWithNoneReady)
{
    MemfdPool pool(1h, 64 * kMiB, 1h); // the process never settles
    // The first round only shows that the size is used; it is the take in the second round that
    // sets off preparation.
    for (int i = 0; i < 2; ++i)
        SealAndClose(pool, pool.Take(kMiB), kMiB);
    ASSERT_TRUE(Within10s([&] { return pool.HeldBytes() == kMiB; })) << "none was ready";
    // Nothing signals that a second memfd is not coming, so the test gives it 100 ms to appear by
    // mistake.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pool.HeldBytes(), kMiB) << "a second one waits until the process settles";

    const int prepared = pool.Take(kMiB);
    EXPECT_GE(AllocatedBytes(prepared), kMiB);
    EXPECT_TRUE(Within10s([&] { return pool.HeldBytes() == kMiB; })) << "none was ready again";
    SealAndClose(pool, prepared, kMiB);
}

struct Bound {
    size_t size, maxBytes, held;
};

class MemfdPoolBound : public testing::TestWithParam<Bound> {};

TEST_P(MemfdPoolBound, HoldsNoMoreThanItsBoundAndNothingOnceIdle)
{
    const auto [size, maxBytes, held] = GetParam();
    MemfdPool pool(200ms, maxBytes, 10ms);
    for (int i = 0; i < 2; ++i)
        SealAndClose(pool, pool.Take(size), size);
    // A memfd of another size, taken and never sealed, wants nothing.
    close(pool.Take(size + 4096));
    ASSERT_TRUE(Within10s([&] { return pool.HeldBytes() == held; })) << pool.HeldBytes() << " held";
    EXPECT_LE(pool.HeldBytes(), maxBytes);
    // After 200 ms without use the pool must let go of both its memfds and its wish for more, or
    // it would fill up again.
    EXPECT_TRUE(Within10s([&] { return pool.HeldBytes() == 0 && pool.WantedBytes() == 0; }))
        << "still held after idling: " << pool.HeldBytes();
}

// The first row has room for the full number. In the second, one memfd of 1 MiB fits in 1.5 MiB
// and two do not. In the third, a single one of 2 MiB exceeds the bound of 1 MiB, so nothing is
// held.
INSTANTIATE_TEST_SUITE_P(Sizes, MemfdPoolBound,
                         testing::Values(Bound{kMiB, 64 * kMiB, MemfdPool::kPerSize * kMiB},
                                         Bound{kMiB, kMiB + kMiB / 2, kMiB}, Bound{2 * kMiB, kMiB, 0}),
                         [](const testing::TestParamInfo<Bound>& info) {
                             // Both numbers are needed, since test names must be unique and two
                             // rows share a size.
                             return std::to_string(info.param.size) + "Within" + std::to_string(info.param.maxBytes);
                         });

} // namespace
} // namespace varnel::test
