// Bench tool of bench/mp3enc_vs_lame.sh:
//   mp3enc_yardstick encode IN.wav OUT.mp3 KBPS   encodes a 16-bit WAV with our encoder
//   mp3enc_yardstick snr REF.wav TEST.mp3          decodes with libmad, aligns, prints SNR dB
// The WAV reader, the whole-stream encoder and the libmad decoder are the tests' own.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/audio/mp3enc_test_util.h"

namespace {

int encode(const char* in_path, const char* out_path, int kbps) {
    const mp3test::Pcm in = mp3test::read_wav(in_path);
    if (in.channels < 1 || in.channels > 2) return 2;
    const auto mp3 = mp3test::encode(in, kbps);
    if (mp3.empty()) return 3;
    std::ofstream out(out_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
    return out ? 0 : 4;
}

// SNR of the decoded stream at the delay (0 to 4000 samples) that fits best: a coarse
// search over every 7th sample, then the exact figure at the delay found.
int snr(const char* ref_path, const char* mp3_path) {
    const mp3test::Pcm ref = mp3test::read_wav(ref_path);
    std::ifstream f(mp3_path, std::ios::binary);
    const std::vector<uint8_t> mp3((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const mp3test::Pcm out = mp3test::decode(mp3).pcm;
    if (out.channels != ref.channels || out.rate != ref.rate) return 3;
    const size_t ch = ref.channels, frames = ref.frames(), margin = 4096;
    if (frames < 3 * margin) return 3;
    auto snr_at = [&](size_t delay, size_t step) {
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
        const double s = snr_at(d, 7);
        if (s > best_snr) best_snr = s, best = d;
    }
    std::printf("%.2f\n", snr_at(best, 1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "encode") == 0) return encode(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "snr") == 0) return snr(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s encode IN.wav OUT.mp3 KBPS | snr REF.wav TEST.mp3\n", argv[0]);
    return 1;
}
