#include "curl_library.hpp"

#include <dlfcn.h>

#include <string>

namespace trellis::plugins::updater {
namespace {

// The library's ABI has kept this name since 2006.
constexpr const char* library_name = "libcurl.so.4";

Result<CurlLibrary> load() {
    // Never closed: the library stays loaded for the rest of the run, as a linked one would.
    void* handle = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return Error{std::string("the updater cannot load libcurl: ") + dlerror()};
    std::string missing;
    auto symbol = [&]<class F>(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(handle, name));
        if (!function) missing = name;
    };
    CurlLibrary curl{};
    decltype(&::curl_global_init) global_init = nullptr;
    symbol(global_init, "curl_global_init");
    symbol(curl.easy_init, "curl_easy_init");
    symbol(curl.easy_setopt, "curl_easy_setopt");
    symbol(curl.easy_perform, "curl_easy_perform");
    symbol(curl.easy_getinfo, "curl_easy_getinfo");
    symbol(curl.easy_strerror, "curl_easy_strerror");
    symbol(curl.easy_cleanup, "curl_easy_cleanup");
    symbol(curl.slist_append, "curl_slist_append");
    symbol(curl.slist_free_all, "curl_slist_free_all");
    if (!missing.empty()) return Error{"the updater's libcurl lacks " + missing};
    if (CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return Error{"the updater cannot initialise libcurl (code " + std::to_string(code) + ")"};
    return curl;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
    // Function-local statics are initialised once even when threads race to the first request.
    static const Result<CurlLibrary> loaded = load();
    if (!loaded) return loaded.error();
    return &loaded.value();
}

}  // namespace trellis::plugins::updater
