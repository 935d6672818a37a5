#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

class QDir;

namespace varnel::bench {

// A real host on one bus, on the offscreen platform, and clients run to their end on the
// same bus. The host ends with it.
// The pictures the clients' benchmarks use, in a folder of their own: one that a host opens
// (its grid is the host's 619 x 450 area) and a 2 x 1 one that a client puts.
struct BenchPictures {
    BenchPictures();
    QTemporaryDir folder;
    QString opened;
    QString small;
};

class HostOnBus {
public:
    // Starts programs/Varnel on picture, on the bus at busAddress.
    HostOnBus(const std::string& busAddress, const QString& programs, const QString& picture);
    ~HostOnBus();
    // programs/Varnel on a small picture of its own, once programs/varnel-image finds it.
    static std::unique_ptr<HostOnBus> ServingSmallPicture(const std::string& busAddress, const QDir& programs);

    // Waits (bounded) until client, asked for info, finds the host's picture; throws
    // std::runtime_error when it does not.
    void WaitUntilServing(const QString& client);
    // Runs program to its end, on the host's bus or the one at busAddress; whether it
    // succeeded.
    bool Run(const QString& program, const QStringList& arguments, const std::string& busAddress = {});

private:
    QProcessEnvironment environment_;
    QProcess host_;
};

} // namespace varnel::bench
