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
        explicit Lock(Guarded& owner) : Lock(owner, std::unique_lock<std::mutex>(owner.mutex_)) {}
        Lock(Guarded& owner, std::unique_lock<std::mutex> hold) : owner_(&owner), hold_(std::move(hold)) {
            if (owner.poisoned_) fatal("a lock was poisoned: a holder of it ended abnormally");
        }
        Guarded* owner_;
        std::unique_lock<std::mutex> hold_;
        int exceptions_at_entry_ = std::uncaught_exceptions();
    };

    // Safe from any thread.
    Lock lock() { return Lock(*this); }

    // Runs `use` on the value under the lock when no other holder has it now, and says whether it
    // did; never waits. Safe from any thread.
    template <class Use>
    bool try_lock(Use use) {
        std::unique_lock<std::mutex> hold(mutex_, std::try_to_lock);
        if (!hold) return false;
        Lock lock(*this, std::move(hold));
        use(*lock);
        return true;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

}  // namespace trellis
