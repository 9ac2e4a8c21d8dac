// The tail of a recording: one recorder block (5000 frames) pushed into the
// record chain of each codec, down to the file. The counter "realtime" is the
// seconds of audio handled per second of work; the goal is to stay far above 1
// on a handheld-class core, the MP3 chain above all.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/chain_factory.h"
#include "base/utf.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;

PCMData recorder_block(int channels, int rate) {
    SharedBuffer buffer(5000 * channels * 2);
    int16_t* s = reinterpret_cast<int16_t*>(buffer.get_writable());
    for (int i = 0; i < 5000 * channels; ++i)
        s[i] = int16_t(8000 * std::sin(i * 0.031) + 1500 * std::sin(i * 0.57));
    return PCMData(buffer, PCMFormat(channels, 16, rate));
}

void RecordChain(benchmark::State& state, const char16_t* codec, int channels, int rate, int bitrate) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "tolvane_record_chain_bench.out";
    const PCMData block = recorder_block(channels, rate);
    std::unique_ptr<audio::RecordChain> chain =
        audio::make_record_chain(liba::from_utf8(path.string()), codec, channels, 16, rate, bitrate, false);
    if (!chain) {
        state.SkipWithError("no record chain");
        return;
    }
    int64_t blocks = 0;
    for (auto _ : state) {
        chain->get_input()->on_data(block);
        ++blocks;
    }
    (void)chain->finish();
    chain.reset();
    std::filesystem::remove(path);
    state.counters["realtime"] =
        benchmark::Counter(double(blocks) * 5000 / rate, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(blocks * block.data.size());
}

BENCHMARK_CAPTURE(RecordChain, pcm_44k_stereo, u"PCM", 2, 44100, 0);
BENCHMARK_CAPTURE(RecordChain, adpcm_22k_mono, u"ADPCM", 1, 22050, 0);
BENCHMARK_CAPTURE(RecordChain, gsm_8k_mono, u"GSM", 1, 8000, 0);
BENCHMARK_CAPTURE(RecordChain, mp3_44k_stereo_128k, u"mp3", 2, 44100, 128000);
BENCHMARK_CAPTURE(RecordChain, mp3_22k_mono_32k, u"mp3", 1, 22050, 32000);

}  // namespace
