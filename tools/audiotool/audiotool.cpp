// tolvane-audiotool: the audio engine from the command line, for developers,
// tests and benchmarks.
//
//   tolvane-audiotool play FILE [--out=sdl|file:OUT.wav|null] [--seek=SEC]
//   tolvane-audiotool info FILE
//   tolvane-audiotool record ... | convert ...   (record_commands.cpp)
//
// play: opens FILE with the first reader that accepts it (WAV PCM, Microsoft
// ADPCM, GSM 06.10, then Ogg Vorbis, then MP3), seeks, and plays it through the
// waveform player to the end. --out picks the output: a real device (sdl), a WAV file written as fast
// as the player fills buffers, or nothing (as fast); without it TOLVANE_AUDIO decides.
// Exit codes: 0 played, 1 the file or the device failed, 2 bad arguments.
//
// info: what the reader that opens FILE sees of it, one "name: value" per line
// (format, rate, channels, bits, length in seconds, bit rate, and for MP3 the
// kind of Info / Xing / VBRI frame found). Exit code 1 when no reader opens it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/chain_factory.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/file_reader.h"
#include "audio/player_pcm.h"
#include "base/utf.h"
#include "platform/audio.h"
#include "tools/audiotool/record_commands.h"

namespace {

int usage() {
    std::fputs(
        "usage: tolvane-audiotool play FILE [--out=sdl|file:OUT.wav|null] [--seek=SEC]\n"
        "       tolvane-audiotool info FILE\n",
        stderr);
    return 2;
}

// Makes the output named by --out current; false for an unknown name.
bool choose_output(std::string_view out) {
    if (out == "sdl" || out == "null") {
        // Nothing to hear: null plays as fast as the player fills buffers.
        platform::set_null_audio_pacing(platform::Pacing::unpaced);
        setenv("TOLVANE_AUDIO", std::string(out).c_str(), 1);
        platform::use_default_audio();
        return true;
    }
    if (out.rfind("file:", 0) == 0 && out.size() > 5) {
        platform::use_file_audio({}, std::string(out.substr(5)), platform::Pacing::unpaced);
        return true;
    }
    return false;
}

int play(const std::string& file, const std::string& out, const std::string& seek) {
    double seconds = 0;
    if (!seek.empty()) {
        char* end = nullptr;
        seconds = std::strtod(seek.c_str(), &end);
        if (*end != '\0' || !std::isfinite(seconds) || seconds < 0) return usage();
    }
    if (!out.empty() && !choose_output(out)) return usage();

    const std::u16string path = liba::from_utf8(file);
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain(path);
    if (!chain) {
        std::fprintf(stderr, "tolvane-audiotool: %s is not a sound file this program plays\n", file.c_str());
        return 1;
    }
    if (seconds > 0) chain->get_reader()->seek_time(seconds);

    bool ok;
    {
        audio::PlayerPCM player;
        audio::connect(chain->get_provider(), &player);
        player.play();
        while (player.is_active())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ok = player.is_ok();
        audio::connect(chain->get_provider(), nullptr);
    }
    if (!ok) {
        std::fprintf(stderr, "tolvane-audiotool: the output device refused to play %s\n", file.c_str());
        return 1;
    }
    return 0;
}

int info(const std::string& file) {
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain(liba::from_utf8(file));
    if (!chain) {
        std::fprintf(stderr, "tolvane-audiotool: %s is not a sound file this program plays\n", file.c_str());
        return 1;
    }
    audio::FileReader* reader = chain->get_reader();
    std::printf("format: %s\n", liba::to_utf8(chain->get_format_name()).c_str());
    std::printf("rate: %d\n", reader->get_rate());
    std::printf("channels: %d\n", reader->get_channels());
    std::printf("bits: %d\n", reader->get_bits());
    std::printf("length: %.3f\n", reader->get_duration());
    std::printf("bitrate: %d\n", reader->get_bitrate());
    if (auto* mp3 = dynamic_cast<audio::FileReaderMP3*>(reader))
        std::printf("info frame: %s\n", audio::mp3_stream_info_name(mp3->get_stream_info().kind));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "record")
        return audiotool::record_command({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "convert")
        return audiotool::convert_command({args.begin() + 1, args.end()});
    if (args.size() == 2 && args[0] == "info") return info(args[1]);
    if (args.size() < 2 || args[0] != "play") return usage();
    std::string out, seek;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--out=", 0) == 0) {
            out = a.substr(6);
        } else if (a.rfind("--seek=", 0) == 0) {
            seek = a.substr(7);
        } else {
            return usage();
        }
    }
    return play(args[1], out, seek);
}
