#include "trellis/tasks.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "trellis/fatal.hpp"

namespace trellis {

// Shared with the workers, so a worker that ends after the pool's destructor returned still has it.
// Invariant under the mutex: idle == waiting workers - queued tasks. Each queued task has a worker
// of its own, either an idle one woken for it or one started for it.
struct TaskPool::State {
    TaskPoolOptions options;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable all_ended;
    std::deque<std::function<void()>> queue;
    std::size_t idle = 0;
    std::size_t threads = 0;
    bool stopping = false;
};

namespace {

void run_task(std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        fatal(std::string("a task ended by an exception: ") + e.what());
    } catch (...) {
        fatal("a task ended by an unknown exception");
    }
}

// A new worker starts as a waiting worker whose task is already queued.
void work(const std::shared_ptr<TaskPool::State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        bool woken = state->wake.wait_for(lock, state->options.idle_timeout,
                                          [&] { return !state->queue.empty() || state->stopping; });
        if (!woken) {
            if (state->idle <= state->options.warm_threads) continue;
            --state->idle;
            break;
        }
        if (state->queue.empty()) {  // stopping, nothing left to run
            --state->idle;
            break;
        }
        auto task = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        run_task(task);
        task = nullptr;  // its captures end outside the lock, on this thread
        lock.lock();
        ++state->idle;
    }
    if (--state->threads == 0) state->all_ended.notify_all();
}

}  // namespace

TaskPool::TaskPool(TaskPoolOptions options) : state_(std::make_shared<State>()) { state_->options = options; }

TaskPool::~TaskPool() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
    state_->all_ended.wait(lock, [&] { return state_->threads == 0; });
}

Result<void> TaskPool::spawn(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(task));
    if (state_->idle > 0) {
        --state_->idle;
        state_->wake.notify_one();
        return {};
    }
    try {
        std::thread(work, state_).detach();
    } catch (const std::system_error& e) {
        state_->queue.pop_back();
        return Error{std::string("cannot start a worker thread: ") + e.what()};
    }
    ++state_->threads;
    return {};
}

std::size_t TaskPool::thread_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->threads;
}

std::size_t TaskPool::idle_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle;
}

TaskPool& tasks() {
    static auto* pool = new TaskPool();
    return *pool;
}

Result<void> spawn_task(std::function<void()> task) { return tasks().spawn(std::move(task)); }

// Invariant under the mutex: `draining` while a task of the pool runs the queue, which it leaves
// only when it found the queue empty.
struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable drained;
    std::deque<std::function<void()>> queue;
    bool draining = false;
};

namespace {

void drain(const std::shared_ptr<SerialQueue::State>& state) {
    std::unique_lock lock(state->mutex);
    while (!state->queue.empty()) {
        auto task = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        task();  // an exception ends the process, as from any task of the pool
        task = nullptr;
        lock.lock();
    }
    state->draining = false;
    state->drained.notify_all();
}

}  // namespace

SerialQueue::SerialQueue() : state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
    std::deque<std::function<void()>> dropped;
    std::unique_lock lock(state_->mutex);
    dropped.swap(state_->queue);
    state_->drained.wait(lock, [&] { return !state_->draining; });
}

bool SerialQueue::idle() const {
    std::lock_guard lock(state_->mutex);
    return !state_->draining && state_->queue.empty();
}

Result<void> SerialQueue::queue(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(task));
    if (state_->draining) return {};
    if (auto spawned = spawn_task([state = state_] { drain(state); }); !spawned) {
        state_->queue.pop_back();
        return spawned;
    }
    state_->draining = true;
    return {};
}

}  // namespace trellis
