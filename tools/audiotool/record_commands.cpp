// The record and convert commands of tolvane-audiotool: recordings through the
// waveform recorder, the buffering stage and a record chain, and conversion of
// a playable file to MP3.
//
//   record --in=file:IN.wav|sdl --codec=pcm|adpcm|gsm|mp3 [--bitrate=BIT/S]
//          [--rate=HZ] [--channels=1|2] [--seconds=SEC] [--progress] OUT
//   convert IN OUT.mp3 [--bitrate=BIT/S]
//
// record with a file input captures the whole file (its format is the
// recording's) in its own time, as from a microphone; with sdl it captures from the
// default device (--rate and --channels, 44100 Hz stereo unless the codec is
// GSM, which records 8000 Hz mono) for --seconds, or until a line is read from
// the standard input. The default bit rate is 128000 bit/s (MP3 only). With
// --progress it prints, each time the record chain has taken a block, the frames
// it has taken in all, one number a line: what a file killed mid-way keeps is
// measured against what its writer had been given.
#include "tools/audiotool/record_commands.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/active_buffer.h"
#include "audio/chain_factory.h"
#include "audio/codecs/file_writer.h"
#include "audio/file_reader.h"
#include "audio/recorder_pcm.h"
#include "audio/stream.h"
#include "audio/time_meter.h"
#include "base/utf.h"
#include "platform/audio.h"

namespace audiotool {

namespace {

constexpr int kDefaultBitrate = 128000;

int fail(const std::string& text) {
    std::fprintf(stderr, "tolvane-audiotool: %s\n", text.c_str());
    return 1;
}

int bad_arguments() {
    std::fputs(
        "usage: tolvane-audiotool record --in=file:IN.wav|sdl --codec=pcm|adpcm|gsm|mp3 [--bitrate=BIT/S]\n"
        "                               [--rate=HZ] [--channels=1|2] [--seconds=SEC] [--progress] OUT\n"
        "       tolvane-audiotool convert IN OUT.mp3 [--bitrate=BIT/S]\n",
        stderr);
    return 2;
}

// The codec name of the record chains for a command-line codec.
std::u16string codec_name(const std::string& codec) {
    if (codec == "pcm") return u"PCM";
    if (codec == "adpcm") return u"ADPCM";
    if (codec == "gsm") return u"GSM";
    if (codec == "mp3") return u"mp3";
    return {};
}

// A whole positive number, or nothing.
std::optional<int> positive(const std::string& text) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v <= 0 || v > 100000000) return std::nullopt;
    return int(v);
}

