#pragma once
// The argument validators of spawn rules: a regular expression that must match a whole argument,
// matched in time proportional to the argument's length times the expression's size and without
// recursion over the argument, so no argument can exhaust the stack.
//
// The syntax is the common core of ECMAScript expressions, on bytes: literals and escaped
// punctuation, ".", "\d \D \w \W \s \S \t \n \r \v \f", bracket classes with ranges and "^",
// groups "( )" and "(?: )", "|", the quantifiers "* + ? {n} {n,} {n,m}" (a trailing "?" is
// accepted; laziness does not change whether a whole argument matches), and "^" and "$".
// Back-references, look-arounds and word boundaries are refused as invalid.

#include <bitset>
#include <string_view>
#include <vector>

#include "trellis/result.hpp"

namespace trellis::plugins::shell {

class Validator {
public:
    static Result<Validator> compile(std::string_view expression);

    // Whether the expression matches all of the text. Safe from any thread.
    bool matches(std::string_view text) const;

    struct Step {
        enum class Kind { Byte, Split, Jump, Begin, End, Match } kind;
        std::bitset<256> bytes;  // Byte: the bytes it consumes
        int next = 0;            // Split and Jump: a target
        int other = 0;           // Split: the second target
    };

private:
    explicit Validator(std::vector<Step> program) : program_(std::move(program)) {}
    std::vector<Step> program_;
};

}  // namespace trellis::plugins::shell
