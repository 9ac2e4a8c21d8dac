// A thread's message queue: any thread (also a device's own audio thread)
// posts without waiting for the receiver; the owning thread takes messages in
// the order they were posted. The device notifications of the waveform layer
// and the player's poke travel through one of these.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/messages.h"
#include "platform/nocopy.h"

namespace platform {

struct ThreadMessage {
    uint32_t message = 0;
    uintptr_t wparam = 0;
    uintptr_t lparam = 0;
};

class ThreadQueue : private Nocopy {
  public:
    ThreadQueue() = default;

    // PostThreadMessage: appends the message and wakes a waiting get(). Holds an
    // internal lock only for the append, never while anything else runs, so it
    // may be called under any other lock. Always true. Any thread.
    bool post(const ThreadMessage& message);
    bool post(uint32_t message, uintptr_t wparam = 0, uintptr_t lparam = 0) {
        return post(ThreadMessage{message, wparam, lparam});
    }

    // GetMessage: waits for the oldest message and removes it into out; false
    // when it is WM_QUIT. The owning thread.
    bool get(ThreadMessage& out);

    // PeekMessage with removal: the oldest message into out without waiting;
    // false when the queue is empty. The owning thread.
    bool peek(ThreadMessage& out);

    // Messages waiting (tests). Any thread.
    size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<ThreadMessage> messages_;
};

}  // namespace platform
