#include "audio/active_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/memory.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;

const PCMFormat kFormat(1, 8, 8000);

PCMData block_of(int bytes, uint8_t value = 0) {
    SharedBuffer buffer(bytes);
    buffer.fill(value);
    return PCMData(buffer, kFormat);
}

// A sink that can hold the stage's thread inside on_data until released.
class GatedSink : public audio::Consumer<PCMData> {
  public:
    void on_data(const PCMData& block) override {
        std::unique_lock lock(guard);
        blocks.push_back(block);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void wait_entered(int n) {
        std::unique_lock lock(guard);
        changed.wait(lock, [&] { return entered >= n; });
    }
    void release() {
        std::lock_guard lock(guard);
        open = true;
        changed.notify_all();
    }
    size_t count() {
        std::lock_guard lock(guard);
        return blocks.size();
    }

    std::mutex guard;
    std::condition_variable changed;
    std::vector<PCMData> blocks;
    int entered = 0;
    bool open = false;
};

std::atomic<uint64_t> g_free_memory{uint64_t(1) << 32};

class ActiveBuffer : public testing::Test {
  protected:
    ActiveBuffer() {
        g_free_memory = uint64_t(1) << 32;
        platform::set_memory_status_source([] {
            return platform::MemoryStatus{uint64_t(1) << 33, g_free_memory};
        });
    }
    ~ActiveBuffer() override { platform::set_memory_status_source(nullptr); }
};

// Pushes block into stage as a provider would (under the stage mutex).
void push(audio::ActiveBuffer& stage, const PCMData& block) {
    liba::MutexLock lock(stage.get_mutex());
    stage.on_data(block);
}

TEST_F(ActiveBuffer, RefusesOnceTheQueuePassesItsLimitUntilReset) {
    struct Case {
        std::vector<int> accepted;  // sizes queued behind the stalled first block
        int refused;
    };
    const Case cases[] = {
        // 10,000,000 queued is still within the limit; the next block may pass it.
        {{5000000, 5000000, 1}, 1},
        // Above it the next block is refused, whatever its size.
        {{5000000, 5000001}, 0},
    };
    for (const Case& c : cases) {
        audio::ActiveBuffer stage;
        GatedSink sink;
        audio::connect(&stage, &sink);
        push(stage, block_of(10));
        sink.wait_entered(1);  // the stage's thread now holds this block in its push
        int bytes = 0;
        for (int size : c.accepted) {
            push(stage, block_of(size));
            bytes += size;
        }
        EXPECT_TRUE(stage.is_ok());
        push(stage, block_of(c.refused));
        EXPECT_FALSE(stage.is_ok());
        push(stage, block_of(1));  // dropped while disabled
        EXPECT_EQ(stage.get_queued_count(), int(c.accepted.size()) + 1);
        EXPECT_EQ(stage.get_queued_bytes(), bytes + 10);

        stage.reset();
        EXPECT_TRUE(stage.is_ok());
        sink.release();
        ASSERT_TRUE(stage.wait_until_drained(10000));
        EXPECT_EQ(stage.get_queued_count(), 0);
        EXPECT_EQ(stage.get_queued_bytes(), 0);
        EXPECT_EQ(sink.count(), 1u);  // the reset dropped what was queued
        audio::connect(&stage, nullptr);
    }
}

TEST_F(ActiveBuffer, RefusesWhenFreeMemoryIsAtTheFloor) {
    audio::ActiveBuffer stage;
    g_free_memory = 1000000;
    push(stage, block_of(4));
    EXPECT_TRUE(stage.is_ok());
    g_free_memory = 999999;
    push(stage, block_of(4));
    EXPECT_FALSE(stage.is_ok());
    g_free_memory = 1000000;
    push(stage, block_of(4));
    EXPECT_FALSE(stage.is_ok());
    stage.reset();
    EXPECT_TRUE(stage.is_ok());
}

TEST_F(ActiveBuffer, PullingYieldsEmptyDataAndEmptyBlocksPassOn) {
    audio::ActiveBuffer stage;
    GatedSink sink;
    sink.release();
    audio::connect(&stage, &sink);
    PCMData out = block_of(3);
    stage.get_data(out, 100);
    EXPECT_EQ(out.data.size(), 0);
    push(stage, block_of(2, 7));
    push(stage, PCMData());
    ASSERT_TRUE(stage.wait_until_drained(10000));
    ASSERT_EQ(sink.blocks.size(), 2u);
    EXPECT_EQ(sink.blocks[0].data.data()[1], 7);
    EXPECT_EQ(sink.blocks[1].data.size(), 0);
    audio::connect(&stage, nullptr);
}

TEST_F(ActiveBuffer, CountsTheBlockBeingPushedUntilItHasArrived) {
    audio::ActiveBuffer stage;
    GatedSink sink;
    audio::connect(&stage, &sink);
    push(stage, block_of(100));
    sink.wait_entered(1);
    // The queue itself is empty now, but the block has not reached its sink.
    EXPECT_EQ(stage.get_queued_count(), 1);
    EXPECT_EQ(stage.get_queued_bytes(), 100);
    EXPECT_FALSE(stage.wait_until_drained(0));
    sink.release();
    EXPECT_TRUE(stage.wait_until_drained(-1));
    EXPECT_EQ(stage.get_queued_count(), 0);
    audio::connect(&stage, nullptr);
}

TEST_F(ActiveBuffer, DestructionDropsQueuedBlocksWithoutPushingThem) {
    GatedSink sink;
    auto stage = std::make_unique<audio::ActiveBuffer>();
    audio::connect(stage.get(), &sink);
    push(*stage, block_of(1));
    sink.wait_entered(1);
    for (int i = 0; i < 3; ++i)
        push(*stage, block_of(1));
    // Let the held push finish only once the stage is being destroyed (which
    // waits for it, so the stage outlives the releaser's look at it).
    audio::ActiveBuffer* raw = stage.get();
    std::thread releaser([&sink, raw] {
        while (!raw->is_stop_requested())
            std::this_thread::yield();
        sink.release();
    });
    stage.reset();
    releaser.join();
    EXPECT_EQ(sink.count(), 1u);
}

TEST(ActiveBufferConcurrency, NoWakeUpIsLostAndOrderIsKept) {
    audio::ActiveBuffer stage;
    struct Counter : audio::Consumer<PCMData> {
        void on_data(const PCMData& block) override { values.push_back(block.data.data()[0]); }
        std::vector<int> values;
    } sink;
    audio::connect(&stage, &sink);
    // Each block is pushed only after the previous one has arrived, so each
    // one meets a thread that has just found the queue empty: a lost wake-up
    // leaves a block behind and the wait fails.
    for (int i = 0; i < 2000; ++i) {
        push(stage, block_of(1, uint8_t(i)));
        ASSERT_TRUE(stage.wait_until_drained(10000)) << "block " << i;
    }
    // And in bursts from another thread.
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i)
            push(stage, block_of(1, uint8_t(i)));
    });
    producer.join();
    ASSERT_TRUE(stage.wait_until_drained(10000));
    audio::connect(&stage, nullptr);
    ASSERT_EQ(sink.values.size(), 4000u);
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ(sink.values[i], i % 2000 % 256) << i;
}

}  // namespace
