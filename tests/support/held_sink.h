// A record sink that holds the pushing thread inside on_data until the test lets
// blocks through, so a buffer's queue stands still at a chosen count.
#pragma once

#include <condition_variable>
#include <mutex>

#include "audio/active_buffer.h"
#include "audio/stream.h"

namespace test {

class HeldSink : public audio::Consumer<audio::PCMData> {
  public:
    // Every block waits in on_data until a permit is there, then takes it.
    void on_data(const audio::PCMData&) override {
        std::unique_lock lock(guard);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [this] { return open || permits > 0; });
        if (!open) --permits;
        ++passed;
        changed.notify_all();
    }
    // Lets n more blocks through.
    void allow(int n) {
        std::lock_guard lock(guard);
        permits += n;
        changed.notify_all();
    }
    // Lets every block through from now on.
    void release() {
        std::lock_guard lock(guard);
        open = true;
        changed.notify_all();
    }
    // Waits until n blocks have entered on_data (passed or waiting).
    void wait_entered(int n) {
        std::unique_lock lock(guard);
        changed.wait(lock, [&] { return entered >= n; });
    }
    int get_passed() {
        std::lock_guard lock(guard);
        return passed;
    }

  private:
    std::mutex guard;
    std::condition_variable changed;
    bool open = false;
    int permits = 0;
    int entered = 0;
    int passed = 0;
};

// A record buffer draining into a held sink. The sink is released before the
// buffer goes, whose destructor waits for the push in progress.
struct HeldBuffer {
    HeldBuffer() { audio::connect(&buffer, &sink); }
    ~HeldBuffer() {
        sink.release();
        audio::connect(&buffer, nullptr);
    }
    HeldSink sink;
    audio::ActiveBuffer buffer;
};

// Queues `count` blocks of `bytes` silent bytes into the buffer as a recorder would
// (under the buffer's mutex).
inline void queue_blocks(audio::ActiveBuffer& buffer, int count, int bytes) {
    for (int i = 0; i < count; ++i) {
        SharedBuffer data(bytes);
        data.fill(0);
        liba::MutexLock lock(buffer.get_mutex());
        buffer.on_data(audio::PCMData(data, audio::PCMFormat(1, 8, 8000)));
    }
}

}  // namespace test
