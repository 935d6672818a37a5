#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace varnel::fuzz {

// Reads choices from a fuzzer's bytes, front to back. Once the bytes run out every read
// gives zero, so any input, however short, describes one complete call.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <typename T>
    T Next()
    {
        static_assert(std::is_integral_v<T> || std::is_floating_point_v<T>);
        T value{};
        const size_t n = std::min(sizeof value, size_ - position_);
        std::memcpy(&value, data_ + position_, n);
        position_ += n;
        return value;
    }

    bool NextBool() { return Next<uint8_t>() & 1; }

    // A number in [0, limit).
    uint32_t Below(uint32_t limit) { return limit == 0 ? 0 : Next<uint32_t>() % limit; }

    // Up to maxLength raw bytes, the length read first.
    std::string NextBytes(size_t maxLength)
    {
        const size_t wanted = Below(static_cast<uint32_t>(maxLength) + 1); // read before what is left is known
        const size_t length = std::min(wanted, size_ - position_);
        std::string bytes(reinterpret_cast<const char*>(data_ + position_), length);
        position_ += length;
        return bytes;
    }

    template <typename T, size_t N>
    const T& PickOne(const T (&choices)[N])
    {
        return choices[Below(N)];
    }

    // Whatever is left, consumed.
    std::string Rest()
    {
        std::string bytes(reinterpret_cast<const char*>(data_ + position_), size_ - position_);
        position_ = size_;
        return bytes;
    }

    bool Exhausted() const { return position_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

} // namespace varnel::fuzz
