/*
 * Maps a request URL to an entry of the asset table. path_of strips query, fragment, scheme and
 * authority. One trailing slash is dropped, the rest is percent-decoded and its leading slash
 * removed. Then path, path.html, path/index.html and index.html are tried in turn, each normalized
 * by key_of into a key starting with a single "/".
 */
#include "request_path.hpp"

#include "percent_decode.hpp"

namespace trellis::protocol {
namespace {

// What follows the origin, without query and fragment.
std::string_view path_of(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        auto path_start = url.find('/', scheme_end + 3);
        return path_start == std::string_view::npos ? std::string_view{} : url.substr(path_start);
    }
    return url;
}

// "/" and "\" both separate segments, and a run of them counts as one.
std::string key_of(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // Using <= also reads the segment after the final separator, and empty segments from runs are
    // skipped. For example, "a//b\c" becomes "/a/b/c".
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            key += '/';
            key += path.substr(start, end - start);
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

}  // namespace

Resolution resolve_request(const AssetSet& assets, std::string_view url) {
    std::string_view raw = path_of(url);
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);

    Resolution resolution;
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        std::string key = key_of(candidate);
        // Every key tried before the hit is kept in missed, in lookup order.
        if ((resolution.asset = assets.find(key))) return resolution;
        resolution.missed.push_back(std::move(key));
    }
    return resolution;
}

}  // namespace trellis::protocol
