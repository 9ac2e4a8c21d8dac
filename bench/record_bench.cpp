// The capture side's time budget: at 44100 Hz stereo a device buffer of 5000
// frames lasts 113 ms, and the recorder's thread must hand each one on and
// requeue it well within that; the buffering stage's on_data, on that same
// thread, must stay a queue append plus one memory-status read.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/active_buffer.h"
#include "audio/recorder_pcm.h"
#include "platform/audio/fake/fake_audio.h"
#include "platform/memory.h"

namespace {

using audio::PCMData;

PCMData recorder_block() {
    SharedBuffer buffer(20000);
    buffer.fill(0x11);
    return PCMData(buffer, audio::PCMFormat(2, 16, 44100));
}

// on_data with the system's own memory status (a read of /proc/meminfo).
void ActiveBufferOnData(benchmark::State& state) {
    audio::ActiveBuffer stage;
    const PCMData block = recorder_block();
    int queued = 0;
    for (auto _ : state) {
        {
            liba::MutexLock lock(stage.get_mutex());
            stage.on_data(block);
        }
        // Kept under the byte limit, so every call takes the accepting path.
        if (++queued == 256) {
            state.PauseTiming();
            stage.wait_until_drained(-1);
            queued = 0;
            state.ResumeTiming();
        }
    }
    if (!stage.is_ok()) state.SkipWithError("a block was refused");
    stage.wait_until_drained(-1);
}
BENCHMARK(ActiveBufferOnData);

void MemoryStatus(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::global_memory_status().avail_phys);
}
BENCHMARK(MemoryStatus);

// One device buffer from the device's capture to the end of the chain behind
// the buffering stage: two thread hand-overs and one copy of the samples.
void CaptureToSink(benchmark::State& state) {
    auto fake = platform::use_fake_audio();
    struct Counter : audio::Consumer<PCMData> {
        void on_data(const PCMData& block) override { bytes.fetch_add(size_t(block.data.size())); }
        std::atomic<size_t> bytes{0};
    } sink;
    audio::ActiveBuffer stage;
    audio::RecorderPCM recorder(2, 44100, 16);
    audio::connect(&recorder, &stage);
    audio::connect(&stage, &sink);
    if (!recorder.start()) state.SkipWithError("no device");
    const std::vector<uint8_t> buffer(20000, 0x22);
    size_t fed = 0;
    for (auto _ : state) {
        while (fake->feed_input(buffer) != buffer.size())
            std::this_thread::yield();
        fed += buffer.size();
        while (sink.bytes.load() < fed)
            std::this_thread::yield();
    }
    audio::connect(&recorder, nullptr);
    audio::connect(&stage, nullptr);
    state.SetBytesProcessed(int64_t(fed));
}
BENCHMARK(CaptureToSink)->UseRealTime();

}  // namespace
