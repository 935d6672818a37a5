#pragma once

#include "peer_process.h"

#include <gtest/gtest.h>

#include <memory>

namespace varnel::test {

// Two hosts on the test's bus: image servers, the older one started first.
class TwoImageServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        older_ = std::make_unique<ImageServer>();
        newer_ = std::make_unique<ImageServer>();
        ASSERT_TRUE(older_->started());
        ASSERT_TRUE(newer_->started());
    }

    std::unique_ptr<ImageServer> older_;
    std::unique_ptr<ImageServer> newer_;
};

} // namespace varnel::test
