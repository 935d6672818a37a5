#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>

#include <optional>

namespace varnel::test {

// A host of the test's own, on a bus connection apart from the test's: it publishes a
// MyImage, names it on Lookup and resolves its names like the real host, and fails every
// Invoke in the way chosen. It runs from the test's event loop.
class StandInHost : public QDBusVirtualObject {
public:
    enum class OnInvoke {
        Refuse, // answers with the broker's type-mismatch error
        Vanish, // leaves the bus without answering, as a host that dies mid-call
        Hold,   // never answers, as a host that is busy or stopped
        Ended,  // has left the bus already, once it answered the lookup: the bus answers
    };

    // On the bus that DBUS_SESSION_BUS_ADDRESS names now.
    explicit StandInHost(OnInvoke onInvoke);
    ~StandInHost() override;

    // Owns the class's bus name and has registered the class.
    bool started() const { return started_; }

    // How many Invoke calls have reached it.
    int invokes() const { return invokes_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void LeaveTheBus();

    OnInvoke onInvoke_;
    std::optional<QDBusConnection> connection_; // the connection closes with its last holder
    bool started_ = false;
    int invokes_ = 0;
};

} // namespace varnel::test
