#pragma once
// Which addresses the updater may fetch from, fixed when a program is linked: the shipped host
// links transport/https_only.cpp; a test build links transport/loopback_http.cpp instead, which
// also allows plain HTTP to 127.0.0.1. Nothing at run time changes it.

namespace trellis::plugins::updater {

bool plain_http_to_loopback_allowed();

}  // namespace trellis::plugins::updater
