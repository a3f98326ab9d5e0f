#include "validator.hpp"

namespace trellis::plugins::shell {
namespace {

// Rules and arguments are JSON text, so both are UTF-8: "." and a negated class take a whole
// character, and a text that is not UTF-8 matches neither. "\d", "\w" and "\s" are ASCII only,
// so "\d" means [0-9]. "." stops at a line feed, letters match their own case only, and a
// match is judged whole, so the longest-match choice changes nothing.
RE2::Options validator_options() {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingUTF8);
    options.set_posix_syntax(false);
    options.set_case_sensitive(true);
    options.set_dot_nl(false);
    options.set_longest_match(false);
    options.set_log_errors(false);
    return options;
}

}  // namespace

Result<Validator> Validator::compile(std::string_view expression) {
    std::string enclosed;
    enclosed.reserve(expression.size() + 2);
    enclosed.append("^").append(expression).append("$");
    auto compiled = std::make_unique<const RE2>(enclosed, validator_options());
    if (!compiled->ok()) return Error{compiled->error()};
    return Validator(std::move(compiled));
}

}  // namespace trellis::plugins::shell
