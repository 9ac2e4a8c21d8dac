/*
 * Runs a queue stage. on_data copies each accepted block into the list under the consumer base's
 * mutex and wakes the stage thread. run() then takes the blocks one at a time, records the size of
 * the block in flight and pushes it to the sink outside the lock. The drained condition is
 * notified whenever the thread finds the queue empty. So wait_until_drained and the counters treat
 * a block as pending until the thread comes back for the next one.
 */
#include "audio/active_buffer.h"

#include <chrono>

#include "platform/memory.h"

namespace audio {

ActiveBuffer::ActiveBuffer() {
    start();
}

ActiveBuffer::~ActiveBuffer() {
    // The thread may be suspended on an empty queue; resume wakes it so it sees the stop request
    // and join can return.
    request_stop();
    resume();
    join();
    liba::MutexLock lock(mutex);
    queue.clear();
    queued_bytes = 0;
}

void ActiveBuffer::on_data(const PCMData& block) {
    PCMData copy = block;
    {
        liba::MutexLock lock(mutex);
        if (!enabled) return;
        if (queued_bytes > kMaxQueuedBytes || platform::global_memory_status().avail_phys <= kMinFreeMemory) {
            enabled = false;
            return;
        }
        queued_bytes += copy.data.size();
        queue.push_back(std::move(copy));
    }
    // A kept wake-up: one that comes before the thread sleeps is not lost.
    resume();
}

void ActiveBuffer::get_data(PCMData& out, int) {
    out = PCMData();
}

bool ActiveBuffer::is_ok() {
    liba::MutexLock lock(mutex);
    return enabled;
}

int ActiveBuffer::get_queued_bytes() {
    liba::MutexLock lock(mutex);
    return queued_bytes + (in_flight_bytes > 0 ? in_flight_bytes : 0);
}

int ActiveBuffer::get_queued_count() {
    liba::MutexLock lock(mutex);
    // A block in flight counts as one here even when its data is empty, while get_queued_bytes
    // adds nothing for it.
    return int(queue.size()) + (in_flight_bytes >= 0 ? 1 : 0);
}

void ActiveBuffer::reset() {
    liba::MutexLock lock(mutex);
    enabled = true;
    queue.clear();
    queued_bytes = 0;
    // With nothing in flight, the emptied queue already meets the drained condition, so current
    // waiters are released at once.
    if (in_flight_bytes < 0) drained.notify_all();
}

bool ActiveBuffer::wait_until_drained(int milliseconds) {
    liba::MutexLock lock(mutex);
    auto done = [this] { return queue.empty() && in_flight_bytes < 0; };
    if (milliseconds < 0) {
        drained.wait(mutex, done);
        return true;
    }
    return drained.wait_for(mutex, std::chrono::milliseconds(milliseconds), done);
}

void ActiveBuffer::run() {
    while (!is_stop_requested()) {
        PCMData block;
        bool took = false;
        {
            liba::MutexLock lock(mutex);
            if (queue.empty()) {
                // Idle is marked and announced before suspending, so a waiter never blocks on a
                // thread that has nothing left to push.
                in_flight_bytes = -1;
                drained.notify_all();
            } else {
                block = std::move(queue.front());
                queue.pop_front();
                queued_bytes -= block.data.size();
                in_flight_bytes = block.data.size();
                took = true;
            }
        }
        if (!took) {
            suspend();
            continue;
        }
        // Outside the stage mutex: a slow encoder never holds up on_data.
        push(block);
    }
    // On stop no block is left in flight, so waiters are released when the queue is also empty.
    liba::MutexLock lock(mutex);
    in_flight_bytes = -1;
    drained.notify_all();
}

}  // namespace audio
