/*
 * Wraps a POSIX thread that runs run() after start(), with one mutex guarding the handle, kernel
 * thread id, pending nice value and wake flag, and one condition variable announcing their
 * changes. The handle is released exactly once, either by join() or by the thread detaching
 * itself. set_priority maps a level to a nice value, deferred until the thread has stored its id.
 */
#include "base/thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/com_init.h"

namespace liba {

Thread::~Thread() {
    // A thread blocked in suspend is woken before joining; otherwise join could wait on it
    // forever.
    request_stop();
    resume();
    join();
}

bool Thread::start() {
    std::lock_guard lock(mutex_);
    if (has_handle_) return false;
    stop_requested_.store(false, std::memory_order_release);
    wake_pending_ = false;
    // tid_ stays 0 until the new thread stores its id, which is how set_priority recognises a
    // thread not yet running.
    tid_ = 0;
    if (pthread_create(&handle_, nullptr, &Thread::thread_proc, this) != 0) return false;
    has_handle_ = true;
    return true;
}

void* Thread::thread_proc(void* self) {
    auto* thread = static_cast<Thread*>(self);
    {
        std::lock_guard lock(thread->mutex_);
        thread->tid_ = gettid();
        if (thread->has_pending_nice_) {
            setpriority(PRIO_PROCESS, static_cast<id_t>(thread->tid_), thread->pending_nice_);
            thread->has_pending_nice_ = false;
        }
    }
    {
        [[maybe_unused]] os::ComInit com;  // closed also when run() leaves by an exception
        thread->run();
    }
    // Release the handle exactly once: here unless join() is already waiting for it.
    // Nothing of the object is touched after the unlock, since it may be destroyed
    // as soon as it reads as not running.
    std::lock_guard lock(thread->mutex_);
    // When join() is already waiting, it owns the handle and resets the state after pthread_join
    // returns.
    if (!thread->joining_) {
        pthread_detach(pthread_self());
        thread->has_handle_ = false;
        thread->tid_ = 0;
        thread->changed_.notify_all();
    }
    return nullptr;
}

void Thread::join() {
    std::unique_lock lock(mutex_);
    if (!has_handle_ || pthread_equal(handle_, pthread_self())) return;
    if (joining_) {
        changed_.wait(lock, [this] { return !has_handle_; });
        return;
    }
    joining_ = true;
    pthread_t handle = handle_;
    lock.unlock();
    pthread_join(handle, nullptr);
    lock.lock();
    joining_ = false;
    has_handle_ = false;
    tid_ = 0;
    changed_.notify_all();
}

bool Thread::is_running() const {
    std::lock_guard lock(mutex_);
    return has_handle_;
}

int Thread::nice_for_priority(int p) {
    // Higher levels give lower nice values: 2 gives -10, -1 gives 5, and 7 is clamped to 2, giving
    // -10.
    return -5 * std::clamp(p, -2, 2);
}

bool Thread::set_priority(int p) {
    std::lock_guard lock(mutex_);
    if (!has_handle_) return false;
    int nice = nice_for_priority(p);
    if (tid_ == 0) {
        // Not started yet: the thread applies it before run().
        pending_nice_ = nice;
        has_pending_nice_ = true;
        return true;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), nice) == 0) return true;
    // Refused permission, as when lowering nice without privilege, still reports true.
    return errno == EACCES || errno == EPERM;
}

void Thread::suspend() {
    std::unique_lock lock(mutex_);
    if (!has_handle_ || !pthread_equal(handle_, pthread_self())) return;
    changed_.wait(lock, [this] { return wake_pending_; });
    wake_pending_ = false;
}

void Thread::resume() {
    std::lock_guard lock(mutex_);
    if (!has_handle_) return;
    // The flag persists, so a resume that comes before suspend is not lost.
    wake_pending_ = true;
    changed_.notify_all();
}

void sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
}

int32_t atomic_increment(int32_t* value) {
    return std::atomic_ref<int32_t>(*value).fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t atomic_decrement(int32_t* value) {
    return std::atomic_ref<int32_t>(*value).fetch_sub(1, std::memory_order_acq_rel) - 1;
}

}  // namespace liba
