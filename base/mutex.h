// The program's one in-process lock and its scope guard. Every audio stage, the
// log stream and the infrared client hold a Mutex; blocks take it through a
// MutexLock.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "base/nocopy.h"

namespace liba {

// A recursive lock: the holder may lock it again and must unlock it as often.
// Not fair. Any thread.
class Mutex : private Nocopy {
  public:
    Mutex() = default;
    // Allowed while nobody holds the lock, or while the destroying thread still
    // holds it: that hold is given up first. No other thread may hold or wait on it.
    ~Mutex();

    void lock();
    void unlock();

  private:
    std::recursive_mutex mutex_;
    // Known only so that the destructor can give up its own hold; depth_ is
    // touched only by the holder.
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
};

// Locks a Mutex for the life of the guard.
class MutexLock : private Nocopy {
  public:
    explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    explicit MutexLock(Mutex* mutex) : MutexLock(*mutex) {}
    ~MutexLock() { mutex_.unlock(); }

  private:
    Mutex& mutex_;
};

}  // namespace liba
