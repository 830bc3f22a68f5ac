#pragma once
// Figures the benchmark programs print.

#include <algorithm>
#include <vector>

namespace BenchStats {

// The middle value of the runs (the upper one of an even count); 0 without runs.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace BenchStats
