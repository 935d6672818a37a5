#pragma once

#include <cstdio>

namespace varnel::bench {

// One measured figure per line, tab-separated, for scripts/bench_table.awk to pair and
// tabulate: figure, unit, side (varnel or baseline), value.
inline void PrintSample(const char* figure, const char* unit, const char* side, double value)
{
    std::printf("%s\t%s\t%s\t%.4f\n", figure, unit, side, value);
    std::fflush(stdout);
}

} // namespace varnel::bench
