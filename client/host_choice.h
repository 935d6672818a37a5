#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnel::client {

// Which of the running hosts a command addresses. Without a pid: the newest picture of
// any host, as the plug-in finds it. With one: that host's newest picture, or its picture
// at objectPath (paths repeat between hosts, so a path alone names none).
struct HostChoice {
    std::optional<uint32_t> processId;
    std::optional<std::string> objectPath;
};

} // namespace varnel::client
