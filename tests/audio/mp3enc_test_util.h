// Helpers of the MP3 encoder tests: test signals, whole-stream encoding, decoding
// with libmad and the SNR of a decoded stream against its input.
#pragma once

#include <mad.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/codecs/mp3enc/mp3enc.h"

namespace mp3test {

// Lets the Context alias release an encoder through mp3enc_release.
struct ContextDeleter {
    void operator()(audio::MP3EncoderContext* c) const { audio::mp3enc_release(c); }
};
// An encoder context released at scope end.
using Context = std::unique_ptr<audio::MP3EncoderContext, ContextDeleter>;

// Interleaved 16-bit samples.
struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
    // Gives zero when channels is zero instead of dividing by it.
    size_t frames() const { return channels ? samples.size() / channels : 0; }
};

enum class Signal { sine, noise, sweep, silence, two_tones };

inline const char* signal_name(Signal s) {
    switch (s) {
        case Signal::sine:
            return "sine";
        case Signal::noise:
            return "noise";
        case Signal::sweep:
            return "sweep";
        case Signal::silence:
            return "silence";
        case Signal::two_tones:
            return "two_tones";
    }
    return "?";
}

// A test signal; the second channel is a different but related one.
inline Pcm make_signal(Signal kind, int rate, int channels, double seconds, double amplitude = 12000) {
    Pcm p{rate, channels, {}};
    const size_t n = static_cast<size_t>(seconds * rate);
    p.samples.resize(n * channels);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    // The sweep's top frequency is 45 % of the rate, capped at 16 kHz: 3600 Hz at 8000 Hz, and
    // 16000 Hz at 44100 Hz.
    const double top = std::min(0.45 * rate, 16000.0);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            double v = 0;
            switch (kind) {
                case Signal::sine:
                    v = std::sin(2 * M_PI * (c ? 660.0 : 440.0) * t);
                    break;
                case Signal::two_tones:
                    v = 0.7 * std::sin(2 * M_PI * 330.0 * t) +
                        0.3 * std::sin(2 * M_PI * (c ? 2500.0 : 1800.0) * t);
                    break;
                case Signal::noise:
                    v = uni(rng) * 0.6;
                    break;
                case Signal::sweep:
                    v = std::sin(phase + c * 0.5);
                    break;
                case Signal::silence:
                    v = 0;
                    break;
            }
            // Every signal stays within ±1 before scaling (two_tones peaks at 0.7 + 0.3), so the
            // default amplitude of 12000 fits in int16.
            p.samples[i * channels + c] = static_cast<int16_t>(std::lround(v * amplitude));
        }
        // The phase advances once per frame, after all channels are written, so the instantaneous
        // frequency rises linearly from 50 Hz to top over the given duration.
        phase += 2 * M_PI * (50.0 + (top - 50.0) * t / seconds) / rate;
    }
    return p;
}

