#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace varnel::bench {

// One measured figure per line, tab-separated, for scripts/bench.sh to pair and tabulate:
// figure, unit, side (varnel or baseline), value.
inline void PrintSample(const char* figure, const char* unit, const char* side, double value)
{
    std::printf("%s\t%s\t%s\t%.4f\n", figure, unit, side, value);
    std::fflush(stdout);
}

// The median of runs timings of step, in milliseconds, after one untimed warm-up.
inline double MedianMs(const std::function<void()>& step, int runs = 21)
{
    step();
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

} // namespace varnel::bench
