/*
 * Gives a test program its data folder and session bus, and remembers the environment that was
 * registered so that later callers can find it.
 */
#include "isolated_environment.h"

namespace varnel::test {
namespace {

IsolatedEnvironment* registered = nullptr;

} // namespace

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
    // GoogleTest takes ownership of the environment and deletes it; registered only borrows it.
    registered = new IsolatedEnvironment(transport);
    ::testing::AddGlobalTestEnvironment(registered);
    return registered;
}

IsolatedEnvironment* TestProgramEnvironment()
{
    return registered;
}

} // namespace varnel::test
