#include "audio/stretch_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace audio {

namespace {

inline int to_value(int16_t s) {
    return s;
}
inline int to_value(uint8_t s) {
    return int(s) - 128;
}
inline void store(int16_t& s, int v) {
    s = int16_t(v);
}
inline void store(uint8_t& s, int v) {
    s = uint8_t(v + 128);
}

// ((p - t) × a + t × b) / p, toward zero: the cross-fade from a to b.
inline int fade(int64_t p, int64_t t, int a, int b) {
    return int(((p - t) * a + t * b) / p);
}

}  // namespace

// One channel of the interleaved input and output.
template <class Sample>
struct StretchEngine::Channel {
    const Sample* in;
    Sample* out;
    int frames;  // input frames
    int step;    // channels
    int factor;

    int x(int k) const { return to_value(in[size_t(k) * step]); }
    void put(int k, int v) { store(out[size_t(k) * step], v); }

    // Writes the P frames of input from s, factor times, at output frame o.
    void write_period(int s, int p, int o) {
        const int history = s;
        const int available = frames - s;
        if (factor == 3 && history >= p) {
            // Copy 1 fades toward the period before, so that it joins copy 2.
            for (int t = 0; t < p; ++t)
                put(o + t, fade(p, t, x(s + t), x(s + t - p)));
            o += p;
        }
        for (int t = 0; t < p; ++t)
            put(o + t, x(s + t));
        o += p;
        // Without a whole period before it (the stream's first period) copy 1 could
        // only fade part of the way, leaving a step: the period then goes out once
        // unchanged and twice faded.
        const int faded = factor == 3 && history < p ? 2 : 1;
        for (int copy = 0; copy < faded; ++copy, o += p) {
            // Starts like the signal after the period and ends like the period's end,
            // so both joins are continuous.
            for (int t = 0; t < p; ++t)
                put(o + t, p + t < available - 1 ? fade(p, t, x(s + p + t), x(s + t)) : x(s + t));
        }
    }
};

bool StretchEngine::set_factor(int value) {
    if (value < 1 || value > 3) return false;
    if (value != factor) {
        factor = value;
        reset();
    }
    return true;
}

void StretchEngine::reset() {
    position[0] = position[1] = 0;
    carry.clear();
}

bool StretchEngine::is_supported(int channels, int bits) {
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16);
}

