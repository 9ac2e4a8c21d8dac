// ActiveBuffer: decouples capture from encoding and writing. on_data (on the
// recorder's thread) only queues the block; the stage's own thread pushes the
// queued blocks on to its sink. Past 10,000,000 queued bytes, or when free
// memory runs low, it refuses everything until reset().
#pragma once

#include <condition_variable>
#include <list>

#include "audio/stream.h"
#include "base/thread.h"

namespace audio {

class ActiveBuffer : public Consumer<PCMData>, public Provider<PCMData>, public liba::Thread {
  public:
    // Bytes the queue may hold before the next block is refused (the test uses
    // the total before the block, so it can be passed by one block).
    static constexpr int kMaxQueuedBytes = 10000000;
    // Free physical memory at or below which blocks are refused.
    static constexpr uint64_t kMinFreeMemory = 999999;

    // Empty and enabled; starts the thread.
    ActiveBuffer();
    // Stops the thread (after the push in progress, if any) and drops what is
    // still queued.
    ~ActiveBuffer() override;

    // Queues a copy of block (sharing its bytes) and returns at once; dropped
    // while disabled. The pushing thread.
    void on_data(const PCMData& block) override;
    // Push-only: out becomes empty data.
    void get_data(PCMData& out, int count) override;

    // False once a block was refused for lack of room; reset() enables again. Any thread.
    bool is_ok();
    // Bytes and blocks not yet handed to the sink: the queue and the block being
    // pushed, so 0 means that every accepted block has reached the sink. Any thread.
    int get_queued_bytes();
    int get_queued_count();
    // Enables the stage and empties the queue (a push in progress finishes). Any thread.
    void reset();
    // Waits up to milliseconds (negative: without limit) until every accepted
    // block has reached the sink; true when it has. Not on the stage's thread.
    bool wait_until_drained(int milliseconds);

  protected:
    void run() override;

  private:
    // All guarded by the stage mutex of the consumer base.
    std::list<PCMData> queue;
    bool enabled = true;
    int queued_bytes = 0;
    int in_flight_bytes = -1;  // size of the block being pushed; -1 when none
    std::condition_variable_any drained;
};

}  // namespace audio
