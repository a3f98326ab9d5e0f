/*
 * Sorts a URL by origin and scheme into staying in the top frame, loading only in a frame, being
 * handed off, or being refused.
 */
#include "trellis/navigation.hpp"

#include "ipc/message.hpp"
#include "trellis/url.hpp"

namespace trellis {

NavigationVerdict judge_navigation(std::string_view url, std::string_view app_origin) {
    // The app's own documents are settled first, before any parsing.
    if (keeps_top(url, app_origin)) return NavigationVerdict::Stay;
    if (url == "about:blank" || url == "about:srcdoc") return NavigationVerdict::FrameOnly;
    auto parsed = parse_url(url);
    if (!parsed) return NavigationVerdict::Refuse;
    const std::string scheme = parsed->scheme();
    if (scheme == "http" || scheme == "https") {
        // The agent's previews: frames of 127.0.0.1.
        if (parsed->hostname() == "127.0.0.1") return NavigationVerdict::FrameOnly;
        return NavigationVerdict::HandOff;
    }
    // Every other scheme, for example file or javascript, falls through to refusal.
    if (scheme == "mailto" || scheme == "tel") return NavigationVerdict::HandOff;
    return NavigationVerdict::Refuse;
}

bool keeps_top(std::string_view url, std::string_view app_origin) { return ipc::served_by_app(url, app_origin); }

}  // namespace trellis
