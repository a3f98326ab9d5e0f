#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The middle value of a bench's rounds: one slow round of a shared machine does not move it.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median with a 95 % interval that assumes nothing about how the rounds spread: the order
// statistics on either side of the middle (normal approximation of the binomial). Two runs whose
// intervals are narrow agree.
struct MedianInterval {
    double low;
    double median;
    double high;
};

inline MedianInterval median_interval(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    const double reach = 1.96 * std::sqrt(n) / 2;
    const auto low = static_cast<std::size_t>(std::max(0.0, std::floor(n / 2 - reach) - 1));
    const auto high = std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(n / 2 + reach)));
    return {values[low], values[values.size() / 2], values[high]};
}
