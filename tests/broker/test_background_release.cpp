/*
 * Checks that BackgroundRelease unmaps the blocks handed to it, by searching the process's own
 * memory map for the name of the memfd behind them. NamedBlocks only maps and searches; the
 * unmapping is left to the class under test.
 */
#include "broker/sealed_memory/background_release.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace varnel::test {
namespace {

// Blocks of one memfd of its own, so that the process's map lists them by name however the
// addresses are used again once unmapped.
class NamedBlocks {
public:
    NamedBlocks()
        : fd_(memfd_create(kName, MFD_CLOEXEC))
    {
    }
    ~NamedBlocks() { close(fd_); }

    void* Map(size_t size)
    {
        // If memfd_create failed, fd_ is -1 and this call fails too, so the error shows up as a
        // null block.
        if (ftruncate(fd_, static_cast<off_t>(size)) != 0)
            return nullptr;
        void* block = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
        return block == MAP_FAILED ? nullptr : block;
    }

    bool AnyMapped() const
    {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find(kName) != std::string::npos)
                return true;
        return false;
    }

private:
    static constexpr const char* kName = "background-release-test";
    int fd_;
};

TEST(BackgroundReleaseTest, EveryBlockIsUnmappedOnceItIsDestroyed)
{
    constexpr size_t kSize = 1 << 20;
    NamedBlocks blocks;
    {
        // The inner scope destroys the unmapper before the map is searched, as blocks may still be
        // pending until then.
        BackgroundRelease unmapper;
        for (int i = 0; i < 8; ++i) {
            void* block = blocks.Map(kSize);
            ASSERT_NE(block, nullptr);
            unmapper.Unmap(block, kSize);
        }
    }
    EXPECT_FALSE(blocks.AnyMapped());
}

TEST(BackgroundReleaseTest, ABlockPastTheBoundIsUnmappedBeforeUnmapReturns)
{
    constexpr size_t kSize = BackgroundRelease::kMaxPendingBytes + 4096;
    BackgroundRelease unmapper;
    NamedBlocks blocks;
    void* block = blocks.Map(kSize);
    ASSERT_NE(block, nullptr);
    // Shows that the search does find a mapped block, so that the same search coming up empty
    // after Unmap means something. The unmapper is still alive then, so its destructor cannot be
    // what removed the block.
    ASSERT_TRUE(blocks.AnyMapped());
    unmapper.Unmap(block, kSize);
    EXPECT_FALSE(blocks.AnyMapped());
}

} // namespace
} // namespace varnel::test
