// RecorderPCM: captures PCM from the waveform input. The device is opened and
// all its buffers are queued at construction; start() begins capture; each
// buffer the device gives back is copied and pushed downstream on the
// recorder's own thread, under the recorder's lock.
#pragma once

#include <memory>

#include "audio/recorder.h"

namespace audio {

class RecorderPCMImpl;

class RecorderPCM : public Recorder {
  public:
    // Opens the input in the format and queues its buffers; is_ok() tells
    // whether that worked. The creating thread.
    RecorderPCM(int channels, int rate, int bits);
    // Resets and closes the device; every buffer it gives back (also empty ones)
    // is pushed before the thread ends. Unlink the sink first to drop them.
    ~RecorderPCM() override;

    // Fatal misuse: "get_data unexpected - recorder is active object".
    void get_data(PCMData& out, int count) override;

    // The operations below take the recorder's lock, so they wait while a block
    // is being pushed. The creating thread.
    [[nodiscard]] bool start() override;
    // stop() returns once the buffer the device gave back for it has been
    // pushed, so the chain may be unlinked at once without losing the end.
    bool stop() override;
    bool is_stopped() override;
    bool is_ok() override;
    int get_channels() override;
    int get_bits() override;
    int get_rate() override;
    int get_bitrate() override;

  private:
    std::unique_ptr<RecorderPCMImpl> impl;
};

}  // namespace audio
