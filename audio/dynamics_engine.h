// DynamicsEngine: reshapes the loudness of audio with a static gain curve
// (booster or expander, noise gate, ceiling) applied per half-wave: each
// half-wave takes the gain of the dominant peak it belongs to, and the gain moves
// smoothly between peaks, so the waveform keeps its shape. It looks ahead a tenth
// of a second to decide which peaks dominate, and it rebuilds 16-bit half-waves
// that were clipped at full scale before applying the curve.
//
// Fixed point: gains are Q14 in int64_t (16384 = unity, up to 2^22 for the
// quietest peaks); a gained sample is (x × g) / 16384 and a ramp sample
// x × ((L - t) × g0 + t × g1) / (L × 16384), both on 64 bits (at most
// 2^15 × 2^25 × 2^22 = 2^62) and rounded toward zero once. Floating point serves
// only the curve and the clip repair's estimates.
#pragma once

#include <cstdint>
#include <vector>

namespace audio {

class DynamicsEngine {
  public:
    static constexpr int kCurveSize = 256;

    // Identity curve, no peak history.
    DynamicsEngine();

    // Builds the curve from a booster (amount > 0) or expander (amount < 0) of
    // -256..256, a noise gate of 0..256 and a ceiling of 0..256; all three 0 give
    // the identity. Out-of-range values are refused (false, nothing changes).
    bool set_curve(int amount, int gate, int ceiling);
    // Copies kCurveSize entries, or with null restores the identity.
    void set_table(const int32_t* table);
    // True while the curve is the identity: data then passes untouched.
    bool is_identity() const { return identity; }
    // Entry k: the output magnitude, in units of 128, for the input (k + 1) × 128.
    const int32_t* get_curve() const { return curve; }

    // The target magnitude × 16384 for a sample s of the 16-bit range.
    int64_t curve_at(int s) const;
    // The Q14 gain for a peak s (0 for 0).
    int64_t gain_of(int s) const;

    // Forgets the peak history: the next data starts afresh.
    void reset();
    // Forgets the last dominant peaks only (after a curve change): the samples
    // already gained keep their gain and are not gained again.
    void forget_peaks() { last_peak[0] = last_peak[1] = 0; }

    // Processes bytes of interleaved 8- or 16-bit PCM (1 or 2 channels) in place.
    // Returns the bytes from the start that are finished; the caller keeps the rest
    // and hands it in again, followed by more data. With final everything is
    // finished and the history is forgotten. Unsupported formats finish nothing.
    int process(uint8_t* data, int bytes, int rate, int channels, int bits, bool final);

    // Per channel, for tests: the last dominant peak and the frame up to which gains
    // are applied, relative to the start of the data kept.
    int get_last_peak(int channel) const { return last_peak[channel]; }
    int get_position(int channel) const { return position[channel]; }
    // Output samples saturated so far.
    int64_t get_clip_count() const { return clip_count; }

  private:
    struct Best {
        int end;       // end of the half-wave whose peak dominated furthest
        int peak;      // that peak
        int distance;  // how far it dominated
    };
    template <class View>
    void gain_pass(View& v, int channel, int frames, int limit, int look, bool final, Best& best);
    template <class View>
    void ramp(View& v, int from, int to, int64_t g0, int64_t g1);
    void declip_pass(int16_t* samples, int step, int channel, int frames, int limit, bool final);
    void declip(int16_t* samples, int n, int step);

    bool identity = true;
    int32_t curve[kCurveSize];
    int last_peak[2] = {};
    int position[2] = {};
    // Frame up to which the clip repair has run: it never runs twice over samples.
    int declipped[2] = {};
    int64_t clip_count = 0;

    struct Run {
        int start, end, value;
        double x;  // apex position
        int64_t peak;
        bool usable;
    };
    std::vector<Run> runs;  // scratch of the clip repair
};

}  // namespace audio
