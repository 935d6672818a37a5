/*
 * Makes a uniquely named folder and points XDG_DATA_HOME at it, undoing both on destruction.
 */
#include "temporary_data_home.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace varnel::test {

TemporaryDataHome::TemporaryDataHome()
{
    path_ = (std::filesystem::temp_directory_path() / "varnel-data-XXXXXX").string();
    // mkdtemp replaces the X's inside path_ itself, so path_ then holds the real name.
    if (!mkdtemp(path_.data()))
        throw std::runtime_error("cannot make a temporary data folder: " + std::string(strerror(errno)));
    if (const char* old = getenv("XDG_DATA_HOME"))
        previous_ = old;
    setenv("XDG_DATA_HOME", path_.c_str(), 1);
}

TemporaryDataHome::~TemporaryDataHome()
{
    if (previous_)
        setenv("XDG_DATA_HOME", previous_->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    // With an error_code, a failed removal cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace varnel::test
