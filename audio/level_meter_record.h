// LevelMeterRecord: measures the recording input for the level display (peak of
// channel 0 in the last block) and for voice activation (seconds since the last
// sample above the threshold). Passes the audio on unchanged.
#pragma once

#include <atomic>

#include "audio/stream.h"

namespace audio {

class LevelMeterRecord : public Processor<PCMData, PCMData> {
  public:
    // silence_limit: seconds of silence after which is_silent() turns true.
    explicit LevelMeterRecord(double silence_limit);

    // Peak of channel 0 in the last non-empty block, 0..1. Any thread (lock-free;
    // may be one block old).
    double get_level() const { return level.load(std::memory_order_relaxed); }
    // Voice-activation threshold 0..1; a non-finite value is ignored. Any thread.
    void set_threshold(double value);
    // True once more than the silence limit has passed without a sample above the
    // threshold (strictly more). Any thread.
    bool is_silent() const { return silence.load(std::memory_order_relaxed) > silence_limit; }
    // Seconds since the last sample above the threshold. Any thread.
    double get_silence() const { return silence.load(std::memory_order_relaxed); }

    // Updates the measurements and returns the block (sharing its bytes). A block
    // without frames, sample width or rate changes nothing.
    PCMData process(const PCMData& block) override;

  private:
    // Written by the recorder's thread, read by the UI timer.
    std::atomic<double> level{0.0};
    std::atomic<double> threshold{0.0};
    std::atomic<double> silence{0.0};
    const double silence_limit;
};

}  // namespace audio
