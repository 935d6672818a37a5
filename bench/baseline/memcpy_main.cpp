// The floor of any transfer: one memcpy of the same bytes between two buffers that are
// already mapped. bench_memcpy BYTES... prints "BYTES<TAB>milliseconds" per size, each the
// median of 21 copies.
#include "sample_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BYTES...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const size_t bytes = std::strtoull(argv[i], nullptr, 10);
        std::vector<char> from(bytes, 1), to(bytes, 2);
        const double ms = varnel::bench::MedianMs([&] {
            std::memcpy(to.data(), from.data(), bytes);
            // Keeps the copy from being dropped as unused.
            asm volatile("" : : "r"(to.data()) : "memory");
        });
        std::printf("%zu\t%.5f\n", bytes, ms);
    }
    return 0;
}
