// The cost of reading and playing files, per second of audio: each WAV play
// chain pulled as the player pulls it (2500 frames first, then a fifth of a
// second), and a whole file played through the waveform player into the null
// device, which takes buffers as fast as they come. One iteration handles ten
// seconds of audio; the items per second are seconds of audio per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "audio/codecs/decoder_adpcm.h"
#include "audio/codecs/decoder_gsm.h"
#include "audio/codecs/encoder_adpcm.h"
#include "audio/codecs/encoder_gsm.h"
#include "audio/codecs/file_reader_wav.h"
#include "audio/codecs/file_writer_wav.h"
#include "audio/play_chain.h"
#include "audio/player_pcm.h"
#include "base/utf.h"
#include "platform/audio.h"

namespace {

constexpr int kSeconds = 10;

// Ten seconds of two tones with some noise, in the given format.
audio::PCMData music(int channels, int rate) {
    std::vector<int16_t> samples(size_t(rate) * kSeconds * channels);
    uint32_t seed = 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i / channels) / rate;
        seed = seed * 1664525u + 1013904223u;
        samples[i] =
            int16_t(7000 * std::sin(2 * M_PI * (220 + 110 * (i % channels)) * t) + int(seed >> 21) - 1024);
    }
    return audio::PCMData(SharedBuffer(int(samples.size() * 2), samples.data()),
                          audio::PCMFormat(channels, 16, rate));
}

std::u16string bench_path(const char* name) {
    return liba::from_utf8((std::filesystem::temp_directory_path() / name).string());
}

// A WAV file of the music, written by our own writers once per process.
template <class Writer, class Encoder>
std::u16string make_file(const char* name, int channels, int rate) {
    const std::u16string path = bench_path(name);
    Writer writer(path, false);
    if constexpr (std::is_same_v<Encoder, void>) {
        writer.on_data(music(channels, rate));
    } else {
        Encoder encoder;
        audio::connect(&encoder, &writer);
        encoder.on_data(music(channels, rate));
        audio::connect(&encoder, nullptr);
    }
    return path;
}

const std::u16string& pcm_file() {
    static const std::u16string p =
        make_file<audio::FileWriterWAVPCM, void>("tolvane_bench_pcm.wav", 2, 44100);
    return p;
}
const std::u16string& adpcm_file() {
    static const std::u16string p =
        make_file<audio::FileWriterWAVADPCM, audio::EncoderADPCM>("tolvane_bench_adpcm.wav", 2, 22050);
    return p;
}
const std::u16string& gsm_file() {
    static const std::u16string p =
        make_file<audio::FileWriterWAVGSM, audio::EncoderGSM>("tolvane_bench_gsm.wav", 1, 8000);
    return p;
}

std::unique_ptr<audio::PlayChain> open_chain(int kind) {
    switch (kind) {
        case 0:
            return std::make_unique<audio::PlayChainReaderOnly<audio::FileReaderWAVPCM>>(
                new audio::FileReaderWAVPCM(pcm_file()), pcm_file(), u"PCM");
        case 1:
            return std::make_unique<
                audio::PlayChainReaderDecoder<audio::FileReaderWAVADPCM, audio::DecoderADPCM>>(
                new audio::FileReaderWAVADPCM(adpcm_file()), adpcm_file(), u"ADPCM");
        default:
            return std::make_unique<
                audio::PlayChainReaderDecoder<audio::FileReaderWAVGSM, audio::DecoderGSM>>(
                new audio::FileReaderWAVGSM(gsm_file()), gsm_file(), u"GSM");
    }
}

// Arg: 0 PCM 44.1 kHz stereo, 1 ADPCM 22.05 kHz stereo, 2 GSM 8 kHz mono.
void BM_PlayChainPulls(benchmark::State& state) {
    auto chain = open_chain(int(state.range(0)));
    const int rate = chain->get_reader()->get_rate();
    for (auto _ : state) {
        chain->get_reader()->seek(0);
        audio::PCMData block;
        int count = 2500;
        do {
            chain->get_provider()->get_data(block, count);
            count = rate / 5;
        } while (block.data.size() > 0);
    }
    state.SetItemsProcessed(state.iterations() * kSeconds);
}
BENCHMARK(BM_PlayChainPulls)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The player's thread, the device core and the buffer hand-over, with the file
// read and decoded on the way.
void BM_PlayerToNullDevice(benchmark::State& state) {
    platform::set_null_audio_pacing(platform::Pacing::unpaced);
    setenv("TOLVANE_AUDIO", "null", 1);
    platform::use_default_audio();
    auto chain = open_chain(int(state.range(0)));
    audio::PlayerPCM player;
    audio::connect(chain->get_provider(), &player);
    for (auto _ : state) {
        chain->get_reader()->seek(0);
        player.play();
        while (player.is_active())
            std::this_thread::yield();
    }
    audio::connect(chain->get_provider(), nullptr);
    state.SetItemsProcessed(state.iterations() * kSeconds);
}
BENCHMARK(BM_PlayerToNullDevice)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
