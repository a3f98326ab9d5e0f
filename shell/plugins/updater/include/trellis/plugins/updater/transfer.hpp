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
#include <utility>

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
};

// The address as the updater fetches it (normalized by the core's URL parser), or why it may
// not fetch from there.
Result<std::string> check_url(std::string_view url);

Result<std::string> fetch_document(const std::string& url, const TransferLimits& limits = {});

// A folder only its owner can enter, removed with everything in it unless released.
class PrivateFolder {
public:
    static Result<PrivateFolder> create();
    PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    ~PrivateFolder();

    const std::filesystem::path& path() const { return path_; }
    // Keeps the folder on disk, for a program that runs from it after this process.
    void release() { path_.clear(); }

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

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

// Streams `url` into a new private folder. A download that is cut short, or longer than the
// server announced or than the limit, fails; the folder is then already gone.
Result<DownloadedFile> download(const std::string& url, const DownloadEvents& events,
                                const TransferLimits& limits = {});

}  // namespace trellis::plugins::updater
