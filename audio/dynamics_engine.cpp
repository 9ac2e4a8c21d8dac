#include "audio/dynamics_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace audio {

namespace {

constexpr int kClipEstimateCap = 49152;  // 1.5 × full scale

// 16-bit samples of one channel: gained and ramped values saturate.
struct View16 {
    int16_t* p;
    int step;
    int64_t& clips;

    int get(int k) const { return p[size_t(k) * step]; }
    void put(int k, int64_t v) {
        if (v > 32767) {
            v = 32767;
            ++clips;
        } else if (v < -32768) {
            v = -32768;
            ++clips;
        }
        p[size_t(k) * step] = int16_t(v);
    }
    void gain(int k, int64_t g) { put(k, get(k) * g / 16384); }
    void ramp(int k, int64_t num, int64_t den) { put(k, get(k) * num / den); }
};

// 8-bit samples of one channel, computed on (byte - 128) × 256.
struct View8 {
    uint8_t* p;
    int step;
    int64_t& clips;

    int get(int k) const { return (int(p[size_t(k) * step]) - 128) * 256; }
    void put(int k, int64_t v) {
        if (v > 127) {
            v = 127;
            ++clips;
        } else if (v < -128) {
            v = -128;
            ++clips;
        }
        p[size_t(k) * step] = uint8_t(v + 128);
    }
    void gain(int k, int64_t g) {
        const int64_t x = get(k);
        put(k, (x * g + (x < 0 ? 16383 : 0)) >> 22);
    }
    void ramp(int k, int64_t num, int64_t den) { put(k, (get(k) * num / den) >> 8); }
};

// The end of the half-wave that starts at i: the first index after it where the
// sign changes or touches zero, or frames.
template <class View>
int half_wave_end(const View& v, int i, int frames) {
    int j = i + 1;
    while (j < frames && v.get(j - 1) * v.get(j) > 0)
        ++j;
    return j;
}

}  // namespace

DynamicsEngine::DynamicsEngine() {
    set_table(nullptr);
}

void DynamicsEngine::set_table(const int32_t* table) {
    for (int k = 0; k < kCurveSize; ++k)
        curve[k] = table ? table[k] : k + 1;
    identity = table == nullptr;
}

bool DynamicsEngine::set_curve(int amount, int gate, int ceiling) {
    if (amount < -256 || amount > 256 || gate < 0 || gate > 256 || ceiling < 0 || ceiling > 256) return false;
    if (amount == 0 && gate == 0 && ceiling == 0) {
        set_table(nullptr);
        return true;
    }
    identity = false;
    for (int k = 0; k < kCurveSize; ++k) {
        const double x = (k + 1) / 256.0;
        if (amount <= 0) {
            const double q = 1.0 - amount * 0.03125;
            curve[k] = 256 - int(256.0 * std::pow(1.0 - std::pow(x, q), 1.0 / q));
        } else {
            const double q = amount * 0.03125 + 1.0;
            curve[k] = int(256.0 * std::pow(1.0 - std::pow(1.0 - x, q), 1.0 / q));
        }
    }
    // Gate: silence below it, then a straight rise to the curve at n.
    const int n = int(std::sqrt(double(gate)) * 16.0 + 1.0);
    const int v = n < kCurveSize ? curve[n] : curve[kCurveSize - 1];
    for (int k = 0; k < gate; ++k)
        curve[k] = 0;
    // A gate of 256 puts n past the table: the rise is cut at its end.
    for (int k = gate; k < std::min(n, kCurveSize); ++k)
        curve[k] = (k - gate) * v / (n - gate);
    // Ceiling: entries above l are compressed toward it.
    const int l = (256 - ceiling) * (256 - ceiling) / 256;
    for (int k = 0; k < kCurveSize; ++k) {
        const int h = curve[k];
        if (h > l) curve[k] = l + (h - l) * (256 - l - ceiling) / (256 - l) + 1;
    }
    return true;
}

int64_t DynamicsEngine::curve_at(int s) const {
    const int a = std::abs(s);
    const int i = a / 128;
    const int f = a % 128;
    const int64_t lower = i == 0 ? 0 : int64_t(curve[i - 1]) * 128;
    const int64_t upper = i < kCurveSize ? int64_t(curve[i]) * 128 : 32768;
    int64_t result = ((128 - f) * lower + f * upper) * 128;
    if (s > 0 && result == (int64_t(1) << 29)) result = (int64_t(1) << 29) - 1;
    return result;
}

int64_t DynamicsEngine::gain_of(int s) const {
    return s == 0 ? 0 : curve_at(s) / std::abs(s);
}

void DynamicsEngine::reset() {
    for (int c = 0; c < 2; ++c)
        last_peak[c] = position[c] = declipped[c] = 0;
}

