#pragma once
// libcurl, loaded by the first request instead of with the program: it and the TLS libraries it
// brings take some 10 ms to load, which every start-up would otherwise wait for before its window.

#include <curl/curl.h>

#include "trellis/result.hpp"

namespace trellis::plugins::updater {

struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// Loads and initialises libcurl once; later calls, from any thread, get the same.
Result<const CurlLibrary*> curl_library();

}  // namespace trellis::plugins::updater
