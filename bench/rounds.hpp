#pragma once

#include <vector>

// Runs both sides of a round: the first side first in even rounds and last in odd ones, so that
// a change of the machine's load in the middle of a round weighs on both sides alike.
template <class First, class Second>
void run_alternating(int round, First first, Second second) {
    if (round % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

// Each side's figure round by round, and the ratio of each round's first to second.
struct PairedFigures {
    std::vector<double> first, second, ratios;
    void add(double a, double b) {
        first.push_back(a);
        second.push_back(b);
        ratios.push_back(a / b);
    }
};
