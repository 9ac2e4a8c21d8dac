// StretchFilter: the pitch-keeping stretch of the play chain (after the speed
// stage, before the dynamics processor): slows playback by 2 or 3 with the pitch
// kept (StretchEngine); factor 1 passes blocks through untouched. Pull only.
#pragma once

#include "audio/stream_filter.h"
#include "audio/stretch_engine.h"

namespace audio {

class StretchFilter : public StreamFilter {
  public:
    StretchFilter() = default;

    // 1 (bypass), 2 or 3; anything else is refused (false). A change restarts the
    // engine on the input not yet consumed, so nothing written for the old factor is
    // handed out again. Interface thread, under the stage mutex.
    bool set_factor(int factor);
    int get_factor();

  protected:
    void reset() override;
    int process(const PCMData& input, bool final) override;
    bool is_passing() const override;

  private:
    StretchEngine engine;
};

}  // namespace audio
