// Playback decoding speed as a real-time factor ("realtime" = seconds of audio
// per second of CPU time): MP3 through the file reader and the libmad decoder
// (files written by our own encoder), the reader alone, and Ogg Vorbis through
// Tremor (a file made by oggenc from a sox signal); and the open of a long Ogg
// Vorbis file, which reads every page once.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/codecs/decoder_mp3.h"
#include "audio/codecs/decoder_vorbis.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/mp3enc/mp3enc.h"
#include "base/utf.h"

namespace {

constexpr int kSeconds = 10;

std::string temp_path(const std::string& name) {
    return "/tmp/tolvane_decode_bench_" + std::to_string(getpid()) + "_" + name;
}

// kSeconds of a chord encoded by our encoder; returns the path, empty on failure.
std::string mp3_file(int rate, int channels, int kbps) {
    const std::string path = temp_path(std::to_string(rate) + "_" + std::to_string(channels) + ".mp3");
    audio::MP3EncoderContext* ctx = audio::mp3enc_create(rate, channels, kbps);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!ctx || !f) return {};
    const int fs = audio::mp3enc_get_frame_samples(ctx);
    std::vector<int16_t> left(static_cast<size_t>(fs));
    std::vector<int16_t> right(static_cast<size_t>(fs));
    uint8_t out[8192];
    for (int64_t at = 0; at < int64_t(rate) * kSeconds; at += fs) {
        for (int i = 0; i < fs; ++i) {
            const double t = double(at + i) / rate;
            left[size_t(i)] =
                int16_t(9000 * (std::sin(2 * M_PI * 220 * t) + 0.4 * std::sin(2 * M_PI * 1760 * t)));
            right[size_t(i)] = int16_t(9000 * std::sin(2 * M_PI * 554 * t));
        }
        const int n = audio::mp3enc_encode(ctx, left.data(), right.data(), fs, out, sizeof out);
        if (n > 0) std::fwrite(out, 1, size_t(n), f);
    }
    for (int n; (n = audio::mp3enc_flush(ctx, out, sizeof out)) > 0;)
        std::fwrite(out, 1, size_t(n), f);
    audio::mp3enc_release(ctx);
    std::fclose(f);
    return path;
}

void DecodeMP3(benchmark::State& state) {
    const int rate = int(state.range(0));
    const std::string path = mp3_file(rate, int(state.range(1)), int(state.range(2)));
    int64_t frames = 0;
    for (auto _ : state) {
        audio::FileReaderMP3 reader(liba::from_utf8(path));
        audio::DecoderMP3 decoder;
        audio::connect<audio::MP3Data>(&reader, &decoder);
        for (;;) {
            audio::PCMData d;
            decoder.get_data(d, 4096);
            if (d.data.size() == 0) break;
            frames += d.get_frames();
        }
        audio::connect<audio::MP3Data>(&reader, nullptr);
    }
    state.counters["realtime"] = benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsRate);
    std::remove(path.c_str());
}
BENCHMARK(DecodeMP3)->Args({44100, 2, 128})->Args({22050, 1, 32})->Unit(benchmark::kMillisecond);

// The reader's frame search and window copies without decoding.
void ReadMP3Frames(benchmark::State& state) {
    const std::string path = mp3_file(44100, 2, 128);
    int64_t frames = 0;
    for (auto _ : state) {
        audio::FileReaderMP3 reader(liba::from_utf8(path));
        for (audio::MP3Data d; reader.get_data(d, 1), d.data.size() != 0;)
            ++frames;
    }
    state.counters["realtime"] =
        benchmark::Counter(double(frames) * 1152 / 44100, benchmark::Counter::kIsRate);
    std::remove(path.c_str());
}
BENCHMARK(ReadMP3Frames)->Unit(benchmark::kMillisecond);

void DecodeVorbis(benchmark::State& state) {
    const std::string wav = temp_path("v.wav");
    const std::string ogg = temp_path("v.ogg");
    const std::string make = "sox -n -r 44100 -c 2 -b 16 " + wav + " synth " + std::to_string(kSeconds) +
                             " sine 200-4000 sine 777 gain -3 && oggenc -Q -o " + ogg + " " + wav;
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("sox or oggenc failed");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        audio::DecoderVorbis decoder(liba::from_utf8(ogg));
        for (audio::PCMData d; decoder.get_data(d, 8192), d.data.size() != 0;)
            frames += d.get_frames();
    }
    state.counters["realtime"] = benchmark::Counter(double(frames) / 44100, benchmark::Counter::kIsRate);
    std::remove(wav.c_str());
    std::remove(ogg.c_str());
}
BENCHMARK(DecodeVorbis)->Unit(benchmark::kMillisecond);

// The open alone of a file of the given minutes at about 128 kbit/s: the page
// scan (every header and checksum), then Tremor's open and index. Each play, the
// properties form and the bookmarks form open one file; "MB/s" is of the file.
void OpenVorbis(benchmark::State& state) {
    const std::string ogg = temp_path("long.ogg");
    const std::string make = "sox -n -r 44100 -c 2 -b 16 -t wav - synth " +
                             std::to_string(state.range(0) * 60) +
                             " pinknoise gain -6 2>/dev/null | oggenc -Q -b 128 -o " + ogg + " -";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("sox or oggenc failed");
        return;
    }
    for (auto _ : state) {
        audio::DecoderVorbis decoder(liba::from_utf8(ogg));
        benchmark::DoNotOptimize(decoder.get_length());
    }
    FILE* f = std::fopen(ogg.c_str(), "rb");
    long bytes = 0;
    if (f && std::fseek(f, 0, SEEK_END) == 0) bytes = std::ftell(f);
    if (f) std::fclose(f);
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    std::remove(ogg.c_str());
}
BENCHMARK(OpenVorbis)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
