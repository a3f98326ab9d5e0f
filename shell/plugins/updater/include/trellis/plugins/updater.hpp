#pragma once

#include <memory>

#include "trellis/plugin.hpp"

namespace trellis::plugins::updater {

// The self-update component: "check", "download", "install" and "download_and_install". Its
// settings are the app configuration's "updater" entry; without a usable endpoint list and
// public key its setup fails.
std::unique_ptr<Plugin> init();

}  // namespace trellis::plugins::updater
