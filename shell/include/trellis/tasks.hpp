#pragma once
// The shell's asynchronous runtime: a pool of worker threads for work that must not hold up the
// main loop, plain C++. Tasks may run for a long time (a watcher for a child's whole life, a
// download for minutes), so a task never waits for a busy worker: when no worker is idle, a new
// thread starts. Idle workers are kept for reuse; those beyond the warm ones end after a while.
//
// A task that lets an exception escape is fatal (trellis::fatal): a half-done task cannot be
// reported to anyone. Catch inside the task what it can handle.
//
// Every function here is safe from any thread, tasks included.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "trellis/result.hpp"

namespace trellis {

struct TaskPoolOptions {
    // Idle workers kept however long they wait.
    std::size_t warm_threads = 2;
    // How long an idle worker beyond the warm ones waits for a task before it ends.
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(30);
};

class TaskPool {
public:
    explicit TaskPool(TaskPoolOptions options = {});
    // Waits until every task spawned, also by tasks, has finished.
    ~TaskPool();

    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Starts the task on an idle worker or a new thread. Fails only when no thread can be started;
    // the task is then not run.
    Result<void> spawn(std::function<void()> task);

    // Worker threads alive now, busy or idle, and the idle ones among them.
    std::size_t thread_count() const;
    std::size_t idle_count() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The process-wide pool. It is never destroyed, so tasks still running at exit do not hold the
// process back.
TaskPool& tasks();

// tasks().spawn(task).
Result<void> spawn_task(std::function<void()> task);

// Tasks that run one after another on the process-wide pool, each after every task queued before
// it and never two at once: the work of one owner that must keep its order, off the thread that
// queues it. A task that waits long holds up only the tasks queued behind it.
class SerialQueue {
public:
    SerialQueue();
    // Drops the tasks not yet started and waits for the one that is running.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Fails only when the pool cannot start a thread; the task is then not run.
    Result<void> queue(std::function<void()> task);
    // No task is queued or running now.
    bool idle() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace trellis