template <class Sample>
int StretchEngine::run_channel(Channel<Sample>& ch, int channel, int rate, bool final) {
    const int min_period = rate / 600;
    const int max_period = rate / 200;
    const int frames = ch.frames;
    const int start = std::min(position[channel], frames);
    int i = start;
    int o = factor * i;  // output write position, in frames
    // At most five marks are held: a sixth resolves them (see below).
    Mark marks[6];
    int count = 0;
    while (i < frames) {
        int j = i + 1;
        while (j < frames && ch.x(j - 1) * ch.x(j) > 0)
            ++j;
        if (!final && j >= frames) break;
        // Too close to the end to see the peak's surroundings: wait for more input.
        const bool near_end = j >= frames - max_period;
        if (near_end && !final) {
            i = j;
            continue;
        }
        int p = i;
        for (int k = i + 1; k < j; ++k) {
            if (ch.x(k) > ch.x(p)) p = k;
        }
        const int peak = ch.x(p);
        if (peak < 0) {
            i = j;
            continue;
        }
        bool full = true;
        if (!near_end) {
            int k = 1;
            while (k < max_period && !(p - k >= 0 && ch.x(p - k) > peak) &&
                   !(p + k < frames && ch.x(p + k) > peak)) {
                ++k;
            }
            if (k < min_period) {
                i = j;
                continue;
            }
            full = k >= max_period;
        }
        // Every period written for this mark lies between the first mark and this
        // one, and its last copy reads up to a period beyond its end: without that
        // much input yet, stop and take the marks up again with the next input.
        const int first = count > 0 ? marks[0].start : start;
        if (!final && i + (i - first) >= frames - 1) break;
        if (count == 0 && i > start) {
            // Input before the first mark (after a restart) is stretched as one
            // period, so that the output position always matches a mark.
            ch.write_period(start, i - start, o);
            o += factor * (i - start);
        }
        marks[count++] = {i, peak};
        if (full && count >= 2) {
            // Walk from mark 0 to the newest through marks whose peaks lie between
            // the two ends' peaks, each step one period.
            const int lo = std::min(peak, marks[0].peak);
            const int hi = std::max(peak, marks[0].peak);
            int e = 0;
            while (e < count - 1) {
                int best = count - 1;
                int best_distance = -1;
                for (int m = e + 1; m < count; ++m) {
                    if (marks[m].peak < lo || marks[m].peak > hi) continue;
                    const int d = std::abs(marks[m].peak - marks[e].peak);
                    if (best_distance < 0 || d < best_distance) {
                        best = m;
                        best_distance = d;
                    }
                }
                const int period = marks[best].start - marks[e].start;
                ch.write_period(marks[e].start, period, o);
                o += factor * period;
                e = best;
            }
            marks[0] = marks[count - 1];
            count = 1;
        } else if (count > 4) {
            int best = 1;
            for (int m = 2; m < count; ++m) {
                if (std::abs(marks[m].peak - marks[0].peak) < std::abs(marks[best].peak - marks[0].peak))
                    best = m;
            }
            const int period = marks[best].start - marks[0].start;
            ch.write_period(marks[0].start, period, o);
            o += factor * period;
            std::copy(marks + best, marks + count, marks);
            count -= best;
        }
        i = j;
    }
    // Input without usable peaks (constant, one-signed, no positive half-wave)
    // would otherwise be gathered for ever, or end as silence: after half a second
    // without a period it is written in fixed slices, so the stage keeps going.
    int s = count > 0 ? marks[0].start : start;
    const int stop = final ? frames : frames - rate / 10;
    const int slice = std::max(max_period, 1);
    if (stop - s > rate / 2) {
        while (s + slice <= stop) {
            ch.write_period(s, slice, o);
            o += factor * slice;
            s += slice;
        }
    }
    if (final) {
        // What is left after the last period (less than one) ends as silence.
        for (int k = o; k < factor * frames; ++k)
            ch.put(k, 0);
    }
    return o / factor;
}

template <class Sample>
int StretchEngine::run_all(const uint8_t* in, int frames, int channels, int rate, bool final, uint8_t* out) {
    int reached[2] = {frames, frames};
    for (int c = 0; c < channels; ++c) {
        Channel<Sample> ch{reinterpret_cast<const Sample*>(in) + c, reinterpret_cast<Sample*>(out) + c,
                           frames, channels, factor};
        reached[c] = run_channel(ch, c, rate, final);
    }
    if (final) {
        position[0] = position[1] = 0;
        return frames;
    }
    const int least = channels == 2 ? std::min(reached[0], reached[1]) : reached[0];
    const int finished = std::max(least - rate / 10, 0);
    for (int c = 0; c < channels; ++c)
        position[c] = reached[c] - finished;
    return finished;
}

int StretchEngine::run(const uint8_t* in, int bytes, int channels, int bits, int rate, bool final,
                       uint8_t* out) {
    if (factor == 1) {
        std::memcpy(out, in, size_t(bytes));
        return bytes;
    }
    if (!is_supported(channels, bits) || rate <= 0 || bytes <= 0) return 0;
    const int out_bytes = factor * bytes;
    const int kept = std::min(out_bytes, int(carry.size()));
    if (kept > 0) std::memcpy(out, carry.data(), size_t(kept));
    std::memset(out + kept, 0, size_t(out_bytes - kept));

    const int frame_bytes = channels * bits / 8;
    const int frames = bytes / frame_bytes;
    const int finished = bits == 16 ? run_all<int16_t>(in, frames, channels, rate, final, out)
                                    : run_all<uint8_t>(in, frames, channels, rate, final, out);
    const int consumed = final ? bytes : finished * frame_bytes;
    carry.assign(out + size_t(consumed) * factor, out + out_bytes);
    return consumed;
}

}  // namespace audio
