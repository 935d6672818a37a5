#pragma once

#include "support/plain_bus_server.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DBusConnection;

namespace varnel::bench {

// The floor of an inline get and put: a plain libdbus client and a plain libdbus server of
// the benchmark's own, on the same bus, moving a grid's data block as the broker's Invoke
// carries it, (qa(iu)ay) in a variant, through the same daemon. The server answers a get
// (flags 2) with a reply it builds from the block, as any server copies its value into its
// reply, and any other Invoke with VT_EMPTY, (q) 0; the client sends each put built anew
// from the block. Each side reads what it receives in place and checks its length.
class PlainGridPair {
public:
    // Throws std::runtime_error when the bus at address cannot be reached.
    PlainGridPair(const std::string& address, uint32_t width, uint32_t height);
    ~PlainGridPair();
    PlainGridPair(const PlainGridPair&) = delete;
    PlainGridPair& operator=(const PlainGridPair&) = delete;

    // One blocking call each; both throw std::runtime_error when the bytes did not all arrive.
    void Get();
    void Put();

private:
    uint32_t width_;
    uint32_t height_;
    std::vector<unsigned char> block_;
    std::shared_ptr<std::atomic<uint64_t>> received_ = std::make_shared<std::atomic<uint64_t>>(0);
    std::unique_ptr<PlainBusServer> server_;
    DBusConnection* client_ = nullptr;
};

} // namespace varnel::bench
