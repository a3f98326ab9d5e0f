#pragma once
// Where a window that keeps to the app's pages lets a navigation go. Its top-level document stays
// on the app's own origin; WebKit asks about a frame's navigations in the same way as about the
// top's, so what frames may load is let through here and kept out of the top when its answer
// arrives, or when the top commits it (`keeps_top`).

#include <string_view>

namespace trellis {

enum class NavigationVerdict {
    Stay,      // a page of the app
    FrameOnly, // what the page policy lets frames load (about:blank, 127.0.0.1)
    HandOff,   // http, https, mailto, tel: not followed, offered to the desktop's default handler
    Refuse,
};

// `url` as WebKit asks about it; `app_origin` without a trailing "/". Safe from any thread.
NavigationVerdict judge_navigation(std::string_view url, std::string_view app_origin);

// Whether the top-level document may show the answer from `url`, or the document it committed at
// `url` (about: documents come without an answer).
bool keeps_top(std::string_view url, std::string_view app_origin);

}  // namespace trellis
