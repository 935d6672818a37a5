/*
 * Sets up the data folder and then the bus on construction, and releases them in the opposite
 * order in TearDown, which GoogleTest runs after the last test.
 */
#include "isolated_environment.h"

namespace varnel::test {

IsolatedEnvironment::IsolatedEnvironment(BusTransport transport)
    : dataHome_(std::make_unique<TemporaryDataHome>()), bus_(PrivateSessionBus::Start(transport))
{
}

void IsolatedEnvironment::TearDown()
{
    bus_.reset();
    dataHome_.reset();
}

IsolatedEnvironment* IsolateTestProgram(BusTransport transport)
{
    if (GTEST_FLAG_GET(list_tests))
        return nullptr;
    // GoogleTest takes ownership, so callers must not delete the pointer.
    auto* environment = new IsolatedEnvironment(transport);
    ::testing::AddGlobalTestEnvironment(environment);
    return environment;
}

} // namespace varnel::test
