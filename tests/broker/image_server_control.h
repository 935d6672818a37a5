#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace varnel::test {

// What a test asks of the image server, which hosts the host's real MyImage objects, over the bus (interface org.varnel.Test.ImageServer
// at /org/varnel/test/ImageServer). Objects are numbered from 1 in the order they were
// published. What the objects go through is written to the log, one line each
// ("<n> event", "<n> destroyed"), flushed at once so a test can read it at any moment,
// even while the server is busy or after it was killed.
class ImageServerControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.varnel.Test.ImageServer")

public:
    explicit ImageServerControl(const QString& logPath);
    ~ImageServerControl() override;

    bool valid() const;

public slots:
    // A new MyImage, which registers itself, holding a 2 x 2 grid of `tag` (written
    // in-process, which logs nothing) and labelled "tag <tag>", so described as
    // "tag <tag>, 1 x 1 pixels". Returns its number.
    uint Publish(int tag);
    // An EchoObject registered under kEchoClassId; it logs each name it is asked for
    // ("0 asked <name>").
    void PublishEcho();
    // Revoke and CoDisconnectObject, as the host's Unpublish does.
    void Unpublish(uint number);
    // Every entry's description remarked, as the host's window does when it unloads.
    void Remark(const QString& remark);
    // The server lets go of its own reference.
    void Drop(uint number);
    // Logs "0 no client holds" once no other program holds any of the server's objects.
    void WatchForNoClients();
    // Each change handler first waits this long (a slow event handler).
    void SetEventDelay(int milliseconds);
    // Writes a grid of width x height values in-process, without a log line.
    void StoreGrid(uint number, uint width, uint height);
    void Quit();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace varnel::test