template <class View>
void DynamicsEngine::ramp(View& v, int from, int to, int64_t g0, int64_t g1) {
    const int64_t length = to - from;
    for (int64_t t = 0; t < length; ++t)
        v.ramp(from + int(t), (length - t) * g0 + t * g1, length * 16384);
}

template <class View>
void DynamicsEngine::gain_pass(View& v, int c, int frames, int limit, int look, bool final, Best& best) {
    int m = position[c];  // start of the samples that have no gain yet
    int i = m;
    best = {position[c], last_peak[c], -1};
    while (i < limit) {
        int j = half_wave_end(v, i, frames);
        if (j >= frames && !final) break;
        // Only whole half-waves before the limit are judged, so that the result
        // does not depend on where the input was cut into blocks.
        if (j > limit) break;
        int p = i;
        int magnitude = std::abs(v.get(i));
        for (int k = i + 1; k < j; ++k) {
            if (std::abs(v.get(k)) > magnitude) {
                p = k;
                magnitude = std::abs(v.get(k));
            }
        }
        if (magnitude == 0) {
            i = j;
            continue;
        }
        const int peak = v.get(p);
        int d = 1;
        while (d < look) {
            if (p - d >= m && std::abs(v.get(p - d)) > magnitude) break;
            if (p + d < frames && std::abs(v.get(p + d)) > magnitude) break;
            ++d;
        }
        if (d >= best.distance) best = {j, peak, d};
        if (d < look) {
            i = j;
            continue;
        }
        const int64_t g_new = gain_of(peak);
        const int64_t g_prev = gain_of(last_peak[c]);
        if (final && j >= frames - 1) j = frames;
        const int last = std::abs(last_peak[c]);
        if (magnitude > last) {
            // Attack: ramp up to the last zero crossing before the first sample
            // louder than the last peak, then the new gain.
            int d_start = i;
            for (int k = m + 1; k < i; ++k) {
                if (std::abs(v.get(k)) > last) break;
                if (v.get(k - 1) * v.get(k) <= 0) d_start = k;
            }
            ramp(v, m, d_start, g_prev, g_new);
            for (int k = d_start; k < j; ++k)
                v.gain(k, g_new);
        } else {
            // Release: keep the old gain up to the zero crossing after the last
            // sample louder than the new peak, ramp down to the peak's half-wave.
            int e = m;
            for (int k = i - 1; k > m; --k) {
                if (std::abs(v.get(k)) > magnitude) break;
                if (v.get(k - 1) * v.get(k) <= 0) e = k;
            }
            for (int k = m; k < e; ++k)
                v.gain(k, g_prev);
            ramp(v, e, i, g_prev, g_new);
            for (int k = i; k < j; ++k)
                v.gain(k, g_new);
        }
        position[c] = j;
        last_peak[c] = peak;
        m = i = j;
    }
}

void DynamicsEngine::declip_pass(int16_t* samples, int step, int c, int frames, int limit, bool final) {
    int64_t unused = 0;
    const View16 v{samples, step, unused};
    int i = std::max(position[c], declipped[c]);
    while (i < limit) {
        const int j = half_wave_end(v, i, frames);
        if (j >= frames && !final) break;
        declip(samples + size_t(i) * step, j - i, step);
        declipped[c] = i = j;
    }
}

