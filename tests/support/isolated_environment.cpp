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

} // namespace varnel::test
