// FastPlay: the speed stage of the play chain (after the equaliser bands, before
// the stretch stage). Nearest-frame stepping by SpeedStepper: the pitch follows
// the speed. At 1.0 blocks pass through untouched, sharing their bytes.
#pragma once

#include "audio/speed_stepper.h"
#include "audio/stream.h"

namespace audio {

class FastPlay : public Consumer<PCMData>, public Provider<PCMData> {
  public:
    FastPlay() = default;

    // Sets the speed (input frames per output frame); a different value resets the
    // read position. Speeds outside [1/64, 64] (0 or below among them) and
    // non-numbers are refused. Returns whether it changed. Interface thread, under
    // the stage mutex.
    bool set_speed(double speed);
    double get_speed();

    // Resamples one block; an empty result (with the block's format) when the next
    // read position lies beyond it. Under the stage mutex.
    PCMData process(const PCMData& block);

    // Push: an empty block goes on unchanged; a result is pushed only when it holds
    // bytes.
    void on_data(const PCMData& block) override;
    // Pull: asks upstream for count × speed frames (at least 1) until a block gives
    // output or the stream ends. Holds the stage mutex for the whole call.
    void get_data(PCMData& out, int count) override;

  private:
    SpeedStepper stepper;
};

}  // namespace audio
