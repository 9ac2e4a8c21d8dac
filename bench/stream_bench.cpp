// The cost of moving audio between stages: passing a block must cost a lock and
// an atomic increment per stage, never a copy of the samples; the gain's work
// per block is the one copy a changing stage makes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "audio/level_meter.h"
#include "audio/level_meter_record.h"
#include "audio/record_level_control.h"
#include "audio/stream.h"
#include "audio/time_meter.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;

// A recorder block: 5000 frames of 16-bit stereo.
PCMData recorder_block() {
    SharedBuffer buffer(20000);
    buffer.fill(0x11);
    return PCMData(buffer, PCMFormat(2, 16, 44100));
}

void SharedBufferCopy(benchmark::State& state) {
    const SharedBuffer block = recorder_block().data;
    for (auto _ : state) {
        SharedBuffer copy(block);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(SharedBufferCopy);

void SharedBufferRange(benchmark::State& state) {
    const SharedBuffer block = recorder_block().data;
    for (auto _ : state) {
        SharedBuffer tail(block, 4000, 16000);
        benchmark::DoNotOptimize(tail.data());
    }
}
BENCHMARK(SharedBufferRange);

// The copy a writer pays when it asks to write into a shared block.
void SharedBufferWritableWhenShared(benchmark::State& state) {
    const SharedBuffer block = recorder_block().data;
    for (auto _ : state) {
        SharedBuffer copy(block);
        benchmark::DoNotOptimize(copy.get_writable());
    }
}
BENCHMARK(SharedBufferWritableWhenShared);

struct Sink : audio::Consumer<PCMData> {
    void on_data(const PCMData& block) override { benchmark::DoNotOptimize(block.data.data()); }
};

// The record chain's head at unity gain: recorder -> gain -> record meter ->
// time meter -> sink, per recorder block.
void RecordChainPush(benchmark::State& state) {
    audio::NullProcessor<PCMData> recorder;
    audio::RecordLevelControl gain;
    audio::LevelMeterRecord meter(2.0);
    audio::TimeMeter time;
    Sink sink;
    audio::connect(&recorder, &gain);
    audio::connect(&gain, &meter);
    audio::connect(&meter, &time);
    audio::connect(&time, &sink);
    gain.set_level(state.range(0) / 100.0);
    const PCMData block = recorder_block();
    for (auto _ : state)
        recorder.push(block);
    state.SetBytesProcessed(state.iterations() * block.data.size());
}
BENCHMARK(RecordChainPush)->Arg(50)->Arg(75);

// The play chain's tail: a pull through the level meter, per player buffer.
void PlayMeterPull(benchmark::State& state) {
    struct Source : audio::Provider<PCMData> {
        PCMData block = recorder_block();
        void get_data(PCMData& out, int) override { out = block; }
    } source;
    audio::NullProcessor<PCMData> head;
    audio::LevelMeter meter;
    Sink player;
    audio::connect(&source, &head);
    audio::connect(&head, &meter);
    audio::connect(&meter, &player);
    PCMData out;
    for (auto _ : state) {
        player.pull(out, 5000);
        if (state.iterations() % 64 == 0) meter.reset();  // keep the queue short
    }
    state.SetBytesProcessed(state.iterations() * out.data.size());
}
BENCHMARK(PlayMeterPull);

}  // namespace
