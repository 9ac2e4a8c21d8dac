// Writes the recorder's start and end sounds into the folder given: a short
// rising beep ("Voicbeep.wav") and a falling one ("RecEnd.wav"), 16-bit mono.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "audio/codecs/file_writer_wav.h"
#include "base/utf.h"

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 0.15;
constexpr double kFadeSeconds = 0.01;

// A sine sweeping from one frequency to another, faded in and out so it does not click.
bool write_sweep(const std::string& path, double from_hz, double to_hz) {
    const int frames = int(kRate * kSeconds);
    const int fade = int(kRate * kFadeSeconds);
    std::vector<int16_t> samples(size_t(frames), 0);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double hz = from_hz + (to_hz - from_hz) * i / frames;
        phase += 2 * std::numbers::pi * hz / kRate;
        const double envelope = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
        samples[size_t(i)] = int16_t(std::lround(12000 * envelope * std::sin(phase)));
    }
    audio::FileWriterWAVPCM writer(liba::from_utf8(path), false);
    writer.on_data(audio::PCMData(SharedBuffer(int(samples.size() * 2), samples.data()),
                                  audio::PCMFormat(1, 16, kRate)));
    return writer.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvane-beeps FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = write_sweep(folder + "/Voicbeep.wav", 700, 1400) && write_sweep(folder + "/RecEnd.wav", 1400, 700);
    if (!ok) std::fprintf(stderr, "tolvane-beeps: cannot write the sounds into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
