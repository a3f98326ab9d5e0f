/*
 * Splits a policy text at semicolons into directives, each a name followed by its blank-separated
 * values. Empty pieces are skipped, and only the first directive of each name is kept.
 */
#include "trellis/policy_directives.hpp"

#include <algorithm>

namespace trellis {

PolicyDirectives parse_policy(std::string_view policy) {
    constexpr std::string_view blanks = " \t\n\f\r";
    PolicyDirectives directives;
    while (!policy.empty()) {
        std::string_view text = policy.substr(0, policy.find(';'));
        // The last piece has no ";", so min stops the prefix removal at the end: "a b; c" yields
        // "a b" and then " c".
        policy.remove_prefix(std::min(policy.size(), text.size() + 1));
        std::vector<std::string> tokens;
        while (true) {
            auto start = text.find_first_not_of(blanks);
            if (start == std::string_view::npos) break;
            // The last token has no blank after it, so npos is clamped to the text's size.
            auto end = std::min(text.find_first_of(blanks, start), text.size());
            tokens.emplace_back(text.substr(start, end - start));
            text.remove_prefix(end);
        }
        if (tokens.empty()) continue;
        std::string name = std::move(tokens.front());
        tokens.erase(tokens.begin());
        auto same_name = [&](const PolicyDirective& directive) { return directive.name == name; };
        // Names are compared exactly, so "x 1; x 2" keeps only x with value 1, while "X" counts as
        // a different name.
        if (std::none_of(directives.begin(), directives.end(), same_name))
            directives.push_back({std::move(name), std::move(tokens)});
    }
    return directives;
}

}  // namespace trellis
