/*
 * Puts two sets of programs behind one interface, so that a caller can start, feed and reset
 * either in the same way. One side reaches its host's picture through a remote object's imagedata
 * property, the other through a unix socket. In both, StartHostWithPicture keeps the grid that
 * RestoreHostPicture later writes back, so it must have returned true first.
 */
#include "program_pair.h"

#include "grid_link.h"

#include "end-to-end/round_trip_driver.h"

#include "broker/late_bound.h"
#include "remoting/get_object.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace varnel::bench {
namespace {

class VarnelPair : public ProgramPair {
public:
    explicit VarnelPair(const QString& folder) : driver_(folder) {}

    const char* side() const override { return "varnel"; }
    e2e::Desktop& desktop() override { return driver_.desktop(); }
    // Goes straight to the desktop, without the driver's wait for a picture, so the caller can
    // time the start itself.
    QProcess& StartHostAlone() override { return desktop().Start(e2e::HostProgram()); }
    QProcess& StartPluginAlone() override
    {
        return desktop().Start(e2e::PluginProgram(), {}, QFileInfo(e2e::PluginProgram()).absolutePath());
    }
    bool StartHostWithPicture(const QString& picture) override
    {
        // The grid is fetched only after the host shows the picture, so what is kept is that
        // picture's grid.
        if (!driver_.StartHost(e2e::HostProgram(), {picture}) || !driver_.WaitForHostToShow(picture)) {
            std::fprintf(stderr, "Varnel did not open the picture: %s\n", qPrintable(driver_.error()));
            return false;
        }
        // The remote calls report failure by throwing; here that becomes a message and false, as
        // the interface promises.
        try {
            image_ = GetObject(u"Varnel.MyImage");
            picture_ = GetProperty(*image_, u"imagedata");
            return true;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Varnel's picture could not be read: %s\n", error.what());
            return false;
        }
    }
    bool RestoreHostPicture() override
    {
        try {
            // image_ is dereferenced unchecked and is null until StartHostWithPicture has fetched
            // it. picture_ is left as it was read, so the same grid can be put back after every
            // run.
            PutProperty(*image_, u"imagedata", picture_);
            return true;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Varnel's picture could not be written: %s\n", error.what());
            return false;
        }
    }

private:
    e2e::RoundTripDriver driver_;
    ComPtr<IDispatch> image_;
    Variant picture_;
};

class BaselinePair : public ProgramPair {
public:
    BaselinePair(const QString& folder, const QString& binFolder)
        : desktop_(folder), bin_(binFolder), socket_(QDir(folder).filePath(QStringLiteral("baseline.socket")))
    {
    }

    const char* side() const override { return "baseline"; }
    e2e::Desktop& desktop() override { return desktop_; }
    // Host, plug-in and this process's own grid transfers all meet at the one socket path, which
    // lies in the screenshot folder.
    QProcess& StartHostAlone() override { return desktop_.Start(bin_.filePath(QStringLiteral("baseline_host")), {socket_}); }
    QProcess& StartPluginAlone() override
    {
        return desktop_.Start(bin_.filePath(QStringLiteral("baseline_plugin")), {socket_});
    }
    bool StartHostWithPicture(const QString& picture) override
    {
        desktop_.Start(bin_.filePath(QStringLiteral("baseline_host")), {socket_, picture});
        // Waiting for the window first means the grid is asked for only once the host is up.
        if (!desktop_.WaitForWindow(QStringLiteral("Varnel")) || !ReadGridFrom(socket_, picture_)) {
            std::fprintf(stderr, "the baseline host did not start\n");
            return false;
        }
        return true;
    }
    bool RestoreHostPicture() override { return WriteGridTo(socket_, picture_); }

private:
    e2e::Desktop desktop_;
    QDir bin_;
    QString socket_;
    Grid picture_;
};

} // namespace

std::unique_ptr<ProgramPair> VarnelPrograms(const QString& screenshotFolder)
{
    return std::make_unique<VarnelPair>(screenshotFolder);
}

std::unique_ptr<ProgramPair> BaselinePrograms(const QString& screenshotFolder, const QString& binFolder)
{
    return std::make_unique<BaselinePair>(screenshotFolder, binFolder);
}

} // namespace varnel::bench
