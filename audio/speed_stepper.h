// SpeedStepper: playback speed by nearest-frame stepping. At speed s every s-th
// input frame is output (frames repeat below 1.0 and are skipped above it); the
// fractional read position carries from block to block. The pitch follows the
// speed.
#pragma once

#include <cstdint>

namespace audio {

class SpeedStepper {
  public:
    // Speeds outside [1/64, 64] are refused: 0 or below would drain the input
    // without output (or index backwards), and the extremes would ask for blocks
    // whose sizes no int holds.
    static constexpr double kMinSpeed = 1.0 / 64.0;
    static constexpr double kMaxSpeed = 64.0;

    // Sets the speed; a different value also resets the phase. Returns whether it
    // changed (false for the same value and for a refused one).
    bool set_speed(double value);
    double get_speed() const { return speed; }
    double get_phase() const { return phase; }

    // Input frames to ask for when n output frames are wanted: n × speed + phase,
    // at least 1.
    int frames_to_pull(int n) const;

    // Output frames that a block of frames input frames gives (0 when the next
    // read position lies beyond it).
    int output_frames(int frames) const;

    // Steps through one block: writes output_frames(frames) frames of frame_bytes
    // bytes each to out, advances the phase and returns the number written.
    int step(const uint8_t* in, int frames, int frame_bytes, uint8_t* out);

  private:
    double speed = 1.0;  // input frames per output frame
    double phase = 0.0;  // read position of the next output frame, relative to the next block
};

}  // namespace audio
