// PeakingBiquad: one peaking-equaliser band (a second-order filter with a centre
// frequency, a bandwidth in octaves and a gain in dB) over interleaved 8- or
// 16-bit PCM, mono or stereo, in fixed point.
//
// Coefficients are Q28 in int64_t (value × 2^28, LSB 3.7e-9). Products of a
// coefficient and a sign-extended sample or history value are accumulated in 64
// bits; one rounding shift right by 28 per sample turns the sum back into sample
// units, and the Q28 fraction it drops is fed back with the next two samples
// (error feedback), so the output stays within one step of the exact filter even
// for bass bands whose feedback gain is in the thousands. Coefficients are kept
// below 2^16 in magnitude (2^44 as Q28) and the feedback pair inside the
// stability triangle, so the sum stays below 2^62.
#pragma once

#include <cstdint>

namespace audio {

class PeakingBiquad {
  public:
    PeakingBiquad() = default;

    // Parameter setters: a non-finite value is refused (false, nothing changes);
    // otherwise the value is stored and the coefficients are recomputed before the
    // next filtered block.
    bool set_frequency(double hz);
    bool set_bandwidth(double octaves);
    bool set_gain(double db);

    double get_frequency() const { return frequency; }
    double get_bandwidth() const { return bandwidth; }
    double get_gain() const { return gain; }

    // Readies the coefficients for a block at this sample rate (a new rate
    // recomputes them and clears the history). False when the band is transparent:
    // gain exactly 0 dB, a rate of 0 or less, a centre frequency at or above 100/201
    // of the rate, or parameters that would make the filter unstable or overflow.
    bool prepare(int rate);

    // Filters count interleaved samples in place; the channel index starts at 0 with
    // every call. Call only after prepare() returned true for this block's rate.
    // Outputs beyond the sample range saturate and are counted.
    void filter(int16_t* samples, int count, int channels);
    // 8-bit samples: unsigned around 128, computed on (byte - 128) × 256.
    void filter(uint8_t* samples, int count, int channels);

    // The Q28 coefficients in force (for tests); meaningful after prepare().
    int64_t get_b0() const { return b0; }
    int64_t get_b1() const { return b1; }
    int64_t get_b2() const { return b2; }
    int64_t get_a1() const { return a1; }
    int64_t get_a2() const { return a2; }

    // Output samples saturated so far.
    int64_t get_clip_count() const { return clip_count; }

  private:
    bool compute_coefficients();
    void clear_history();
    template <class Sample>
    void run(Sample* samples, int count, int channels);

    double frequency = 1000.0;  // Hz
    double bandwidth = 1.0;     // octaves
    double gain = 0.0;          // dB
    int rate = 44100;           // the rate the coefficients were computed for
    bool ready = false;

    int64_t a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;  // Q28
    int32_t y1[2] = {}, y2[2] = {};                  // last outputs before saturation
    int16_t x1[2] = {}, x2[2] = {};                  // last inputs
    int64_t r1[2] = {}, r2[2] = {};                  // Q28 fractions dropped from y1, y2
    int64_t clip_count = 0;
};

}  // namespace audio
