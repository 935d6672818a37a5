#pragma once

#include "end-to-end/desktop.h"

#include <QString>

#include <memory>

namespace varnel::bench {

// What differs between Varnel's two programs and the plain-Qt baseline: how each is
// started and how a client writes the host's picture back to what it first showed. The
// windows' titles and layouts are the same.
class ProgramPair {
public:
    virtual ~ProgramPair() = default;

    virtual const char* side() const = 0;
    virtual e2e::Desktop& desktop() = 0;
    // Starts a program alone, for the time to its first frame.
    virtual QProcess& StartHostAlone() = 0;
    virtual QProcess& StartPluginAlone() = 0;
    // Starts the host with picture (a BMP file) named on its command line and keeps the grid
    // it shows; false when it failed.
    virtual bool StartHostWithPicture(const QString& picture) = 0;
    // Writes the kept grid to the host, as a client would.
    virtual bool RestoreHostPicture() = 0;
};

// screenshotFolder holds what the setup's waits leave behind.
std::unique_ptr<ProgramPair> VarnelPrograms(const QString& screenshotFolder);
std::unique_ptr<ProgramPair> BaselinePrograms(const QString& screenshotFolder, const QString& binFolder);

} // namespace varnel::bench
