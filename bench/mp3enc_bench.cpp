// Encoding speed of the fixed-point MP3 encoder as a real-time factor per core:
// "realtime" is seconds of audio encoded per second of CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "audio/codecs/mp3enc/mp3enc.h"

namespace {

// Two seconds of a chord with a little noise: every band carries something.
std::vector<int16_t> program_material(int rate) {
    std::vector<int16_t> s(2 * rate);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double v = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 554 * t) +
                         0.1 * std::sin(2 * M_PI * 1760 * t) + 0.05 * noise(rng);
        s[i] = static_cast<int16_t>(v * 20000);
    }
    return s;
}

void Encode(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const int kbps = static_cast<int>(state.range(2));
    const std::vector<int16_t> left = program_material(rate);
    std::vector<int16_t> right(left.rbegin(), left.rend());
    uint8_t out[2500];
    int64_t samples = 0;
    for (auto _ : state) {
        audio::MP3EncoderContext* ctx = audio::mp3enc_create(rate, channels, kbps);
        const int fs = audio::mp3enc_get_frame_samples(ctx);
        for (size_t pos = 0; pos + fs <= left.size(); pos += fs) {
            const int n =
                audio::mp3enc_encode(ctx, left.data() + pos, right.data() + pos, fs, out, sizeof out);
            benchmark::DoNotOptimize(n);
            samples += fs;
        }
        for (int n; (n = audio::mp3enc_flush(ctx, out, sizeof out)) > 0;)
            benchmark::DoNotOptimize(n);
        audio::mp3enc_release(ctx);
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(Encode)->Args({44100, 2, 128})->Args({22050, 1, 32})->Unit(benchmark::kMillisecond);

}  // namespace
