// StreamFilter: base of a pull-only stage whose output length differs from its
// input length. It gathers input, lets the derived stage turn it into output and
// hands the output out in the sizes the consumer asks for.
#pragma once

#include "audio/stream.h"

namespace audio {

class StreamFilter : public Consumer<PCMData>, public Provider<PCMData> {
  public:
    StreamFilter() = default;

    // The push direction is not supported: a push ends the program (fatal error
    // "Not implemented" at "LevelFilter::on_data").
    void on_data(const PCMData& block) override;

    // Pull: hands out produced output first; otherwise pulls count frames at a time,
    // gathering them until more than `threshold` bytes are held, and lets process()
    // turn them into output. A format change processes the gathered input to its
    // end first; the end of the stream processes what is left. Under the stage mutex.
    void get_data(PCMData& out, int count) override;

  protected:
    // Back to the start of the next input (after a format change). Under the mutex.
    virtual void reset() {}
    // Turns input into `ready_out` and returns the input bytes consumed; with final
    // all of it. Under the stage mutex.
    virtual int process(const PCMData& input, bool final) = 0;
    // True when blocks may go straight through while nothing is held (a bypass).
    virtual bool is_passing() const { return false; }

    // Up to count frames from a held buffer (all of it when it holds fewer).
    static PCMData take_frames(PCMData& held, int count);

    PCMData ready_out;  // produced output not yet handed out
    PCMData pending;    // input gathered but not yet consumed
    int threshold = 10000;
};

}  // namespace audio
