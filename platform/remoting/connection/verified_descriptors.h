#pragma once

#include <QDBusConnection>

#include <future>

namespace varnel::remoting {

// Whether each of this process's connections passes descriptors, as verified rather than as
// agreed: QtDBus reports what libdbus agreed with the daemon, which a forwarded socket
// breaks (descriptor_check.h).

// Records the answer of the probe that checked the link connection was then made on.
void RecordDescriptorCheck(const QDBusConnection& connection, std::shared_future<bool> check);

// Whether calls on connection may carry descriptors and ask for results in them: QtDBus
// agreed to pass them and the recorded check found that they cross. Waits for the check,
// bounded, only here, before the first call whose form depends on it; false for a
// connection that no check was recorded for.
bool PassesDescriptors(const QDBusConnection& connection);

} // namespace varnel::remoting
