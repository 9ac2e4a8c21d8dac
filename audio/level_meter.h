// LevelMeter: the playback level meter in front of the player. The player pulls
// a few buffers ahead of what is heard, so the meter keeps 15 peak levels per
// second of every block that passes and a clock that runs from the moment the
// first queued block started; get_level() looks up the entry being heard now.
// Passes the audio on unchanged.
#pragma once

#include <deque>
#include <vector>

#include "audio/stream.h"
#include "base/stopwatch.h"

namespace audio {

class LevelMeter : public Processor<PCMData, PCMData> {
  public:
    // The clock is liba::Stopwatch over liba::tick_count(), which tests replace.
    LevelMeter();

    // Records the block's levels and returns it (sharing its bytes).
    PCMData process(const PCMData& block) override;

    // The level of channel 0 now heard, 0..1; 0 when nothing queued is being
    // heard. Any thread (under the stage mutex).
    double get_level() { return get_level(0); }
    // The level of one channel now heard; a mono block shows its one channel on
    // every channel; a negative channel reads 0.
    double get_level(int channel);

    // Drops every queued level; the clock starts again with the next block. Any thread.
    void reset();
    // Freezes (true) or restarts (false) the meter's clock together with the
    // player, so the levels stay in step with what is heard. Any thread.
    void set_paused(bool paused);

  private:
    struct Chunk {
        std::vector<double> levels;  // entries × channels, entry-major
        int channels = 1;
        int rate = 0;
        double duration = 0.0;  // seconds of audio in the block
    };

    double now() const;
    // Drops the chunks already heard; true when none is left.
    bool drop_played();

    liba::Stopwatch clock;
    std::deque<Chunk> chunks;  // oldest first
    double consumed = 0.0;     // seconds of dropped chunks plus time spent paused
    const double entries_per_second = 15.0;
    double pause_time = 0.0;
    bool paused = false;
};

}  // namespace audio
