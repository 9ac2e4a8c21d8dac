// The file back end's driver, also the null back end's: a thread that moves
// audio between a device and a WAV file (or nowhere) at the nominal rate or as
// fast as buffers come.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/device.h"
#include "platform/audio/wav_file.h"

namespace platform::audio_core {

class StreamDriver : public Driver {
  public:
    // reader (input) or writer (output) may be null: an input that never
    // delivers, an output that discards.
    StreamDriver(Device& device, Pacing pacing, std::unique_ptr<WavReader> reader,
                 std::unique_ptr<WavWriter> writer);
    ~StreamDriver() override;

    void set_running(bool running) override;
    void wake() override;

  private:
    void run();
    // Waits until woken, quit, or (when > 0) the time-out passes.
    void wait(std::unique_lock<std::mutex>& lock, int milliseconds);
    void move_input(std::unique_lock<std::mutex>& lock);
    void move_output(std::unique_lock<std::mutex>& lock);

    Device& device_;
    const Pacing pacing_;
    std::unique_ptr<WavReader> reader_;
    std::unique_ptr<WavWriter> writer_;
    std::vector<uint8_t> chunk_;
    size_t chunk_fill_ = 0;  // input: read from the file, not yet taken by the device
    size_t chunk_used_ = 0;

    std::mutex mutex_;  // guards the flags below; never held across a device call
    std::condition_variable changed_;
    bool running_ = false;
    bool woken_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace platform::audio_core