// Encodes the whole input in frame_samples blocks plus the flush. Empty on failure.
inline std::vector<uint8_t> encode(const Pcm& in, int kbps, std::vector<size_t>* call_sizes = nullptr) {
    std::vector<uint8_t> out;
    // A rate, channel count or bit rate that create refuses makes the result empty.
    audio::MP3EncoderContext* ctx = audio::mp3enc_create(in.rate, in.channels, kbps);
    if (!ctx) return out;
    const int fs = audio::mp3enc_get_frame_samples(ctx);
    std::vector<int16_t> l(fs), r(fs);
    uint8_t buf[2500];
    const size_t frames = in.frames();
    for (size_t pos = 0; pos < frames; pos += fs) {
        // Zeroing first pads the final partial block with silence instead of leftover samples from
        // the previous block; mono input sends an all-zero right buffer.
        std::fill(l.begin(), l.end(), 0);
        std::fill(r.begin(), r.end(), 0);
        const size_t n = std::min<size_t>(fs, frames - pos);
        for (size_t i = 0; i < n; ++i) {
            l[i] = in.samples[(pos + i) * in.channels];
            r[i] = in.channels > 1 ? in.samples[(pos + i) * in.channels + 1] : 0;
        }
        // Every call passes exactly fs samples per channel; call_sizes, when given, records the
        // bytes returned by each call.
        const int got = audio::mp3enc_encode(ctx, l.data(), r.data(), fs, buf, sizeof buf);
        if (got < 0) {
            audio::mp3enc_release(ctx);
            return {};
        }
        if (call_sizes) call_sizes->push_back(got);
        out.insert(out.end(), buf, buf + got);
    }
    // A flush that does not fit hands over what it could; it is called until it has nothing left.
    for (;;) {
        const int got = audio::mp3enc_flush(ctx, buf, sizeof buf);
        if (got < 0) {
            audio::mp3enc_release(ctx);
            return {};
        }
        if (got == 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    audio::mp3enc_release(ctx);
    return out;
}

struct Decoded {
    Pcm pcm;
    int frames = 0;
    int errors = 0;  // recoverable and fatal decoding errors
};

// Decodes a whole MP3 stream with libmad into 16-bit samples (rounded, clipped).
inline Decoded decode(const std::vector<uint8_t>& mp3) {
    Decoded d;
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    std::vector<uint8_t> data(mp3);
    // libmad needs MAD_BUFFER_GUARD bytes past the data to decode the last frame; zeros are
    // appended to a copy so the caller's vector is left as it is.
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    mad_stream_buffer(&stream, data.data(), data.size());
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            // MAD_ERROR_BUFLEN means no complete frame remains.
            if (stream.error == MAD_ERROR_BUFLEN) break;
            // The guard bytes at the end are not a frame; anything else is an error.
            if (stream.this_frame >= data.data() + mp3.size()) break;
            // Lost sync at the very first byte, before any frame, is counted as an error; decoding
            // then continues.
            if (stream.error == MAD_ERROR_LOSTSYNC && d.frames == 0 && stream.this_frame == data.data()) {
                ++d.errors;
                continue;
            }
            ++d.errors;
            // Recoverable errors are counted and skipped, and any other error ends decoding.
            if (!MAD_RECOVERABLE(stream.error)) break;
            continue;
        }
        ++d.frames;
        mad_synth_frame(&synth, &frame);
        // Rate and channel count are overwritten by each frame, so the last decoded frame sets
        // them.
        d.pcm.rate = static_cast<int>(synth.pcm.samplerate);
        d.pcm.channels = synth.pcm.channels;
        for (unsigned i = 0; i < synth.pcm.length; ++i) {
            for (unsigned c = 0; c < synth.pcm.channels; ++c) {
                mad_fixed_t s = synth.pcm.samples[c][i];
                // With libmad's 28 fraction bits, adding 1 << 12 rounds to the nearest 16-bit
                // step, and the clamp keeps the shift by 13 inside int16: MAD_F_ONE becomes 32767
                // and -MAD_F_ONE becomes -32768.
                s += 1L << (MAD_F_FRACBITS - 16);
                s = std::clamp<mad_fixed_t>(s, -MAD_F_ONE, MAD_F_ONE - 1);
                d.pcm.samples.push_back(static_cast<int16_t>(s >> (MAD_F_FRACBITS + 1 - 16)));
            }
        }
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return d;
}

// The best SNR (dB, all channels) of the decoded stream against the input over
// delays min_delay..max_delay, skipping the first and last `margin` input frames.
// This encoder's 528 samples of lead-in plus libmad's 577 make 1105.
struct Alignment {
    // The default values mean that no delay could be compared.
    double snr_db = -1e9;
    int delay = -1;
};
constexpr int kCodecDelay = 1105;

inline Alignment best_snr(const Pcm& in, const Pcm& out, int min_delay, int max_delay, size_t margin) {
    Alignment best;
    // Mismatched channel counts, or too few frames to leave at least one between the margins,
    // return the default.
    if (in.channels != out.channels || in.frames() < 2 * margin + 1) return best;
    const size_t len = in.frames() - 2 * margin;
    for (int delay = min_delay; delay <= max_delay; ++delay) {
        // Larger delays need even more output, so the search stops at the first delay that runs
        // past the end. For example, 44100 input frames with a margin of 1000 compare 42100
        // frames, and delay 1105 needs at least 44205 output frames.
        if (margin + delay + len > out.frames()) break;
        double sig = 0, err = 0;
        for (size_t i = margin; i < margin + len; i += 1) {
            for (int c = 0; c < in.channels; ++c) {
                const double a = in.samples[i * in.channels + c];
                const double b = out.samples[(i + delay) * out.channels + c];
                sig += a * a;
                err += (a - b) * (a - b);
            }
        }
        // Identical signals would divide by zero, so they score a fixed 200 dB.
        const double snr = err == 0 ? 200.0 : 10 * std::log10(sig / err);
        if (snr > best.snr_db) best = {snr, delay};
    }
    return best;
}

// Reads a 16-bit PCM WAV file (as sox and espeak-ng write them). Empty on failure.
inline Pcm read_wav(const std::filesystem::path& path) {
    Pcm p;
    std::ifstream f(path, std::ios::binary);
    // A missing or unreadable file gives an empty buffer, which the header check below rejects.
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Both readers assemble little-endian values byte by byte.
    auto u32 = [&](size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
    };
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return p;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        // Channels sit at offset 2 of the fmt body, the rate at 4 and bits per sample at 14;
        // anything but 16-bit samples gives an empty result.
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && body + 16 <= b.size()) {
            p.channels = static_cast<int>(u16(body + 2));
            p.rate = static_cast<int>(u32(body + 4));
            if (u16(body + 14) != 16) return {};
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            // The data size is clipped to the bytes actually present; the samples stay
            // interleaved, and an odd trailing byte is dropped. A data chunk met before any fmt
            // chunk leaves rate and channels at zero.
            const size_t n = std::min<size_t>(size, b.size() - body) / 2;
            p.samples.resize(n);
            for (size_t i = 0; i < n; ++i)
                p.samples[i] = static_cast<int16_t>(u16(body + 2 * i));
            return p;
        }
        // Chunks of odd size are followed by one pad byte, which is skipped.
        at = body + size + (size & 1);
    }
    return {};
}

