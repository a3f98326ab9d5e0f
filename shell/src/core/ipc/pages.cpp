/*
 * Numbers web views and the documents they show, so that a PageRef is alive only while its web
 * view still shows that exact document; `commit` retires the previous document and `remove` the
 * last one.
 */
#include "ipc/pages.hpp"

namespace trellis::ipc {

std::uint64_t Pages::add_webview() {
    std::uint64_t id = next_webview_++;
    documents_[id] = 0;
    return id;
}

Pages::Commit Pages::commit(std::uint64_t webview) {
    std::uint64_t& document = documents_[webview];
    // Document numbers come from one counter shared by all web views and start at 1, so no (web
    // view, document) pair ever repeats.
    Commit commit{.current = {webview, next_document_++}};
    if (document != 0) commit.replaced = PageRef{webview, document};
    document = commit.current.document;
    return commit;
}

std::optional<PageRef> Pages::remove(std::uint64_t webview) {
    auto it = documents_.find(webview);
    if (it == documents_.end()) return std::nullopt;
    std::optional<PageRef> shown;
    if (it->second != 0) shown = PageRef{webview, it->second};
    documents_.erase(it);
    return shown;
}

bool Pages::alive(const PageRef& page) const {
    auto it = documents_.find(page.webview);
    // A ref to document 0 never matches, even for a web view that has not committed anything yet.
    return it != documents_.end() && page.document != 0 && it->second == page.document;
}

}  // namespace trellis::ipc
