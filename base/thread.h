// The worker-thread base of every long-running activity (player, recorder,
// buffering stage, the forms that convert or beam files in the background),
// and the thin thread services around it.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/nocopy.h"

namespace liba {

// A thread object with a virtual body. Stopping a worker: request_stop(), then
// resume() (it may be suspended on itself), then join().
class Thread : private Nocopy {
  public:
    Thread() = default;
    // Requests the stop, wakes and joins a thread that still runs, so that it never
    // runs on freed memory. Subclasses whose run() uses their own members must stop
    // the thread in their own destructor: by the time this one runs they are gone.
    virtual ~Thread();

    // Clears the stop request and creates the thread running run(). False when a
    // thread of this object still runs (nothing happens) or creation fails.
    bool start();

    // Sets the stop request that run() polls; neither wakes nor waits. Any thread.
    void request_stop() { stop_requested_.store(true, std::memory_order_release); }
    bool is_stop_requested() const { return stop_requested_.load(std::memory_order_acquire); }

    // Waits without time-out for the thread to end; at once when none runs or when
    // called on the thread itself. The object may then be started again.
    void join();

    // True from start() until run() has returned (or join() has finished).
    bool is_running() const;

    // p is clamped to -2 (lowest) .. 2 (highest). False when no thread runs. Raising
    // the priority needs privileges on Linux; a refusal is not an error (true).
    bool set_priority(int p);
    // The nice value that stands for priority p (clamped to -2..2): 10, 5, 0, -5, -10.
    static int nice_for_priority(int p);

    // Called by the worker on itself: sleeps until the next resume(). A resume()
    // that came since the last suspend() is kept, so this returns at once: a worker
    // that re-tests its queue and stop flag after each wake-up never sleeps through
    // one. Called from any other thread it does nothing.
    void suspend();
    // Wakes the worker's suspend() (now or the next one). Nothing while no thread runs.
    void resume();

  protected:
    // The thread's body; returns when is_stop_requested() or when its work is done.
    virtual void run() = 0;

  private:
    static void* thread_proc(void* self);

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    pthread_t handle_{};
    bool has_handle_ = false;
    bool joining_ = false;       // join() owns the release of the handle
    bool wake_pending_ = false;  // a resume() not yet consumed by suspend()
    pid_t tid_ = 0;              // the kernel id once the thread has started
    int pending_nice_ = 0;
    bool has_pending_nice_ = false;

    std::atomic<bool> stop_requested_{false};
};

// Suspends the calling thread; a negative time counts as 0. Any thread.
void sleep(int milliseconds);

// Interlocked increment and decrement of a 32-bit count; return the new value.
int32_t atomic_increment(int32_t* value);
int32_t atomic_decrement(int32_t* value);

}  // namespace liba
