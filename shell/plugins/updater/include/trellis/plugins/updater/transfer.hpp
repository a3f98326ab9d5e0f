#pragma once
// The updater's requests over libsoup: the release document into memory, the installer streamed
// into a private folder. Only HTTPS with verified TLS (see transport.hpp for test builds);
// redirects are followed one by one, each checked like the first address. Every function is
// safe from any thread; each call blocks until its request has ended, running its own main
// context on the calling thread meanwhile (the download's events come from that thread).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "trellis/plugins/updater/private_folder.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::updater {

struct TransferLimits {
    std::size_t max_document_bytes = 1024 * 1024;
    std::uint64_t max_download_bytes = std::uint64_t(2) * 1024 * 1024 * 1024;
    int max_redirects = 5;
    // The whole request for the document, connection and redirects included.
    std::chrono::milliseconds document_timeout = std::chrono::seconds(60);
    // A download that receives nothing for this long is given up.
    std::chrono::milliseconds stall_timeout = std::chrono::seconds(60);
    // A download must average at least `download_floor_rate` bytes a second after its first
    // `download_grace`: it is given up once it has run longer than the grace plus one second for
    // every `download_floor_rate` bytes that have arrived. One that announces its length thus
    // ends within the grace plus the length divided by the floor rate.
    std::chrono::milliseconds download_grace = std::chrono::seconds(30);
    std::uint64_t download_floor_rate = 8 * 1024;
};

// The address as the updater fetches it (normalized by the core's URL parser), or why it may
// not fetch from there.
Result<std::string> check_url(std::string_view url);

Result<std::string> fetch_document(const std::string& url, const TransferLimits& limits = {});

struct DownloadEvents {
    // The length the server announced, before any data.
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    // Each piece as it was written to the file.
    std::function<void(std::size_t chunk_length)> progress;
    std::function<void()> finished;
};

struct DownloadedFile {
    PrivateFolder folder;
    std::filesystem::path file;
    std::uint64_t size = 0;
};

// Streams `url` into a new private folder. A download that is cut short, longer than the server
// announced or than the limit, or slower than the limits allow, fails; the folder is then
// already gone.
Result<DownloadedFile> download(const std::string& url, const DownloadEvents& events,
                                const TransferLimits& limits = {});

}  // namespace trellis::plugins::updater
