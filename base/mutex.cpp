/*
 * Wraps a recursive mutex with a hold count and holder id, which lock and unlock keep so the
 * destructor can release its own remaining holds.
 */
#include "base/mutex.h"

namespace liba {

Mutex::~Mutex() {
    if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        while (depth_ > 0)
            unlock();
    }
}

void Mutex::lock() {
    mutex_.lock();
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void Mutex::unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
}

}  // namespace liba
