/*
 * compile turns a pattern into tokens: a literal, "?" for one character, "*" for any run and
 * "[...]" for a class, with backslash escaping the next character. matches walks the tokens
 * against the text and, on a mismatch, backs up only to the most recent star.
 */
#include "trellis/acl.hpp"

namespace trellis::acl {

std::optional<GlobPattern> GlobPattern::compile(std::string_view pattern) {
    GlobPattern glob;
    glob.text_ = std::string(pattern);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '*') {
            // Consecutive stars collapse into one token.
            if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::AnyRun)
                glob.tokens_.push_back({Token::Kind::AnyRun});
        } else if (c == '?') {
            glob.tokens_.push_back({Token::Kind::AnyOne});
        } else if (c == '[') {
            Token token{Token::Kind::Class};
            std::size_t j = i + 1;
            // A leading "!" or "^" negates the class.
            if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
                token.negated = true;
                ++j;
            }
            bool first = true;
            // The first member may be "]" itself, so "[]a]" matches "]" or "a".
            for (; j < pattern.size() && (first || pattern[j] != ']'); ++j, first = false) {
                char low = pattern[j];
                // A "-" followed by "]" is a plain member, so "[a-]" holds "a" and "-".
                if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                    // A reversed range such as "[z-a]" fails to compile.
                    if (pattern[j + 2] < low) return std::nullopt;
                    token.ranges.emplace_back(low, pattern[j + 2]);
                    j += 2;
                } else {
                    token.ranges.emplace_back(low, low);
                }
            }
            if (j >= pattern.size()) return std::nullopt;  // unclosed class
            glob.tokens_.push_back(std::move(token));
            i = j;
        } else {
            if (c == '\\') {
                // A trailing backslash is invalid. Otherwise the escaped character is literal, so
                // "\*" matches only "*".
                if (i + 1 == pattern.size()) return std::nullopt;
                c = pattern[++i];
            }
            glob.tokens_.push_back({Token::Kind::Literal, c});
        }
    }
    return glob;
}

bool GlobPattern::matches(std::string_view text) const {
    // Iterative matching with one backtrack point: linear in practice, never exponential.
    std::size_t t = 0, p = 0;
    std::optional<std::size_t> star_p, star_t;
    auto one = [&](const Token& token, char c) {
        switch (token.kind) {
            case Token::Kind::Literal: return token.literal == c;
            case Token::Kind::AnyOne: return true;
            case Token::Kind::Class: {
                bool in = false;
                for (auto [low, high] : token.ranges) in = in || (c >= low && c <= high);
                return in != token.negated;
            }
            // Stars are handled by the loop in matches and never match a single character here.
            case Token::Kind::AnyRun: return false;
        }
        return false;
    };
    while (t < text.size()) {
        if (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) {
            // Records the token after the star and the current text position; the star first
            // matches nothing.
            star_p = ++p;
            star_t = t;
        } else if (p < tokens_.size() && one(tokens_[p], text[t])) {
            ++p;
            ++t;
        } else if (star_p) {
            p = *star_p;
            // On a mismatch, the last star takes one more character and matching resumes. "a*c" on
            // "abc": the star first tries empty, "c" fails against "b", then the star takes "b"
            // and "c" matches.
            t = ++*star_t;
        } else {
            return false;
        }
    }
    while (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) ++p;
    return p == tokens_.size();
}

}  // namespace trellis::acl
