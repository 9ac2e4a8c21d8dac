// Synthetic signals and measurements shared by the effect stage tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace effects_test {

constexpr double kPi = 3.14159265358979323846;

// A sine of the given amplitude, rounded and saturated to 16 bits, mono.
inline std::vector<int16_t> sine(double hz, double amplitude, int rate, int frames, double phase = 0.0) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        const double v = std::round(amplitude * std::sin(2 * kPi * hz * n / rate + phase));
        out[size_t(n)] = int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

// Left and right into one interleaved stereo signal.
inline std::vector<int16_t> interleave(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
    std::vector<int16_t> out(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

// One channel of an interleaved signal.
inline std::vector<int16_t> channel(const std::vector<int16_t>& s, int channels, int c) {
    std::vector<int16_t> out;
    for (size_t i = size_t(c); i < s.size(); i += size_t(channels))
        out.push_back(s[i]);
    return out;
}

// Repeatable noise in [-amplitude, amplitude] (a 32-bit LCG).
inline std::vector<int16_t> noise(int count, int amplitude, uint32_t seed = 1) {
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (auto& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(int((seed >> 8) % uint32_t(2 * amplitude + 1)) - amplitude);
    }
    return out;
}

inline double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// The largest absolute difference between neighbouring samples.
inline int largest_step(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    int largest = 0;
    for (size_t i = from + 1; i < to; ++i)
        largest = std::max(largest, std::abs(s[i] - s[i - 1]));
    return largest;
}

// Frequency from the rising zero crossings between the first and the last one.
inline double frequency(const std::vector<int16_t>& s, int rate, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    long first = -1, last = -1, count = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0) first = long(i);
            last = long(i);
            ++count;
        }
    }
    return count > 1 ? double(count - 1) * rate / double(last - first) : 0.0;
}

}  // namespace effects_test
