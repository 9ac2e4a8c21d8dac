// Stream ends for codec data and small signal fixtures shared by the codec tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/stream.h"

namespace test {

// Serves one prepared value per request, then empty data; records the counts asked for.
template <class T>
class Source : public audio::Provider<T> {
  public:
    explicit Source(std::vector<T> values = {}) : values(std::move(values)) {}
    void get_data(T& out, int count) override {
        counts.push_back(count);
        out = next < values.size() ? values[next++] : T();
    }
    std::vector<T> values;
    size_t next = 0;
    std::vector<int> counts;
};

// Keeps every pushed value.
template <class T>
class Sink : public audio::Consumer<T> {
  public:
    void on_data(const T& value) override { values.push_back(value); }
    std::vector<T> values;
};

// Bytes of the values, one after the other.
template <class T>
std::vector<uint8_t> concat(const std::vector<T>& values) {
    std::vector<uint8_t> out;
    for (const T& v : values)
        out.insert(out.end(), v.data.data(), v.data.data() + v.data.size());
    return out;
}

// A two-tone signal with some noise-like wobble, interleaved: something a codec
// has to work at, in every channel.
inline std::vector<int16_t> signal(int frames, int channels, int rate, double amplitude = 9000) {
    std::vector<int16_t> v(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double t = double(i) / rate;
            double x = std::sin(2 * M_PI * (330 + 110 * c) * t) +
                       0.5 * std::sin(2 * M_PI * 1870 * t * (1 + 0.1 * c)) +
                       0.2 * std::sin(i * 12.9898 + c * 78.233);
            v[size_t(i) * channels + c] = int16_t(std::lround(amplitude * x / 1.7));
        }
    return v;
}

inline std::vector<uint8_t> le_bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

inline audio::PCMData pcm16(const std::vector<int16_t>& samples, int channels, int rate) {
    return audio::PCMData(SharedBuffer(int(samples.size() * 2), samples.data()),
                          audio::PCMFormat(channels, 16, rate));
}

}  // namespace test
