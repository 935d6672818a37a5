/*
 * Picks the TCP ports out of a D-Bus address, tells whether a socket is a stream bound for one of
 * them, and turns Nagle's algorithm off on a socket. Parsing works on views into the caller's
 * text, split first at semicolons, then at commas.
 */
#include "tcp_options.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace varnel::remoting {
namespace {

// Calls part on each piece of text between separators.
template <typename Part>
void EachPart(std::string_view text, char separator, Part part)
{
    // start may equal the size, so "a;" gives "a" and then an empty part, and an empty text gives
    // one empty part.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(separator, start), text.size());
        part(text.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<uint16_t> PortOf(std::string_view parameters)
{
    std::optional<uint16_t> port;
    EachPart(parameters, ',', [&](std::string_view pair) {
        uint16_t value = 0;
        const std::string_view key = "port=";
        if (!pair.starts_with(key))
            return;
        const auto [end, error] = std::from_chars(pair.data() + key.size(), pair.data() + pair.size(), value);
        // The whole value must be a number that fits 16 bits: "port=4711" gives 4711, while
        // "port=65536" and "port=47x" are passed over. Of several valid ports the last one wins.
        if (error == std::errc() && end == pair.data() + pair.size())
            port = value;
    });
    return port;
}

std::optional<uint16_t> DestinationPort(const sockaddr* destination, socklen_t length)
{
    // The length is checked before the port is read, so an address too short for its family counts
    // as having none.
    if (destination->sa_family == AF_INET && length >= sizeof(sockaddr_in))
        return ntohs(reinterpret_cast<const sockaddr_in*>(destination)->sin_port);
    if (destination->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6))
        return ntohs(reinterpret_cast<const sockaddr_in6*>(destination)->sin6_port);
    return std::nullopt;
}

} // namespace

bool SendSmallWritesAtOnce(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6)
        return false;
    const int on = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

std::vector<uint16_t> TcpPortsOf(std::string_view address)
{
    std::vector<uint16_t> ports;
    EachPart(address, ';', [&](std::string_view transport) {
        const size_t colon = transport.find(':');
        const std::string_view kind = transport.substr(0, colon);
        // Without a colon, colon + 1 would wrap to 0 and the whole part would be read as
        // parameters.
        if (colon == std::string_view::npos || (kind != "tcp" && kind != "nonce-tcp"))
            return;
        if (const std::optional<uint16_t> port = PortOf(transport.substr(colon + 1)))
            ports.push_back(*port);
    });
    return ports;
}

bool IsStreamTo(int fd, const sockaddr* destination, socklen_t length, const std::vector<uint16_t>& ports)
{
    const std::optional<uint16_t> port = destination ? DestinationPort(destination, length) : std::nullopt;
    // Compared first, so that a connect to any other port costs no further system call.
    if (!port || std::find(ports.begin(), ports.end(), *port) == ports.end())
        return false;
    int type = 0;
    socklen_t typeLength = sizeof type;
    // A datagram socket can be connected to the same port number; its type rules it out.
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM;
}

} // namespace varnel::remoting
