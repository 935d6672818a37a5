#pragma once

#include "broker/peer_process.h"

#include <varnel/grid.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace varnel::test {

inline constexpr int kWidth = 619; // the host's grid for its picture area of 618 x 449
inline constexpr int kHeight = 450;
inline constexpr int32_t kFill = 7;

// The test's host (change_host_main.cpp), its grid kWidth x kHeight cells of kFill; gone
// with the test.
class ChangeHost {
public:
    // takesChanges false: it answers PutChanges as a host older than change-puts.
    explicit ChangeHost(bool takesChanges = true);
    bool started() const { return process_.started(); }
    // The line it says for the next put ("whole put", "changes stored", "changes refused",
    // "changes unknown"); "" when none comes in time.
    std::string NextPut();

private:
    PeerProcess process_;
};

// A test with a ChangeHost that takes change-puts.
class WithChangeHost : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host_.started()); }

    ChangeHost host_;
};

// Both grids of the same size and cells.
bool SameCells(const Grid& a, const Grid& b);

} // namespace varnel::test
