// The fake audio back end for unit tests: no time passes and nothing moves by
// itself. The test feeds input bytes to the open input device and plays bytes
// out of the open output device step by step (buffers complete only then), can
// make the back end refuse formats, and reads every call made on the layer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/device.h"

namespace platform {

class FakeAudio : public audio_core::Backend {
  public:
    // Every call of the layer since installation or clear_calls(), one line each:
    // the call's name, then its format, header length or volume word.
    std::vector<std::string> calls() const;
    void clear_calls();

    // Formats for which filter is false are refused (the open fails with
    // WaveResult::bad_format); no filter accepts everything the core accepts.
    void set_format_filter(std::function<bool(const WaveFormat&)> filter);

    // Hands n bytes to the newest open input device as if captured; returns how
    // many it took (0 when none is open or it is not capturing).
    size_t feed_input(const uint8_t* bytes, size_t n);
    size_t feed_input(const std::vector<uint8_t>& bytes) { return feed_input(bytes.data(), bytes.size()); }
    // The bytes the newest open input device would take now: what its queued
    // buffers still hold free (0 when none is open or it is not capturing).
    size_t input_room() const;

    // Plays up to n bytes of the newest open output device's queue; returns how
    // many it played. Played bytes are kept in order for played().
    size_t play_output(size_t n);
    std::vector<uint8_t> played() const;

    int open_inputs() const;
    int open_outputs() const;

    // Backend.
    bool accepts(audio_core::Direction direction, const WaveFormat& format) override;
    std::unique_ptr<audio_core::Driver> open(audio_core::Direction direction, const WaveFormat& format,
                                             audio_core::Device& device) override;
    void trace(const std::string& call) override;
    // Short sounds are only recorded ("play_sound" and the file name).
    bool plays_sounds() override { return false; }

  private:
    friend class FakeDriver;
    void forget(audio_core::Device* device);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::function<bool(const WaveFormat&)> filter_;
    std::vector<audio_core::Device*> devices_;  // open, oldest first
    std::vector<uint8_t> played_;
};

// Makes a new fake the current back end and returns it. Devices opened before
// stay with their own back end.
std::shared_ptr<FakeAudio> use_fake_audio();

}  // namespace platform
