#pragma once
// The web views of the app and the document each shows, as the back-end reports them. Answers and
// pushes check here that their page still exists. Main thread only.

#include <cstdint>
#include <map>
#include <optional>

#include "trellis/ipc.hpp"

namespace trellis::ipc {

class Pages {
public:
    std::uint64_t add_webview();

    struct Commit {
        PageRef current;
        std::optional<PageRef> replaced;
    };
    // The web view shows a new document.
    Commit commit(std::uint64_t webview);

    // The web view is gone; returns the document it showed.
    std::optional<PageRef> remove(std::uint64_t webview);

    bool alive(const PageRef& page) const;

private:
    std::map<std::uint64_t, std::uint64_t> documents_;  // web view -> current document, 0 before the first
    std::uint64_t next_webview_ = 1;
    std::uint64_t next_document_ = 1;
};

}  // namespace trellis::ipc
