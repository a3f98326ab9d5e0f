#include "vault/stored_text.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace app_lib::vault {
namespace {

using json = nlohmann::json;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Where the reader stopped, counted as the parser counts it: lines from 1, columns from 0 at the
// start of a line.
std::string position_of(std::string_view text, std::size_t bytes_read) {
    std::string_view read = text.substr(0, std::min(bytes_read, text.size()));
    const std::size_t line_start = read.rfind('\n');
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
    const std::size_t column = line_start == std::string_view::npos ? read.size() : read.size() - line_start - 1;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The parser's message without its prefix and without the characters it last read, which may be
// part of a secret.
std::string describe(const json::exception& error) {
    std::string message = error.what();
    if (auto colon = message.find(": "); colon != std::string::npos) message.erase(0, colon + 2);
    if (auto quoted = message.find("; last read: "); quoted != std::string::npos) message.erase(quoted);
    return message;
}

// Takes the events of one object of strings; stops at the first thing that is not.
class ObjectOfStrings final : public nlohmann::json_sax<json> {
public:
    explicit ObjectOfStrings(std::string_view text) : text_(text) {}

    SecretMap secrets;
    std::string problem;

    bool null() override { return value("null"); }
    bool boolean(bool) override { return value("a boolean"); }
    bool number_integer(number_integer_t) override { return value("a number"); }
    bool number_unsigned(number_unsigned_t) override { return value("a number"); }
    bool number_float(number_float_t, const string_t&) override { return value("a number"); }
    bool binary(binary_t&) override { return value("binary data"); }
    bool start_array(std::size_t) override { return value("an array"); }
    bool end_array() override { return false; }
    bool start_object(std::size_t) override {
        if (in_object_) return value("an object");
        in_object_ = true;
        return true;
    }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool string(string_t& text) override {
        if (!in_object_) return value("a string");
        secrets.insert_or_assign(std::move(key_), std::move(text));
        return true;
    }
    bool end_object() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        const auto* parse = dynamic_cast<const json::parse_error*>(&error);
        problem = describe(error) + (parse ? position_of(text_, parse->byte) : std::string());
        return false;
    }

private:
    bool value(const char* kind) {
        problem = in_object_ ? std::string("a member's value is ") + kind + ", not a string"
                             : std::string("the stored value is ") + kind + ", not an object";
        return false;
    }

    std::string_view text_;
    std::string key_;
    bool in_object_ = false;
};

}  // namespace

std::string write_stored_text(const SecretMap& secrets) {
    json object = json::object();
    for (const auto& [name, value] : secrets) object.emplace(name, value);
    // Replacement instead of an exception: a throw here would poison the vault's lock.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

trellis::Result<SecretMap> read_stored_text(std::string_view text) {
    // The parser would take a NUL for the end of its input and skips a leading byte-order mark:
    // neither is JSON, and a text read short would be written back short.
    if (auto nul = text.find('\0'); nul != std::string_view::npos)
        return trellis::make_error("a NUL character" + position_of(text, nul + 1));
    if (text.starts_with(byte_order_mark))
        return trellis::make_error("a byte-order mark before the value" + position_of(text, byte_order_mark.size()));
    ObjectOfStrings reader(text);
    if (!json::sax_parse(text.begin(), text.end(), &reader)) return trellis::make_error(std::move(reader.problem));
    return std::move(reader.secrets);
}

}  // namespace app_lib::vault
