#pragma once

#include "end-to-end/round_trip_driver.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace varnel::load {

// Far above one call's work, and far below the 30 s after which a call gives up.
inline constexpr std::chrono::seconds kOtherClientBound{5};
// Far above a whole client's run on a loaded two-core machine: a client past it hangs.
inline constexpr std::chrono::seconds kClientBound{240};

// The bus name of the process with this id; empty when it has none.
QString BusNameOf(qint64 pid);

// The real host on a virtual display, showing the sample picture after the plug-in's round
// trip, after which it paints every grid that is written.
class RepaintingHost : public testing::Test {
protected:
    void SetUp() override;
    // The program the host is started through, with its arguments (the host's own path
    // follows them); none by default.
    virtual QStringList Launcher() const { return {}; }

    // Writes a grid of the host's size holding value throughout, from this process.
    static void PutUniform(int32_t value);
    // Whether the host's picture area shows value within bound; the shot is kept as step.
    bool ShowsUniform(int32_t value, const QString& step, std::chrono::milliseconds bound);

    QTemporaryDir folder_;
    e2e::RoundTripDriver driver_{folder_.filePath(QStringLiteral("screenshots"))};
    QString picture_;
    qint64 hostPid_ = 0;
};

} // namespace varnel::load
