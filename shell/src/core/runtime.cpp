#include "runtime.hpp"

#include <algorithm>

namespace trellis::detail {

PageRef Runtime::commit_document(std::uint64_t webview) {
    auto commit = pages_.commit(webview);
    if (commit.replaced) retire(*commit.replaced);
    return commit.current;
}

void Runtime::remove_webview(std::uint64_t webview) {
    if (auto shown = pages_.remove(webview)) retire(*shown);
}

void Runtime::retire(const PageRef& page) {
    events_.remove_page(page);
    channels_.remove_page(page);
}

Plugin* Runtime::group(std::string_view name) const {
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g->name() == name; });
    return it == groups_.end() ? nullptr : it->get();
}

}  // namespace trellis::detail
