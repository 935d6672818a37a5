#pragma once

#include <QProcess>
#include <QString>

namespace varnel::e2e {

// An Xvfb server of the test's own, on a display number the server picks itself
// (-displayfd), so parallel tests never share a screen. Screenshots read the screen, so
// the default size keeps the host, centred, clear of the plug-in that the bare server
// places at the top-left corner.
class VirtualDisplay {
public:
    VirtualDisplay(int width = 2200, int height = 1400);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const QString& name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

} // namespace varnel::e2e
