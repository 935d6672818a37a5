#pragma once

#include "private_session_bus.h"
#include "temporary_data_home.h"

#include <gtest/gtest.h>

#include <memory>

namespace varnel::test {

// A GoogleTest environment that gives the whole test program its own session bus and
// data folder. Register it in main() (IsolateTestProgram) before any Qt object touches the bus.
// The bus is started at registration, not in SetUp(), so that code running before the
// tests (a QCoreApplication, static objects) already sees the private address.
class IsolatedEnvironment : public ::testing::Environment {
public:
    explicit IsolatedEnvironment(BusTransport transport = BusTransport::UnixSocket);
    void TearDown() override;

    const PrivateSessionBus& bus() const { return *bus_; }
    const TemporaryDataHome& dataHome() const { return *dataHome_; }

private:
    std::unique_ptr<TemporaryDataHome> dataHome_;
    std::unique_ptr<PrivateSessionBus> bus_;
};

// Registers an IsolatedEnvironment, after InitGoogleTest, and returns it; null when the
// program only lists its tests, as test discovery does at build time, which needs no bus.
IsolatedEnvironment* IsolateTestProgram(BusTransport transport = BusTransport::UnixSocket);
// The environment IsolateTestProgram registered, or null.
IsolatedEnvironment* TestProgramEnvironment();

} // namespace varnel::test
