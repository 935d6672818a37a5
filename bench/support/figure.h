#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace varnel::bench {

// The median, fastest and slowest of a number of timed runs, in milliseconds.
struct Timing {
    double median;
    double min;
    double max;
};

// Times step runs times after one untimed warm-up.
inline Timing Time(const std::function<void()>& step, int runs)
{
    step();
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// One line per figure, whitespace-separated: name, median, min and max in ms, then the
// baseline measured in the same run, by name and median in ms.
inline void PrintFigure(const char* name, Timing figure, const char* baselineName, double baselineMedian)
{
    std::printf("%s %.3f %.3f %.3f %s %.3f\n", name, figure.median, figure.min, figure.max, baselineName,
                baselineMedian);
    std::fflush(stdout);
}

} // namespace varnel::bench
