// MP3 test files: synthetic frame streams for the reader, lame-made files for
// the decoder, and playing a file through the reader and decoder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/codecs/decoder_mp3.h"
#include "audio/codecs/file_reader_mp3.h"
#include "base/utf.h"
#include "support/test_support.h"

namespace test {

// n frames of the given 4-byte header, frame i filled with fill_byte + i * step
// after the header (zeros decode to silence), padded as the header says.
inline std::vector<uint8_t> mp3_frames(const std::vector<uint8_t>& header, int n, uint8_t fill_byte = 0,
                                       int step = 0) {
    audio::MPEGAudioHeader h;
    if (!audio::parse_mpeg_audio_header(header.data(), h)) return {};
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), size_t(h.frame_bytes - 4), uint8_t(fill_byte + i * step));
    }
    return out;
}

inline std::u16string u16(const std::string& path) {
    return liba::from_utf8(path);
}

// Every frame the reader serves, in order.
inline std::vector<audio::MP3Data> read_frames(audio::FileReaderMP3& reader) {
    std::vector<audio::MP3Data> frames;
    for (;;) {
        audio::MP3Data d;
        reader.get_data(d, 1);
        if (d.data.size() == 0) break;
        frames.push_back(d);
    }
    return frames;
}

// A sox-made test signal (a sweep and a tone) encoded by lame with
// the given arguments; returns the path.
inline std::string lame_file(const std::string& name, int rate, int channels, double seconds,
                             const std::vector<std::string>& lame_args) {
    const std::string wav = (temp_dir() / (name + ".wav")).string();
    const std::string mp3 = (temp_dir() / name).string();
    auto r = run({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16", wav,
                  "synth", std::to_string(seconds), "sine", "300-3000", "sine", "1234", "gain", "-3"});
    if (r.exit_code != 0) return {};
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), lame_args.begin(), lame_args.end());
    argv.push_back(wav);
    argv.push_back(mp3);
    r = run(argv);
    return r.exit_code == 0 ? mp3 : std::string();
}

// A sox-made sweep of the given length encoded by ffmpeg (libmp3lame, 44.1 kHz
// stereo) behind an ID3v2 tag with a title and a cover picture of about 52 KB,
// with the given further arguments; returns the path, empty on failure (the
// tools' messages in *why).
inline std::string ffmpeg_tagged_file(const std::string& name, double seconds,
                                      const std::vector<std::string>& args, std::string* why) {
    const std::string wav = (temp_dir() / (name + ".wav")).string();
    const std::string cover = (temp_dir() / (name + ".bmp")).string();
    const std::string mp3 = (temp_dir() / name).string();
    auto r = run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", std::to_string(seconds), "sine",
                  "300-3000", "gain", "-3"});
    if (r.exit_code == 0)
        r = run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=132x132",
                 "-frames:v", "1", "-pix_fmt", "bgr24", cover});
    if (r.exit_code == 0) {
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav, "-i", cover,
                                         "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy",
                                         "-id3v2_version", "3", "-metadata", "title=Kept"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(mp3);
        r = run(argv);
    }
    if (why) *why = r.err;
    return r.exit_code == 0 ? mp3 : std::string();
}

// The length the ID3v2 tag (version 2.3 or 2.4) at the start of an MP3 file
// tells: the text of its TLEN frame after the encoding byte, and the offset
// of that text; text empty when the tag has no TLEN frame.
struct TagLength {
    std::string text;
    size_t at = 0;
};
inline TagLength tag_length(const std::vector<uint8_t>& file) {
    TagLength found;
    if (file.size() < 10 || file[0] != 'I' || file[1] != 'D' || file[2] != '3') return found;
    auto number = [&](size_t at, int bits) {
        size_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << bits | file[at + i];
        return v;
    };
    const size_t end = std::min(file.size(), 10 + number(6, 7));
    for (size_t at = 10; at + 10 <= end && file[at] != 0;) {
        const size_t size = number(at + 4, file[3] == 4 ? 7 : 8);
        if (std::string(file.begin() + long(at), file.begin() + long(at) + 4) == "TLEN" &&
            at + 10 + size <= end) {
            found.at = at + 11;
            found.text.assign(file.begin() + long(at) + 11, file.begin() + long(at + 10 + size));
            return found;
        }
        at += 10 + size;
    }
    return found;
}

// The sample frames sox decodes of an MP3 file: a TLEN frame's length cuts its decoding.
inline size_t sox_decoded_frames(const std::string& path, int channels) {
    const auto r = run({"sox", "-t", "mp3", path, "-t", "raw", "-e", "signed", "-b", "16", "-"});
    return r.exit_code == 0 ? r.out.size() / 2 / size_t(channels) : 0;
}

// What mpg123 decodes of a file, in sample frames, every frame whole (no gapless trimming).
inline size_t mpg123_whole_frames(const std::string& path, int channels) {
    const auto r = run({"mpg123", "-q", "-s", "--no-gapless", path});
    return r.exit_code == 0 ? r.out.size() / 2 / size_t(channels) : 0;
}

}  // namespace test
