/*
 * Keeps one process-wide logger, installed at most once and never removed, and a level filter that
 * `write` checks before the logger is reached.
 */
#include "trellis/log.hpp"

#include <atomic>

namespace trellis::log {
namespace {

std::atomic<Logger*> installed{nullptr};
// Off until a logger is installed, so that early records are dropped before anything else.
std::atomic<int> max_level{static_cast<int>(LevelFilter::Off)};

}  // namespace

Result<void> install(std::unique_ptr<Logger> logger, LevelFilter filter) {
    Logger* none = nullptr;
    // Only the first of racing installs wins the exchange; a losing caller's unique_ptr still owns
    // its logger and frees it on return.
    if (!installed.compare_exchange_strong(none, logger.get(), std::memory_order_acq_rel))
        return Error{"a logger is already installed"};
    // Ownership passes to the atomic pointer only after winning, so the installed logger is never
    // freed here.
    logger.release();
    max_level.store(static_cast<int>(filter), std::memory_order_release);
    return {};
}

// A level passes when its number does not exceed the stored filter's.
bool enabled(Level level) { return static_cast<int>(level) <= max_level.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    if (auto* logger = installed.load(std::memory_order_acquire)) logger->write(level, target, message);
}

void flush() {
    if (auto* logger = installed.load(std::memory_order_acquire)) logger->flush();
}

}  // namespace trellis::log