void DynamicsEngine::declip(int16_t* s, int n, int step) {
    if (n <= 2) return;
    auto at = [&](int k) { return int(s[size_t(k) * step]); };
    runs.clear();
    for (int k = 0; k < n;) {
        const int value = at(k);
        if (value != 32767 && value != -32768) {
            ++k;
            continue;
        }
        int e = k + 1;
        for (;;) {
            if (e < n && at(e) == value) {
                ++e;
            } else if (e + 1 < n && at(e + 1) == value) {
                e += 2;  // one differing sample inside the run
            } else {
                break;
            }
        }
        if (e >= k + 3) runs.push_back({k, e, value, 0.0, 0, false});
        k = e;
    }
    if (runs.empty()) return;

    // Neighbours and slopes of a run; absent neighbours repeat the nearest value.
    struct Shape {
        int b1, a1, e, g, n;
    };
    auto shape = [&](const Run& r) {
        const int b1 = r.start >= 1 ? at(r.start - 1) : r.value;
        const int b2 = r.start >= 2 ? at(r.start - 2) : b1;
        const int a1 = r.end < n ? at(r.end) : r.value;
        const int a2 = r.end + 1 < n ? at(r.end + 1) : a1;
        return Shape{std::abs(b1), std::abs(a1), std::max(std::abs(b1 - b2), std::abs(r.value - b1)),
                     std::max(std::abs(a1 - a2), std::abs(r.value - a1)), r.end - r.start + 1};
    };

    int64_t largest = 0;
    const int64_t level = runs[0].value > 0 ? 32767 : 32768;
    for (Run& r : runs) {
        const Shape sh = shape(r);
        // A half-wave wholly at full scale has no slope on either side to
        // estimate its true peak from: it is left as it is.
        if (sh.e + sh.g == 0) continue;
        r.x = (double(sh.n) * sh.g + 2.0 * (sh.a1 - sh.b1)) / (sh.e + sh.g);
        const double estimate = r.x * sh.e * 0.5 + sh.b1;
        r.peak = estimate >= kClipEstimateCap ? kClipEstimateCap : int64_t(estimate);
        r.usable = true;
        largest = std::max(largest, r.peak);
    }
    if (largest <= level) return;

    const int64_t h = level * 16384 / largest;  // Q14 attenuation
    const double scale = double(h) / 16384.0;
    // Shapes are read before anything is written: the rebuilt runs and the
    // attenuated samples around them must all start from the clipped input.
    std::vector<Shape> shapes;
    shapes.reserve(runs.size());
    for (const Run& r : runs)
        shapes.push_back(shape(r));
    size_t next = 0;
    for (int k = 0; k < n; ++k) {
        if (next < runs.size() && k == runs[next].start) {
            k = runs[next].end - 1;
            ++next;
            continue;
        }
        s[size_t(k) * step] = int16_t(at(k) * h / 16384);
    }
    for (size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        const Shape& sh = shapes[r];
        const int sign = run.value > 0 ? 1 : -1;
        if (!run.usable) {
            for (int k = run.start; k < run.end; ++k)
                s[size_t(k) * step] = int16_t(at(k) * h / 16384);
            continue;
        }
        double x = run.x;
        double z = x;
        if (run.peak == kClipEstimateCap) {
            // The apex was capped: rise to the cap, hold it, fall from it.
            x = 2.0 * (kClipEstimateCap - sh.b1) / sh.e;
            z = sh.n - 2.0 * (kClipEstimateCap - sh.a1) / sh.g;
        }
        const int length = run.end - run.start;
        for (int t = 1; t <= length; ++t) {
            double magnitude;
            if (x >= 1.0 && t <= x) {
                const double et = double(sh.e) * t;
                magnitude = (0.5 * (et - et * t / x) + double(int64_t(sh.e) * t / 2) + sh.b1) * scale;
            } else if (t <= z) {
                magnitude = double(kClipEstimateCap * h / 16384);
            } else {
                const int u = run.end - (run.start + t - 1);
                const double gu = double(sh.g) * u;
                magnitude =
                    (0.5 * (gu - gu * u / (sh.n - z)) + double(int64_t(sh.g) * u / 2) + sh.a1) * scale;
            }
            const int64_t value = std::clamp<int64_t>(sign * int64_t(magnitude), -32768, 32767);
            s[size_t(run.start + t - 1) * step] = int16_t(value);
        }
    }
}

int DynamicsEngine::process(uint8_t* data, int bytes, int rate, int channels, int bits, bool final) {
    if (!data || bytes <= 0 || rate <= 0 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return 0;
    const int frame_bytes = channels * bits / 8;
    const int frames = bytes / frame_bytes;
    const int look = rate / 10;
    const int limit = final ? frames : frames - look;
    if (limit <= 0) return 0;

    Best best[2];
    for (int c = 0; c < channels; ++c) {
        if (bits == 16) {
            int16_t* samples = reinterpret_cast<int16_t*>(data) + c;
            declip_pass(samples, channels, c, frames, limit, final);
            View16 v{samples, channels, clip_count};
            gain_pass(v, c, frames, limit, look, final, best[c]);
        } else {
            View8 v{data + c, channels, clip_count};
            gain_pass(v, c, frames, limit, look, final, best[c]);
        }
    }

    if (final) {
        // Every non-silent half-wave has met a dominant peak by now; what is left
        // after the last one is silence, and it is handed out too.
        reset();
        return frames * frame_bytes;
    }
    int g = channels == 2 ? std::min(position[0], position[1]) : position[0];
    if (g == 0 && frames > rate) {
        // More than a second without progress: cut at the half-wave that came
        // closest to dominating, or hand the data on unprocessed.
        const int least = channels == 2 ? std::min(best[0].end, best[1].end) : best[0].end;
        if (least != 0) {
            for (int c = 0; c < channels; ++c) {
                if (std::abs(best[c].peak) > std::abs(last_peak[c])) last_peak[c] = best[c].peak;
                position[c] = std::max(best[c].end, position[c]) - least;
            }
            g = least;
        } else {
            g = frames;
            position[0] = position[1] = 0;
        }
    } else {
        for (int c = 0; c < channels; ++c)
            position[c] -= g;
    }
    for (int c = 0; c < 2; ++c)
        declipped[c] = std::max(declipped[c] - g, 0);
    return g * frame_bytes;
}

}  // namespace audio
