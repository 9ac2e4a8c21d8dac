// Small PCM fixtures and stream ends shared by the audio tests.
#pragma once

#include <cstring>
#include <vector>

#include "audio/pcm_samples.h"
#include "audio/stream.h"

namespace test {

// A PCM block of the given samples (interleaved, centred on 0).
inline audio::PCMData pcm(const audio::PCMFormat& format, const std::vector<int>& samples) {
    const int bytes = format.bits / 8;
    SharedBuffer buffer(int(samples.size()) * bytes);
    uint8_t* p = buffer.get_writable();
    for (size_t i = 0; i < samples.size(); ++i)
        audio::write_sample(p + i * bytes, format.bits, samples[i]);
    return audio::PCMData(buffer, format);
}

// The samples of a PCM block, centred on 0.
inline std::vector<int> samples_of(const audio::PCMData& block) {
    const int bytes = block.format.bits / 8;
    std::vector<int> out;
    for (int i = 0; i + bytes <= block.data.size(); i += bytes) {
        out.push_back(audio::read_sample(block.data.data() + i, block.format.bits));
    }
    return out;
}

// n frames of one constant sample in every channel.
inline audio::PCMData constant(const audio::PCMFormat& format, int frames, int sample) {
    return pcm(format, std::vector<int>(size_t(frames) * size_t(format.channels), sample));
}

// A provider that serves one block per request, then empty data; records the
// counts asked for.
class BlockSource : public audio::Provider<audio::PCMData> {
  public:
    explicit BlockSource(std::vector<audio::PCMData> blocks = {}) : blocks(std::move(blocks)) {}
    void get_data(audio::PCMData& out, int count) override {
        counts.push_back(count);
        out = next < blocks.size() ? blocks[next++] : audio::PCMData();
    }
    std::vector<audio::PCMData> blocks;
    size_t next = 0;
    std::vector<int> counts;
};

// A consumer that keeps every pushed block.
class BlockSink : public audio::Consumer<audio::PCMData> {
  public:
    void on_data(const audio::PCMData& block) override { blocks.push_back(block); }
    std::vector<audio::PCMData> blocks;
};

}  // namespace test
