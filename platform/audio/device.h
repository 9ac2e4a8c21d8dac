// Inside the waveform layer: the device core shared by every back end, and the
// small interface a back end implements. The core owns the buffer queue, the
// flags, the notifications and their order; a back end only moves bytes, by
// calling capture() (input) or render() (output) from whatever thread it has.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio.h"

namespace platform::audio_core {

enum class Direction { input, output };

class Device;

// One open device's back-end half. Its destructor stops every thread or
// callback that could still call into the core; the core is not touched after.
class Driver {
  public:
    virtual ~Driver() = default;
    // Input: capture on/off. Output: playing/paused. Called outside the core's lock.
    virtual void set_running(bool running) = 0;
    // A buffer was queued (output) or capture started: a back end that waits for
    // work wakes up. Called outside the core's lock.
    virtual void wake() {}
};

// A back end: opens drivers for devices.
class Backend {
  public:
    virtual ~Backend() = default;
    // Whether the back end can play or record format (the core has already
    // refused what no device can): false makes the open fail as a bad format.
    virtual bool accepts(Direction /*direction*/, const WaveFormat& /*format*/) { return true; }
    // A driver for device in format, or null when this back end has no such
    // device or cannot open it.
    virtual std::unique_ptr<Driver> open(Direction direction, const WaveFormat& format, Device& device) = 0;
    // Every call made on the layer while this back end is current (the fake keeps them).
    virtual void trace(const std::string& /*call*/) {}
    // Whether short sounds (play_sound) really play; false makes play_sound
    // return at once after its trace (the fake, where no time passes).
    virtual bool plays_sounds() { return true; }
};

// The current back end: chosen from TOLVANE_AUDIO on first use, or set by tests.
std::shared_ptr<Backend> current_backend();
void set_backend(std::shared_ptr<Backend> backend);

// The back ends, each in its own folder.
std::shared_ptr<Backend> make_sdl_backend();
std::shared_ptr<Backend> make_null_backend(Pacing pacing);
std::shared_ptr<Backend> make_file_backend(const std::filesystem::path& in, const std::filesystem::path& out,
                                           Pacing pacing);

// An open device. Callers hold it by a handle (WaveIn*, WaveOut*) that is a
// number never given out twice, so a call on a closed device's handle is
// refused instead of reaching freed memory.
class Device {
  public:
    Device(uintptr_t handle, Direction direction, const WaveFormat& format, ThreadQueue* target,
           std::shared_ptr<Backend> backend);

    Direction direction() const { return direction_; }
    const WaveFormat& format() const { return format_; }

    // Input: takes up to n captured bytes into the queued buffers while capture
    // runs, giving back each buffer that fills up; returns the bytes taken (the
    // rest is lost, as on a device whose buffers ran out). Any thread.
    size_t capture(const uint8_t* bytes, size_t n);
    // Input: the bytes capture() would take now (0 while capture is off). Any thread.
    size_t capture_room();
    // Output: copies up to n bytes of the queued buffers into out (volume
    // applied), giving back each buffer played to its end; returns the bytes
    // copied, 0 while paused or empty. Any thread.
    size_t render(uint8_t* out, size_t n);
    // Output: whether buffers wait to be played and the device is not paused.
    bool has_output();

    // The calls of the layer, one each.
    bool open_driver();
    WaveResult prepare(WaveHeader* header);
    WaveResult unprepare(WaveHeader* header);
    WaveResult add(WaveHeader* header);
    WaveResult start();
    WaveResult stop();
    WaveResult reset();
    WaveResult pause();
    WaveResult restart();
    WaveResult set_volume(uint32_t volume);
    uint32_t get_volume();
    // Ends the driver and posts the close notification; the caller deletes the device.
    WaveResult close();

    void trace(const std::string& call) { backend_->trace(call); }

  private:
    void give_back(WaveHeader* header);  // under mutex_
    void apply_volume(uint8_t* bytes, size_t n, size_t first_byte) const;

    const uintptr_t handle_;
    const Direction direction_;
    const WaveFormat format_;
    ThreadQueue* const target_;
    const std::shared_ptr<Backend> backend_;
    std::unique_ptr<Driver> driver_;

    std::mutex mutex_;  // guards everything below; a leaf lock besides the target queue's
    std::deque<WaveHeader*> queue_;
    uint32_t head_offset_ = 0;  // output: bytes of the head buffer already played
    bool running_ = false;      // input: capturing; output: not paused
    uint32_t volume_ = 0xFFFFFFFF;
};

}  // namespace platform::audio_core
