// The real host, repainting every grid it is sent, beside a client that streams inline
// writes of its grid: one that keeps a few in flight, and one that pipelines them without
// limit. Another client's rounds (look up, read, write) are answered all the while, and
// never refused: neither by the host nor by the bus daemon, whose queue towards the host
// the streamer would otherwise fill.
#include "client_process.h"
#include "repainting_host.h"

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/get_object.h"
#include "runtime/runtime_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace varnel::load {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr int kRounds = 20;

// One round of another client: it looks the object up, reads its grid and writes it back.
// A refusal, by the host or the bus daemon, throws.
milliseconds Round(int32_t value)
{
    const auto start = steady_clock::now();
    const ComPtr<IDispatch> image = GetObject(u"Varnel.MyImage");
    GetProperty(*image, u"ImageData");
    PixelGrid grid = PixelGrid::Allocate(618, 449);
    grid.Set(0, 0, value);
    PutProperty(*image, u"ImageData", grid.ToVariant());
    return duration_cast<milliseconds>(steady_clock::now() - start);
}

// The slowest of kRounds rounds, each answered; the failure names the refusal.
milliseconds SlowestRound()
{
    milliseconds slowest{0};
    for (int round = 0; round < kRounds; ++round) {
        try {
            slowest = std::max(slowest, Round(round));
        } catch (const RuntimeError& error) {
            ADD_FAILURE() << "round " << round << ": " << error.what();
            break;
        }
    }
    return slowest;
}

struct Streamer {
    const char* name;
    StreamedWrites writes;
    // Whether it stays within its bounds, so that none of its writes may be refused.
    bool withinBounds;
};

// Grids of 1348 x 3000 (16 MiB) and 1348 x 6223 (32 MiB, the inline limit): four waiting of
// the first stay within what one client may have waiting, four of the second do not, and forty
// of the second fill 1.3 GB.
const Streamer kStreamers[] = {
    {"FourWritesOf16MiBInFlight", {.id = 0x3355AA, .inFlight = 4, .count = 2000, .width = 1348, .height = 3000}, true},
    {"FourWritesOfTheHostsGridInFlight", {.id = 0x3355AA, .inFlight = 4, .count = 20000}, true},
    {"FourWritesOf32MiBInFlight", {.id = 0x3355AA, .inFlight = 4, .count = 2000, .width = 1348, .height = 6223}, false},
    {"FortyWritesOf32MiBPipelined", {.id = 0x3355AA, .inFlight = 40, .count = 40, .width = 1348, .height = 6223}, false},
};

class InlineStreams : public RepaintingHost, public testing::WithParamInterface<Streamer> {};

TEST_P(InlineStreams, AnotherClientsRoundsAreAnsweredAndNotRefused)
{
    ClientProcess streamer(GetParam().writes);
    ASSERT_TRUE(streamer.WaitForLine(QStringLiteral("streaming"), kClientBound)) << streamer.Output().toStdString();

    // Each round is answered within the call's own bound, or fails. Behind a streamer that
    // keeps a few in flight it waits for those few at most; behind one that pipelines without
    // limit, for whatever the daemon queued before it, which only the recorded figure shows.
    const milliseconds slowest = SlowestRound();
    if (GetParam().withinBounds)
        EXPECT_LT(slowest, kOtherClientBound);
    RecordProperty("slowest_round_ms", std::to_string(slowest.count()));
    streamer.Send("stop");
    ASSERT_TRUE(streamer.WaitForSuccess(kClientBound)) << streamer.Output().toStdString();
    if (GetParam().withinBounds)
        EXPECT_FALSE(streamer.Output().contains(QStringLiteral("refused"))) << streamer.Output().toStdString();
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Streamers, InlineStreams, testing::ValuesIn(kStreamers),
                         [](const testing::TestParamInfo<Streamer>& info) { return std::string(info.param.name); });

} // namespace
} // namespace varnel::load
