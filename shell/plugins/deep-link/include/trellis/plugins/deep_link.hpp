#pragma once
// Links of the app's own URL schemes: their registration with the desktop, the current link, and
// the event that announces a link a later launch brings.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/plugin.hpp"
#include "trellis/url.hpp"

namespace trellis::plugins::deep_link {

// Sent with a JSON array holding the new link's text.
inline constexpr std::string_view new_url_event = "deep-link://new-url";

// The schemes come from the plug-in's configuration: {"desktop": {"schemes": [...]}}.
std::unique_ptr<Plugin> init();

// The link that a launch's argument list brings: only a list of exactly the program path and one
// absolute URL whose scheme equals one of `schemes` byte for byte.
std::optional<Url> link_from_arguments(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

// Registers every configured scheme for the current user. Main thread.
Result<void> register_all(App& app);

// A later launch's argument list: a link of a configured scheme becomes the current link and is
// sent with `new_url_event`; anything else is ignored. Main thread.
void handle_cli_arguments(App& app, const std::vector<std::string>& args);

}  // namespace trellis::plugins::deep_link
