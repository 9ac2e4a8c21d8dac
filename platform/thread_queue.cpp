/*
 * A mutex-guarded deque with a condition variable: post() appends and wakes one waiter, get()
 * blocks until a message exists, and peek() takes one only if present.
 */
#include "platform/thread_queue.h"

namespace platform {

bool ThreadQueue::post(const ThreadMessage& message) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }
    // Notified after unlocking, so the woken thread need not wait for the mutex.
    posted_.notify_one();
    return true;
}

bool ThreadQueue::get(ThreadMessage& out) {
    std::unique_lock lock(mutex_);
    posted_.wait(lock, [this] { return !messages_.empty(); });
    out = messages_.front();
    messages_.pop_front();
    return out.message != WM_QUIT;
}

bool ThreadQueue::peek(ThreadMessage& out) {
    std::lock_guard lock(mutex_);
    if (messages_.empty()) return false;
    out = messages_.front();
    messages_.pop_front();
    return true;
}

size_t ThreadQueue::size() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

}  // namespace platform