// One frame of a stream we wrote, with its side information.
struct FrameInfo {
    size_t offset = 0, size = 0;
    int version = 0, bitrate_index = 0, samplerate_index = 0, padding = 0, protection = 0, mode = 0,
        mode_ext = 0;
    int main_data_begin = 0;
    int scfsi[2][4] = {};
    struct Granule {
        int part2_3_length, big_values, global_gain, scalefac_compress, table_select[3], count1table_select;
    } gr[2][2] = {};
};

// Walks the stream frame by frame from its first byte. Stops at the first byte that
// does not start a frame; *end receives where the walk stopped.
inline std::vector<FrameInfo> parse_frames(const std::vector<uint8_t>& mp3, size_t* end) {
    static const int kBitrates[2][16] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    static const int kRates[3][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}, {11025, 12000, 8000}};
    std::vector<FrameInfo> frames;
    size_t at = 0;
    while (at + 4 <= mp3.size()) {
        const uint8_t* h = mp3.data() + at;
        const bool mpeg25 = h[0] == 0xff && (h[1] & 0xf0) == 0xe0;
        // The second byte's top nibble must be F (MPEG-1 or 2) or E (MPEG-2.5), and the layer bits
        // must read 01, which is Layer III.
        if (h[0] != 0xff || ((h[1] & 0xf0) != 0xf0 && !mpeg25) || (h[1] & 0x06) != 0x02) break;
        FrameInfo fi;
        fi.offset = at;
        // version is the raw header bit: 1 for MPEG-1, and 0 for MPEG-2 and MPEG-2.5, which select
        // rate rows 0 and 2.
        fi.version = (h[1] >> 3) & 1;
        fi.protection = h[1] & 1;
        fi.bitrate_index = h[2] >> 4;
        fi.samplerate_index = (h[2] >> 2) & 3;
        fi.padding = (h[2] >> 1) & 1;
        fi.mode = h[3] >> 6;
        fi.mode_ext = (h[3] >> 4) & 3;
        if (fi.samplerate_index == 3 || fi.bitrate_index == 0 || fi.bitrate_index == 15) break;
        const int rate = kRates[mpeg25 ? 2 : fi.version][fi.samplerate_index];
        const int kbps = kBitrates[fi.version][fi.bitrate_index];
        // Worked example: MPEG-1 at 128 kbit/s and 44100 Hz gives trunc(144000 * 128 / 44100) =
        // 417 bytes, or 418 with padding.
        fi.size = static_cast<size_t>((fi.version ? 144000 : 72000) * kbps / rate + fi.padding);
        if (at + fi.size > mp3.size()) break;
        // Side information.
        size_t bit = (at + 4) * 8;
        auto get = [&](int n) {
            int v = 0;
            for (int i = 0; i < n; ++i, ++bit)
                v = v << 1 | ((mp3[bit >> 3] >> (7 - (bit & 7))) & 1);
            return v;
        };
        const int channels = fi.mode == 3 ? 1 : 2;
        const int granules = fi.version ? 2 : 1;
        fi.main_data_begin = get(fi.version ? 9 : 8);
        get(fi.version ? (channels == 2 ? 3 : 5) : (channels == 2 ? 2 : 1));
        if (fi.version)
            for (int ch = 0; ch < channels; ++ch)
                for (int k = 0; k < 4; ++k)
                    fi.scfsi[ch][k] = get(1);
        for (int gr = 0; gr < granules; ++gr)
            for (int ch = 0; ch < channels; ++ch) {
                auto& g = fi.gr[gr][ch];
                g.part2_3_length = get(12);
                g.big_values = get(9);
                g.global_gain = get(8);
                g.scalefac_compress = get(fi.version ? 4 : 9);
                // A set window-switching flag selects a layout this walker does not read; it
                // returns the frames so far and leaves *end unchanged.
                if (get(1)) return frames;  // window switching never written
                for (int& t : g.table_select)
                    t = get(5);
                get(4 + 3);
                if (fi.version) get(1);
                get(1);
                g.count1table_select = get(1);
            }
        frames.push_back(fi);
        // The next frame must start right after this one, so any gap or stray byte ends the walk.
        at += fi.size;
    }
    if (end) *end = at;
    return frames;
}

}  // namespace mp3test
