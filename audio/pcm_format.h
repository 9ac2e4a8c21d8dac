// PCMFormat: channels, bits per sample and sample rate of audio data.
#pragma once

namespace audio {

// The all-zero format stands for "unknown" and goes with empty data.
struct PCMFormat {
    int channels = 0;  // 1 mono, 2 stereo
    int bits = 0;      // 8 or 16 for PCM; 4 for ADPCM
    int rate = 0;      // sample frames per second

    PCMFormat() = default;
    PCMFormat(int channels, int bits, int rate) : channels(channels), bits(bits), rate(rate) {}

    bool operator==(const PCMFormat&) const = default;

    // Bytes of one frame (one sample of each channel); 0 for a format without
    // channels or bits, which callers take as "no whole frame".
    int bytes_per_frame() const { return channels > 0 && bits > 0 ? channels * ((bits + 7) / 8) : 0; }
};

}  // namespace audio
