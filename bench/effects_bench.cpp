// The cost of the play chain per second of 44.1 kHz stereo audio: each effect
// stage alone at a working setting, and the whole chain (decoder, 3 equaliser
// bands, speed, stretch, dynamics, playback meter) as the player pulls it, 1024
// frames at a time. One iteration plays one second of output. The decoder in the
// chain is the Microsoft ADPCM one (the decoders of the other formats are
// measured by their own benchmarks).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/codecs/decoder_adpcm.h"
#include "audio/codecs/encoder_adpcm.h"
#include "audio/equalizer_pcm.h"
#include "audio/fast_play.h"
#include "audio/level_filter.h"
#include "audio/level_meter.h"
#include "audio/stretch_filter.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;

constexpr int kRate = 44100;
constexpr int kPull = 1024;

// An endless decoder stand-in: music-like stereo (two tones with a moving level
// and some noise), served in the sizes asked for from a ten-second loop.
class MusicSource : public audio::Provider<PCMData> {
  public:
    MusicSource() : samples(size_t(kRate) * 10 * 2) {
        uint32_t seed = 1;
        for (size_t n = 0; n < samples.size() / 2; ++n) {
            const double t = double(n) / kRate;
            const double level = 6000 + 5000 * std::sin(2 * M_PI * 0.7 * t);
            seed = seed * 1664525u + 1013904223u;
            const double hiss = double(int(seed >> 20) - 2048);
            samples[2 * n] = int16_t(level * std::sin(2 * M_PI * 220 * t) + hiss);
            samples[2 * n + 1] =
                int16_t(level * std::sin(2 * M_PI * 331 * t + 1) + 2000 * std::sin(2 * M_PI * 1200 * t));
        }
    }
    void get_data(PCMData& out, int count) override {
        const size_t frames = samples.size() / 2;
        const int n = int(std::min<size_t>(size_t(count), frames - at));
        out = PCMData(SharedBuffer(n * 4, samples.data() + at * 2), PCMFormat(2, 16, kRate));
        at = (at + size_t(n)) % frames;
    }

  private:
    std::vector<int16_t> samples;
    size_t at = 0;
};

// The music as Microsoft ADPCM blocks, served one per request in a loop.
class ADPCMSource : public audio::Provider<audio::ADPCMData> {
  public:
    ADPCMSource() {
        struct Collect : audio::Consumer<audio::ADPCMData> {
            std::vector<audio::ADPCMData>* blocks;
            void on_data(const audio::ADPCMData& b) override { blocks->push_back(b); }
        } collect;
        collect.blocks = &blocks;
        MusicSource music;
        audio::EncoderADPCM encoder;
        audio::connect(&encoder, &collect);
        for (int i = 0; i < 10 * kRate / 4410; ++i) {
            PCMData b;
            music.get_data(b, 4410);
            encoder.on_data(b);
        }
        audio::connect(&encoder, static_cast<audio::Consumer<audio::ADPCMData>*>(nullptr));
    }
    void get_data(audio::ADPCMData& out, int) override {
        out = blocks[next];
        next = (next + 1) % blocks.size();
    }

  private:
    std::vector<audio::ADPCMData> blocks;
    size_t next = 0;
};

// Pulls one second of output from the chain's end per iteration.
void play_one_second(benchmark::State& state, audio::Provider<PCMData>& end) {
    for (auto _ : state) {
        int frames = 0;
        while (frames < kRate) {
            PCMData b;
            end.get_data(b, kPull);
            frames += b.get_frames();
            benchmark::DoNotOptimize(b.data.data());
        }
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void set_band(audio::EqualizerPCM& eq, double gain, double hz, double octaves) {
    eq.set_gain(gain);
    eq.set_frequency(hz);
    eq.set_bandwidth(octaves);
}

void Source(benchmark::State& state) {
    MusicSource source;
    play_one_second(state, source);
}
BENCHMARK(Source);

void DecodeADPCM(benchmark::State& state) {
    ADPCMSource source;
    audio::DecoderADPCM decoder;
    audio::connect(&source, &decoder);
    play_one_second(state, decoder);
}
BENCHMARK(DecodeADPCM);

void EqualizerBand(benchmark::State& state) {
    MusicSource source;
    audio::EqualizerPCM eq;
    set_band(eq, 6, 1000, 1);
    audio::connect(&source, &eq);
    play_one_second(state, eq);
}
BENCHMARK(EqualizerBand);

// Speed 1.25 (frames skipped) and 0.8 (frames repeated).
void Speed(benchmark::State& state) {
    MusicSource source;
    audio::FastPlay speed;
    speed.set_speed(double(state.range(0)) / 100);
    audio::connect(&source, &speed);
    play_one_second(state, speed);
}
BENCHMARK(Speed)->Arg(125)->Arg(80);

void Stretch(benchmark::State& state) {
    MusicSource source;
    audio::StretchFilter stretch;
    stretch.set_factor(int(state.range(0)));
    audio::connect(&source, &stretch);
    play_one_second(state, stretch);
}
BENCHMARK(Stretch)->Arg(1)->Arg(2)->Arg(3);

void Dynamics(benchmark::State& state) {
    MusicSource source;
    audio::LevelFilter level;
    level.set_curve(96, 8, 32);
    audio::connect(&source, &level);
    play_one_second(state, level);
}
BENCHMARK(Dynamics);

// The whole chain at working settings; the argument is the stretch factor (1:
// normal playback at 1.25, 2: half speed with the pitch kept).
void PlayChain(benchmark::State& state) {
    ADPCMSource source;
    audio::DecoderADPCM decoder;
    audio::NullProcessor<PCMData> head;
    audio::EqualizerPCM bands[3];
    set_band(bands[0], 4, 100, 1.5);
    set_band(bands[1], -3, 1000, 1);
    set_band(bands[2], 6, 8000, 2);
    audio::FastPlay speed;
    speed.set_speed(state.range(0) == 1 ? 1.25 : 1.0);
    audio::StretchFilter stretch;
    stretch.set_factor(int(state.range(0)));
    audio::LevelFilter level;
    level.set_curve(96, 8, 32);
    audio::LevelMeter meter;
    audio::connect(&source, &decoder);
    audio::connect(&decoder, &head);
    audio::connect(&head, &bands[0]);
    audio::connect(&bands[0], &bands[1]);
    audio::connect(&bands[1], &bands[2]);
    audio::connect(&bands[2], &speed);
    audio::connect(&speed, &stretch);
    audio::connect(&stretch, &level);
    audio::connect(&level, &meter);
    play_one_second(state, meter);
}
BENCHMARK(PlayChain)->Arg(1)->Arg(2);

}  // namespace