bool take(const std::string& arg, const char* name, std::string& value) {
    const std::string prefix = std::string("--") + name + "=";
    if (arg.rfind(prefix, 0) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

// Hands each block on to the record chain, then, when asked, prints the frames the
// chain has taken in all. Printed after the chain returns, so a number on the
// output never counts a block the writer had not been given whole. The buffering
// stage's thread.
class ProgressStage : public audio::NullProcessor<audio::PCMData> {
  public:
    explicit ProgressStage(bool tell) : tell(tell) {}

    void on_data(const audio::PCMData& block) override {
        NullProcessor::on_data(block);
        if (!tell || block.get_frames() == 0) return;
        taken += block.get_frames();
        std::printf("%lld\n", static_cast<long long>(taken));
        std::fflush(stdout);
    }

  private:
    const bool tell;
    int64_t taken = 0;
};

// Ends a recording the way the application does: the recorder goes (its last
// buffers are pushed), the buffering stage drains into the chain, and the chain
// completes the file. True when every block reached the file.
bool finish_recording(std::unique_ptr<audio::RecorderPCM> recorder, audio::ActiveBuffer& buffer,
                      audio::RecordChain& chain) {
    recorder.reset();
    const bool drained = buffer.wait_until_drained(60000);
    const bool accepted = buffer.is_ok();
    buffer.reset();
    audio::connect(static_cast<audio::Provider<audio::PCMData>*>(&buffer), nullptr);
    const bool written = chain.finish();
    if (!drained || !accepted) fail("the buffering stage lost audio");
    return drained && accepted && written;
}

}  // namespace

int record_command(const std::vector<std::string>& args) {
    std::string in, codec, bitrate_text, rate_text, channels_text, seconds_text, out;
    bool progress = false;
    for (const std::string& a : args) {
        if (a == "--progress") {
            progress = true;
            continue;
        }
        if (take(a, "in", in) || take(a, "codec", codec) || take(a, "bitrate", bitrate_text) ||
            take(a, "rate", rate_text) || take(a, "channels", channels_text) ||
            take(a, "seconds", seconds_text))
            continue;
        if (a.rfind("--", 0) == 0 || !out.empty()) return bad_arguments();
        out = a;
    }
    const std::u16string name = codec_name(codec);
    if (out.empty() || name.empty() || (in != "sdl" && in.rfind("file:", 0) != 0)) return bad_arguments();
    const std::optional<int> bitrate = bitrate_text.empty() ? kDefaultBitrate : positive(bitrate_text);
    double seconds = 0;
    if (!seconds_text.empty()) {
        char* end = nullptr;
        seconds = std::strtod(seconds_text.c_str(), &end);
        if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0) return bad_arguments();
    }
    if (!bitrate) return bad_arguments();

    int channels = name == u"GSM" ? 1 : 2;
    int rate = name == u"GSM" ? 8000 : 44100;
    int bits = 16;
    int64_t file_frames = 0;
    if (in == "sdl") {
        if (!rate_text.empty() && !positive(rate_text)) return bad_arguments();
        if (!channels_text.empty() && channels_text != "1" && channels_text != "2") return bad_arguments();
        if (!rate_text.empty()) rate = *positive(rate_text);
        if (!channels_text.empty()) channels = std::stoi(channels_text);
        setenv("TOLVANE_AUDIO", "sdl", 1);
        platform::use_default_audio();
    } else {
        // The file is the microphone: the recording takes its format.
        const std::string source = in.substr(5);
        std::unique_ptr<audio::PlayChain> probe = audio::open_play_chain(liba::from_utf8(source));
        if (!probe || probe->get_format_name() != u"PCM")
            return fail(source + " is not a PCM WAV file to record from");
        audio::FileReader* reader = probe->get_reader();
        channels = reader->get_channels();
        bits = reader->get_bits();
        rate = reader->get_rate();
        file_frames = reader->get_length() / (channels * ((bits + 7) / 8));
        platform::use_file_audio(source, {}, platform::Pacing::paced);
    }

    std::unique_ptr<audio::RecordChain> chain =
        audio::make_record_chain(liba::from_utf8(out), name, channels, bits, rate, *bitrate, false);
    if (!chain)
        return fail("the " + codec + " codec cannot record " + std::to_string(rate) + " Hz, " +
                    std::to_string(channels) + " channel(s) of " + std::to_string(bits) + " bits at " +
                    std::to_string(*bitrate) + " bit/s");

    auto recorder = std::make_unique<audio::RecorderPCM>(channels, rate, bits);
    if (!recorder->is_ok()) return fail("the input device refused the format");
    audio::TimeMeter meter;
    audio::ActiveBuffer buffer;
    ProgressStage told(progress);
    audio::connect(static_cast<audio::Provider<audio::PCMData>*>(recorder.get()), &meter);
    audio::connect(static_cast<audio::Provider<audio::PCMData>*>(&meter), &buffer);
    audio::connect(static_cast<audio::Provider<audio::PCMData>*>(&buffer), &told);
    audio::connect(static_cast<audio::Provider<audio::PCMData>*>(&told), chain->get_input());
    if (!recorder->start()) {
        (void)finish_recording(std::move(recorder), buffer, *chain);
        return fail("the input device did not start");
    }

    using Clock = std::chrono::steady_clock;
    if (in == "sdl") {
        if (seconds > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        } else {
            std::fputs("recording; press Enter to stop\n", stderr);
            std::string line;
            std::getline(std::cin, line);
        }
    } else {
        // The file plays the microphone at its own pace. The device holds the
        // file's last part in a buffer that is never filled: it comes with the
        // stop, once the file's time has passed.
        auto captured = [&] { return int64_t(std::llround(meter.get_seconds() * rate)); };
        const Clock::time_point start = Clock::now();
        const auto duration = std::chrono::duration<double>(double(file_frames) / rate + 0.3);
        int64_t last = -1;
        Clock::time_point changed = start;
        for (;;) {
            const int64_t now = captured();
            if (now != last) {
                last = now;
                changed = Clock::now();
            }
            if (now >= file_frames || Clock::now() - start > duration ||
                Clock::now() - changed > std::chrono::seconds(10))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const bool ok = finish_recording(std::move(recorder), buffer, *chain);
    const int64_t captured = int64_t(std::llround(meter.get_seconds() * rate));
    if (!ok) return fail("the recording could not be written whole to " + out);
    if (in != "sdl" && captured != file_frames)
        return fail("captured " + std::to_string(captured) + " of the file's " + std::to_string(file_frames) +
                    " frames");
    return 0;
}

int convert_command(const std::vector<std::string>& args) {
    std::string bitrate_text;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (take(a, "bitrate", bitrate_text)) continue;
        if (a.rfind("--", 0) == 0) return bad_arguments();
        files.push_back(a);
    }
    const std::optional<int> bitrate = bitrate_text.empty() ? kDefaultBitrate : positive(bitrate_text);
    if (files.size() != 2 || !bitrate) return bad_arguments();

    std::unique_ptr<audio::PlayChain> source = audio::open_play_chain(liba::from_utf8(files[0]));
    if (!source) return fail(files[0] + " is not a file this program plays");
    audio::FileReader* reader = source->get_reader();
    std::unique_ptr<audio::RecordChain> chain =
        audio::make_record_chain(liba::from_utf8(files[1]), u"mp3", reader->get_channels(),
                                 reader->get_bits(), reader->get_rate(), *bitrate, false);
    if (!chain)
        return fail("the MP3 encoder cannot code " + std::to_string(reader->get_rate()) + " Hz at " +
                    std::to_string(*bitrate) + " bit/s");
    // The decoded PCM is pulled from the play chain and pushed into the encoder.
    audio::Consumer<audio::PCMData>* input = chain->get_input();
    for (;;) {
        audio::PCMData block;
        source->get_provider()->get_data(block, 5000);
        if (block.data.size() == 0) break;
        input->on_data(block);
    }
    if (!chain->finish()) return fail("the MP3 file could not be written whole to " + files[1]);
    return 0;
}

}  // namespace audiotool
