#pragma once

#include <algorithm>
#include <vector>

// The middle value of a bench's rounds: one slow round of a shared machine does not move it.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
