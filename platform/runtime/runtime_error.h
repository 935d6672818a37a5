#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace varnel {

// The run-time error of this platform: a number (an HRESULT or one of the classic
// run-time error numbers below) and a description a person can read. Handlers let it
// propagate; the window toolkit's event guard reports it and the program keeps running.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int32_t number, const std::string& description)
        : std::runtime_error(description), number_(number) {}

    int32_t number() const { return number_; }

private:
    int32_t number_;
};

// Classic run-time error numbers for failures that are not broker results.
namespace errors {
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t OutOfMemory = 7;
inline constexpr int32_t SubscriptOutOfRange = 9;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t FileNotFound = 53;
inline constexpr int32_t PermissionDenied = 70;
inline constexpr int32_t PathFileAccessError = 75;
inline constexpr int32_t InvalidPropertyValue = 380;
inline constexpr int32_t InvalidPicture = 481;
} // namespace errors

} // namespace varnel
