#pragma once
// The Content-Security-Policy header of a page: the configured policy, with the page's nonces
// and the script and style hashes of the asset table added to "script-src" and "style-src".

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "trellis/assets.hpp"
#include "trellis/policy_directives.hpp"

namespace trellis::protocol {

// Written in a page where a script or style element needs a nonce; each occurrence is replaced
// by its own fresh number when the page is served.
inline constexpr std::string_view script_nonce_placeholder = "__TRELLIS_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__TRELLIS_STYLE_NONCE__";

using NonceSource = std::function<std::uint64_t()>;

// 64 bits from the system's random source. Safe from any thread.
std::uint64_t random_nonce();

// Replaces the placeholders in `page` and returns the header value. Hashes are appended in
// the order given (global, then the page's own); a source already listed is not repeated.
std::string page_policy(const PolicyDirectives& configured, std::span<const CspHash> global,
                        std::span<const CspHash> own, std::string& page, const NonceSource& next_nonce);

}  // namespace trellis::protocol
