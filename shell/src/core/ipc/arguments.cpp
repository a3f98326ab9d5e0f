/*
 * Arguments reads named fields from a request body. find is the base: a binary or non-object body
 * is an error, and a missing key is a null pointer. optional, value, text and number build on it,
 * and every error comes from invalid, which names the key and the command.
 */
#include "ipc/message.hpp"
#include "trellis/ipc.hpp"

namespace trellis {

Error Arguments::invalid(std::string_view key, std::string_view problem) const {
    return Error{"invalid argument `" + std::string(key) + "` of command `" + request_.command + "`: " +
                 std::string(problem)};
}

Result<const nlohmann::json*> Arguments::find(std::string_view key) const {
    const auto* json = request_.body.json();
    if (!json) return invalid(key, "the arguments are a binary payload, not JSON");
    if (!json->is_object()) return invalid(key, std::string("the arguments are ") + json->type_name() + ", not an object");
    auto it = json->find(key);
    // A missing key is not an error at this level.
    return it == json->end() ? nullptr : &*it;
}

Result<nlohmann::json> Arguments::optional(std::string_view key) const {
    auto found = find(key);
    if (!found) return found.error();
    // An absent key becomes JSON null.
    return *found ? **found : nlohmann::json();
}

Result<nlohmann::json> Arguments::value(std::string_view key) const {
    auto found = find(key);
    if (!found) return found.error();
    if (!*found) return invalid(key, "missing");
    return **found;
}

Result<std::string> Arguments::text(std::string_view key) const {
    auto found = value(key);
    if (!found) return found.error();
    if (!found->is_string()) return invalid(key, std::string("expected a text, got ") + found->type_name());
    return found->get<std::string>();
}

Result<std::uint64_t> Arguments::number(std::string_view key, std::uint64_t max) const {
    auto found = value(key);
    if (!found) return found.error();
    // The limit max is inclusive.
    auto number = ipc::whole_number(*found, max);
    if (!number)
        return invalid(key, "expected a whole number from 0 to " + std::to_string(max) + ", got " +
                                (found->is_number() ? found->dump() : std::string(found->type_name())));
    return *number;
}

}  // namespace trellis
