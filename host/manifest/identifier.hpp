#pragma once
// The application's identifier: its name on the session bus, the desktop entry's name and the
// folder of its data. Apart from the configuration so that the entry, which asks for the name
// before the rest of the host is loaded, uses the same text.

namespace app_lib {

inline constexpr const char* app_identifier = "dev.mondrevix.desktop";

}  // namespace app_lib
