#pragma once

#include <optional>
#include <string>

namespace varnel::test {

// Points XDG_DATA_HOME at a fresh, empty folder for as long as it lives, so tests never
// read or write the user's class registry. The previous value comes back afterwards.
class TemporaryDataHome {
public:
    // Throws std::runtime_error when no folder can be made.
    TemporaryDataHome();
    ~TemporaryDataHome();

    TemporaryDataHome(const TemporaryDataHome&) = delete;
    TemporaryDataHome& operator=(const TemporaryDataHome&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::optional<std::string> previous_;
};

} // namespace varnel::test
