#include "verified_descriptors.h"

#include "renewal_policy.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace varnel::remoting {
namespace {

struct Checks {
    std::mutex mutex;
    QHash<QString, std::shared_future<bool>> byConnection; // by connection name
};

Checks& Recorded()
{
    static Checks checks;
    return checks;
}

} // namespace

void RecordDescriptorCheck(const QDBusConnection& connection, std::shared_future<bool> check)
{
    std::lock_guard lock(Recorded().mutex);
    Recorded().byConnection.insert(connection.name(), std::move(check));
}

bool PassesDescriptors(const QDBusConnection& connection)
{
    if (!(connection.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return false;
    std::shared_future<bool> check;
    {
        std::lock_guard lock(Recorded().mutex);
        check = Recorded().byConnection.value(connection.name());
    }
    // The probe answers within its own deadline after Hello, long before a call needs it.
    return check.valid() && check.wait_for(CurrentRenewalPolicy().answerDeadline) == std::future_status::ready &&
           check.get();
}

} // namespace varnel::remoting
