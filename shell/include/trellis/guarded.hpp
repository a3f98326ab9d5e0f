#pragma once
// A value behind a mutex. A holder that leaves by an exception poisons the value, and the next
// attempt to lock it is fatal: state that was half-changed is never read.

#include <exception>
#include <mutex>
#include <utility>

#include "trellis/fatal.hpp"

namespace trellis {

template <class T>
class Guarded {
public:
    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    class Lock {
    public:
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

        ~Lock() {
            if (std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        friend class Guarded;
        explicit Lock(Guarded& owner) : owner_(&owner), hold_(owner.mutex_) {
            if (owner.poisoned_) fatal("a lock was poisoned: a holder of it ended abnormally");
        }
        Guarded* owner_;
        std::unique_lock<std::mutex> hold_;
        int exceptions_at_entry_ = std::uncaught_exceptions();
    };

    // Safe from any thread.
    Lock lock() { return Lock(*this); }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

}  // namespace trellis
