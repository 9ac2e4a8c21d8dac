// Bench tool of bench/mp3enc_vs_lame.sh:
//   mp3enc_yardstick encode IN.wav OUT.mp3 KBPS   encodes a 16-bit WAV with our encoder
//   mp3enc_yardstick snr REF.wav TEST.mp3          decodes with libmad, aligns, prints SNR dB
#include <mad.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/codecs/mp3enc/mp3enc.h"

namespace {

struct Pcm {
    int rate = 0, channels = 0;
    std::vector<int16_t> samples;  // interleaved
};

std::vector<uint8_t> read_all(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool read_wav(const char* path, Pcm& p) {
    const auto b = read_all(path);
    auto u32 = [&](size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
    };
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && body + 16 <= b.size()) {
            p.channels = static_cast<int>(u16(body + 2));
            p.rate = static_cast<int>(u32(body + 4));
            if (u16(body + 14) != 16) return false;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            const size_t n = std::min<size_t>(size, b.size() - body) / 2;
            p.samples.resize(n);
            for (size_t i = 0; i < n; ++i)
                p.samples[i] = static_cast<int16_t>(u16(body + 2 * i));
            return p.channels > 0;
        }
        at = body + size + (size & 1);
    }
    return false;
}

int encode(const char* in_path, const char* out_path, int kbps) {
    Pcm in;
    if (!read_wav(in_path, in) || in.channels > 2) return 2;
    audio::MP3EncoderContext* ctx = audio::mp3enc_create(in.rate, in.channels, kbps);
    if (!ctx) return 3;
    FILE* out = std::fopen(out_path, "wb");
    if (!out) return 4;
    const int fs = audio::mp3enc_get_frame_samples(ctx);
    std::vector<int16_t> l(fs), r(fs);
    uint8_t buf[2500];
    const size_t frames = in.samples.size() / in.channels;
    for (size_t pos = 0; pos < frames; pos += fs) {
        for (int i = 0; i < fs; ++i) {
            const bool inside = pos + i < frames;
            l[i] = inside ? in.samples[(pos + i) * in.channels] : 0;
            r[i] = inside ? in.samples[(pos + i) * in.channels + in.channels - 1] : 0;
        }
        const int n = audio::mp3enc_encode(ctx, l.data(), r.data(), fs, buf, sizeof buf);
        if (n < 0) return 5;
        std::fwrite(buf, 1, n, out);
    }
    for (int n; (n = audio::mp3enc_flush(ctx, buf, sizeof buf)) > 0;)
        std::fwrite(buf, 1, n, out);
    audio::mp3enc_release(ctx);
    return std::fclose(out) == 0 ? 0 : 4;
}

Pcm decode(const char* path) {
    Pcm p;
    auto data = read_all(path);
    const size_t size = data.size();
    data.resize(size + MAD_BUFFER_GUARD, 0);
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, data.data(), data.size());
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (stream.error == MAD_ERROR_BUFLEN || stream.this_frame >= data.data() + size) break;
            if (MAD_RECOVERABLE(stream.error)) continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        p.rate = static_cast<int>(synth.pcm.samplerate);
        p.channels = synth.pcm.channels;
        for (unsigned i = 0; i < synth.pcm.length; ++i)
            for (unsigned c = 0; c < synth.pcm.channels; ++c) {
                mad_fixed_t s = synth.pcm.samples[c][i] + (1L << (MAD_F_FRACBITS - 16));
                s = std::clamp<mad_fixed_t>(s, -MAD_F_ONE, MAD_F_ONE - 1);
                p.samples.push_back(static_cast<int16_t>(s >> (MAD_F_FRACBITS + 1 - 16)));
            }
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return p;
}

// SNR of the decoded stream at the delay (0 to 4000 samples) that fits best.
int snr(const char* ref_path, const char* mp3_path) {
    Pcm ref;
    if (!read_wav(ref_path, ref)) return 2;
    const Pcm out = decode(mp3_path);
    if (out.channels != ref.channels || out.rate != ref.rate) return 3;
    const size_t ch = ref.channels, frames = ref.samples.size() / ch, margin = 4096;
    if (frames < 3 * margin) return 3;
    auto error_at = [&](size_t delay, size_t step) {
        double sig = 0, err = 0;
        for (size_t i = margin; i + margin < frames && (i + delay) * ch + ch <= out.samples.size(); i += step)
            for (size_t c = 0; c < ch; ++c) {
                const double a = ref.samples[i * ch + c], b = out.samples[(i + delay) * ch + c];
                sig += a * a;
                err += (a - b) * (a - b);
            }
        return err > 0 ? 10 * std::log10(sig / err) : 200.0;
    };
    size_t best = 0;
    double best_snr = -1e9;
    for (size_t d = 0; d <= 4000; ++d) {
        const double s = error_at(d, 7);
        if (s > best_snr) best_snr = s, best = d;
    }
    std::printf("%.2f\n", error_at(best, 1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "encode") == 0) return encode(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "snr") == 0) return snr(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s encode IN.wav OUT.mp3 KBPS | snr REF.wav TEST.mp3\n", argv[0]);
    return 1;
}
