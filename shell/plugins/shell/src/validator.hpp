#pragma once
// The argument validators of spawn rules: a regular expression in RE2's syntax that must match a
// whole argument. RE2 matches in time linear in the argument and without recursion over it, so
// no argument can exhaust the stack; for the same reason it refuses back-references and
// look-arounds.

#include <memory>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "trellis/result.hpp"

namespace trellis::plugins::shell {

class Validator {
public:
    // Compiles the expression enclosed in "^" and "$"; the error is RE2's reason.
    static Result<Validator> compile(std::string_view expression);

    // Whether the expression matches all of the argument. Safe from any thread. RE2's own
    // whole match, without the layer that would fill submatches.
    bool matches(std::string_view argument) const {
        return expression_->Match(argument, 0, argument.size(), RE2::ANCHOR_BOTH, nullptr, 0);
    }

    // The enclosed expression, as refusals show it.
    const std::string& enclosed() const { return expression_->pattern(); }

    const RE2& expression() const { return *expression_; }

private:
    explicit Validator(std::unique_ptr<const RE2> expression) : expression_(std::move(expression)) {}
    std::unique_ptr<const RE2> expression_;
};

}  // namespace trellis::plugins::shell
