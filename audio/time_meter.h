// TimeMeter: counts the seconds of audio that pass through it (the recording
// time shown to the user). Passes the audio on unchanged.
#pragma once

#include <atomic>

#include "audio/stream.h"

namespace audio {

class TimeMeter : public Processor<PCMData, PCMData> {
  public:
    TimeMeter() = default;

    // Seconds counted since construction or the last reset(). Any thread.
    double get_seconds() const { return seconds.load(std::memory_order_relaxed); }
    // Starts the count again at 0. Any thread.
    void reset() { seconds.store(0.0, std::memory_order_relaxed); }

    // Adds frames / rate of the block and returns it (sharing its bytes); a block
    // without a rate adds nothing.
    PCMData process(const PCMData& block) override;

  private:
    // Added to on the recorder's thread, read and reset by the UI thread.
    std::atomic<double> seconds{0.0};
};

}  // namespace audio
