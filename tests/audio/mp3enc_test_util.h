// Helpers of the MP3 encoder tests: test signals, whole-stream encoding, decoding
// with libmad and the SNR of a decoded stream against its input.
#pragma once

#include <mad.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/codecs/mp3enc/mp3enc.h"

namespace mp3test {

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
            p.samples[i * channels + c] = static_cast<int16_t>(std::lround(v * amplitude));
        }
        phase += 2 * M_PI * (50.0 + (top - 50.0) * t / seconds) / rate;
    }
    return p;
}

// Encodes the whole input in frame_samples blocks plus the flush. Empty on failure.
inline std::vector<uint8_t> encode(const Pcm& in, int kbps, std::vector<size_t>* call_sizes = nullptr) {
    std::vector<uint8_t> out;
    audio::MP3EncoderContext* ctx = audio::mp3enc_create(in.rate, in.channels, kbps);
    if (!ctx) return out;
    const int fs = audio::mp3enc_get_frame_samples(ctx);
    std::vector<int16_t> l(fs), r(fs);
    uint8_t buf[2500];
    const size_t frames = in.frames();
    for (size_t pos = 0; pos < frames; pos += fs) {
        std::fill(l.begin(), l.end(), 0);
        std::fill(r.begin(), r.end(), 0);
        const size_t n = std::min<size_t>(fs, frames - pos);
        for (size_t i = 0; i < n; ++i) {
            l[i] = in.samples[(pos + i) * in.channels];
            r[i] = in.channels > 1 ? in.samples[(pos + i) * in.channels + 1] : 0;
        }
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
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    mad_stream_buffer(&stream, data.data(), data.size());
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (stream.error == MAD_ERROR_BUFLEN) break;
            // The guard bytes at the end are not a frame; anything else is an error.
            if (stream.this_frame >= data.data() + mp3.size()) break;
            if (stream.error == MAD_ERROR_LOSTSYNC && d.frames == 0 && stream.this_frame == data.data()) {
                ++d.errors;
                continue;
            }
            ++d.errors;
            if (!MAD_RECOVERABLE(stream.error)) break;
            continue;
        }
        ++d.frames;
        mad_synth_frame(&synth, &frame);
        d.pcm.rate = static_cast<int>(synth.pcm.samplerate);
        d.pcm.channels = synth.pcm.channels;
        for (unsigned i = 0; i < synth.pcm.length; ++i) {
            for (unsigned c = 0; c < synth.pcm.channels; ++c) {
                mad_fixed_t s = synth.pcm.samples[c][i];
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
// delays 0..max_delay, skipping the first and last `margin` input frames.
struct Alignment {
    double snr_db = -1e9;
    int delay = -1;
};

inline Alignment best_snr(const Pcm& in, const Pcm& out, int max_delay, size_t margin) {
    Alignment best;
    if (in.channels != out.channels || in.frames() < 2 * margin + 1) return best;
    const size_t len = in.frames() - 2 * margin;
    for (int delay = 0; delay <= max_delay; ++delay) {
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
        const double snr = err == 0 ? 200.0 : 10 * std::log10(sig / err);
        if (snr > best.snr_db) best = {snr, delay};
    }
    return best;
}

}  // namespace mp3test
