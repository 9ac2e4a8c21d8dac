// The recorder interface: the active object of a recording chain, which pushes
// every captured block downstream from a thread of its own.
#pragma once

#include "audio/stream.h"

namespace audio {

class Recorder : public Provider<PCMData> {
  public:
    ~Recorder() override = default;
    // The recorder only pushes: pulling from it ends the program.
    void get_data(PCMData& out, int count) override = 0;
    // Begins (or resumes) capture; false when there is no device or it refuses.
    [[nodiscard]] virtual bool start() = 0;
    // Ends capture; the buffer being filled is pushed with what it holds. True
    // when capture is stopped (also when it already was).
    virtual bool stop() = 0;
    virtual bool is_stopped() = 0;
    // The device is open and at least one buffer is with it.
    virtual bool is_ok() = 0;
    virtual int get_channels() = 0;
    virtual int get_bits() = 0;
    virtual int get_rate() = 0;
    // Bits per second of the captured PCM.
    virtual int get_bitrate() = 0;
};

}  // namespace audio
