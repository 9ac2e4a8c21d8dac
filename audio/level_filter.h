// LevelFilter: the dynamics processor of the play chain (after the stretch stage,
// before the playback level meter). DynamicsEngine reshapes the loudness; this
// stage holds back the look-ahead tail between blocks, in the push direction
// (on_data) and in the pull direction (get_data, which the play chain uses).
#pragma once

#include <cstdint>

#include "audio/dynamics_engine.h"
#include "audio/stream.h"

namespace audio {

class LevelFilter : public Consumer<PCMData>, public Provider<PCMData> {
  public:
    // Identity curve: data passes untouched.
    LevelFilter() = default;

    // Rebuilds the curve from booster/expander amount (-256..256), noise gate
    // (0..256) and ceiling (0..256); all 0 restore the bypass. Out-of-range values
    // change nothing (false). Interface thread, under the stage mutex.
    bool set_curve(int amount, int gate, int ceiling);
    // Copies DynamicsEngine::kCurveSize entries, or with null restores the bypass.
    void set_table(const int32_t* table);
    // Forgets the last dominant peaks (the application core does so when the curve
    // changes); samples already gained are not gained again. Under the stage mutex.
    void reset();

    // The per-block engine: processes bytes of data in place and returns how many
    // from the start are finished (DynamicsEngine::process). Under the stage mutex.
    int process(uint8_t* data, int bytes, int rate, int channels, int bits, bool final);

    // Push: the finished part of every block goes on; the end of the stream (an
    // empty block) flushes what is held back and is pushed on itself.
    void on_data(const PCMData& block) override;
    // Pull: gathers 5000-frame pulls until more than 32000 bytes are held, then
    // hands out finished audio in the sizes asked for; the end of the stream hands
    // out what is held back.
    void get_data(PCMData& out, int count) override;

    // Output samples saturated so far. Any thread.
    int64_t get_clip_count();

  private:
    // Processes data in place and returns its finished bytes; formats the engine
    // does not handle are finished whole (they pass unchanged).
    int finish(PCMData& data, bool final);

    DynamicsEngine engine;
    PCMData pending;    // input held back (look-ahead tail)
    PCMData ready_out;  // finished output not yet handed out (pull direction)
};

}  // namespace audio
