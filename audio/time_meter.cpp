#include "audio/time_meter.h"

namespace audio {

PCMData TimeMeter::process(const PCMData& block) {
    liba::MutexLock lock(mutex);
    const int frames = block.get_frames();
    // fetch_add, so a reset on the UI thread is never undone by a stale add.
    if (frames > 0 && block.format.rate > 0) seconds.fetch_add(double(frames) / block.format.rate);
    return block;
}

}  // namespace audio
