#include "audio/peaking_biquad.h"

#include <cmath>

namespace audio {

namespace {

constexpr double kQ28 = 268435456.0;  // 2^28
// Coefficients at or above this magnitude are refused: with 16-bit inputs and
// 32-bit history the 64-bit sum then cannot overflow.
constexpr double kMaxCoefficient = 65536.0;
constexpr int64_t kStabilityMargin = int64_t(1) << 8;  // 2^-20 as Q28

// Per-width sample access: the filter works on 16-bit values.
inline int to_value(int16_t s) {
    return s;
}
inline int to_value(uint8_t s) {
    return (int(s) - 128) * 256;
}
inline void store(int16_t& s, int v) {
    s = int16_t(v);
}
inline void store(uint8_t& s, int v) {
    s = uint8_t((v >> 8) + 128);
}

}  // namespace

bool PeakingBiquad::set_frequency(double hz) {
    if (!std::isfinite(hz)) return false;
    frequency = hz;
    ready = false;
    return true;
}

bool PeakingBiquad::set_bandwidth(double octaves) {
    if (!std::isfinite(octaves)) return false;
    bandwidth = octaves;
    ready = false;
    return true;
}

bool PeakingBiquad::set_gain(double db) {
    if (!std::isfinite(db)) return false;
    gain = db;
    ready = false;
    return true;
}

bool PeakingBiquad::prepare(int block_rate) {
    if (gain == 0.0 || block_rate <= 0) return false;
    if (block_rate != rate) {
        rate = block_rate;
        ready = false;
    }
    if (!ready) ready = compute_coefficients();
    return ready;
}

bool PeakingBiquad::compute_coefficients() {
    // At or above 100/201 of the rate the band is off (it would sit on Nyquist).
    if (frequency >= rate * 0.49751243781094534) return false;
    // A centre at or below 0 Hz or a bandwidth of 0 or less gives alpha <= 0: the
    // poles leave the unit circle. Such a band stays transparent.
    if (frequency <= 0.0 || bandwidth <= 0.0) return false;
    const double w0 = 6.283185307179586 * frequency / rate;
    const double A = std::pow(10.0, gain * 0.025);
    const double alpha = std::sin(w0) * std::sinh(0.34657359027997264 * bandwidth);
    const double a0 = 1.0 + alpha / A;
    const double c[5] = {(1.0 + alpha * A) / a0, -2.0 * std::cos(w0) / a0, (1.0 - alpha * A) / a0,
                         -2.0 * std::cos(w0) / a0, (1.0 - alpha / A) / a0};
    for (double v : c) {
        if (!std::isfinite(v) || std::fabs(v) >= kMaxCoefficient) return false;
    }
    const int64_t q[5] = {int64_t(c[0] * kQ28), int64_t(c[1] * kQ28), int64_t(c[2] * kQ28),
                          int64_t(c[3] * kQ28), int64_t(c[4] * kQ28)};
    // Stability triangle of the quantised feedback pair, |a2| < 1 and |a1| < 1 + a2,
    // with a margin of 2^-20: a band settles instead of ringing for ever. Real
    // bands stay far inside it (a 10 Hz centre at 48 kHz is 2^-19 from the edge).
    const int64_t edge = (int64_t(1) << 28) - kStabilityMargin;
    if (q[4] >= edge || q[4] <= -edge || q[3] >= edge + q[4] || -q[3] >= edge + q[4]) return false;
    b0 = q[0];
    b1 = q[1];
    b2 = q[2];
    a1 = q[3];
    a2 = q[4];
    clear_history();
    return true;
}

void PeakingBiquad::clear_history() {
    for (int c = 0; c < 2; ++c)
        y1[c] = y2[c] = x1[c] = x2[c] = r1[c] = r2[c] = 0;
}

template <class Sample>
void PeakingBiquad::run(Sample* samples, int count, int channels) {
    int c = 0;
    for (int n = 0; n < count; ++n) {
        const int x = to_value(samples[n]);
        // Q28 sum: coefficients (< 2^44) × 16-bit inputs and 32-bit outputs, plus the
        // fractions of the last two outputs (< 2^27 each, × coefficients < 2^30,
        // shifted back to Q28).
        const int64_t acc =
            b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c] - ((a1 * r1[c] + a2 * r2[c]) >> 28);
        // Rounded to the nearest sample; the fraction left over is fed back with the
        // next samples, so the feedback never amplifies the rounding (which would
        // otherwise put an offset of thousands of steps on a bass band).
        const int64_t shifted = (acc + (int64_t(1) << 27)) >> 28;
        int out;
        if (shifted > 32767) {
            out = 32767;
            ++clip_count;
        } else if (shifted < -32768) {
            out = -32768;
            ++clip_count;
        } else {
            out = int(shifted);
        }
        store(samples[n], out);
        x2[c] = x1[c];
        x1[c] = int16_t(x);
        y2[c] = y1[c];
        y1[c] = int32_t(shifted);  // low 32 bits, unsaturated
        r2[c] = r1[c];
        r1[c] = acc - shifted * (int64_t(1) << 28);
        if (channels == 2) c ^= 1;
    }
}

void PeakingBiquad::filter(int16_t* samples, int count, int channels) {
    run(samples, count, channels);
}

void PeakingBiquad::filter(uint8_t* samples, int count, int channels) {
    run(samples, count, channels);
}

}  // namespace audio
