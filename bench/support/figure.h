#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace varnel::bench {

// The median, fastest and slowest of a number of timed runs, in milliseconds.
struct Timing {
    double median;
    double min;
    double max;
};

// How long one run of step takes.
inline double MsOf(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median, fastest and slowest of timed runs (at least one).
inline Timing Summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// Times step runs times after one untimed warm-up.
inline Timing Time(const std::function<void()>& step, int runs)
{
    step();
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run)
        ms.push_back(MsOf(step));
    return Summarise(std::move(ms));
}

// One line per figure, whitespace-separated: name, median, min and max in ms, then the
// baseline measured in the same run, by name and median in ms.
inline void PrintFigure(const char* name, Timing figure, const char* baselineName, double baselineMedian)
{
    std::printf("%s %.3f %.3f %.3f %s %.3f\n", name, figure.median, figure.min, figure.max, baselineName,
                baselineMedian);
    std::fflush(stdout);
}

// One line per figure, tab-separated, the figure named in full: name, median, min and max,
// then the baseline's median from the same run; all in ms unless a unit follows them.
inline void PrintNamedFigure(const std::string& figure, Timing timing, double baselineMedian,
                             const char* unit = nullptr)
{
    std::printf("%s\t%.4f\t%.4f\t%.4f\t%.4f%s%s\n", figure.c_str(), timing.median, timing.min, timing.max,
                baselineMedian, unit ? "\t" : "", unit ? unit : "");
    std::fflush(stdout);
}

} // namespace varnel::bench
