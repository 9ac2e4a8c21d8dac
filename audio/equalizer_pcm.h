// EqualizerPCM: one peaking-equaliser band of the play chain (up to three sit
// between the decoder side and the speed stage). The filter is PeakingBiquad;
// this stage connects it to the chain and guards its parameters with the stage
// mutex.
#pragma once

#include "audio/peaking_biquad.h"
#include "audio/stream.h"

namespace audio {

class EqualizerPCM : public Processor<PCMData, PCMData> {
  public:
    // 1000 Hz, 1 octave, 0 dB: transparent until a gain is set.
    EqualizerPCM() = default;

    // Parameter setters, from the interface thread while the player may pull; each
    // holds the stage mutex. A non-finite value is refused (false, nothing changes).
    bool set_frequency(double hz);
    bool set_bandwidth(double octaves);
    bool set_gain(double db);

    // Filters one block (a private copy of its bytes). The block passes unchanged,
    // sharing its bytes, at 0 dB, for formats other than 8/16-bit mono/stereo, for
    // empty blocks and while the band is off (centre too close to the Nyquist
    // limit, or parameters the filter cannot take). Under the stage mutex.
    PCMData process(const PCMData& block) override;

    // Output samples saturated so far. Any thread.
    int64_t get_clip_count();

  private:
    PeakingBiquad band;
};

}  // namespace audio
