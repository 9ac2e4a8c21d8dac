/*
 * Measures each recorded block. It stores the positive peak of channel 0 as the level, and it sets
 * the silence time from the last frame whose channel-0 sample exceeds the threshold. The results
 * sit in atomics, so the display can read them without the stage mutex.
 */
#include "audio/level_meter_record.h"

#include <cmath>

#include "audio/pcm_samples.h"

namespace audio {

LevelMeterRecord::LevelMeterRecord(double silence_limit) : silence_limit(silence_limit) {}

void LevelMeterRecord::set_threshold(double value) {
    if (std::isfinite(value)) threshold.store(value, std::memory_order_relaxed);
}

PCMData LevelMeterRecord::process(const PCMData& block) {
    liba::MutexLock lock(mutex);
    const int n = block.get_frames();
    const PCMFormat& format = block.format;
    if (n == 0 || !is_sample_width(format.bits) || format.rate <= 0) return block;

    // Full scale is 127 or 32767 here: a full positive swing reads as 1.0.
    const double full = format.bits == 8 ? 127.0 : 32767.0;
    const int limit = truncate_to_int(threshold.load(std::memory_order_relaxed) * full);
    level.store(positive_peak(block, 0, 0, n) * (1.0 / full), std::memory_order_relaxed);

    const int frame = format.bytes_per_frame();
    const uint8_t* first = block.data.data();
    int last_loud = -1;
    // The scan runs backward over channel 0 only. Example: at 8000 Hz with 800 frames and the last
    // loud frame at 599, silence becomes 201/8000 s.
    for (int k = n - 1; k >= 0; --k) {
        if (read_sample(first + k * frame, format.bits) > limit) {
            last_loud = k;
            break;
        }
    }
    const double rate = format.rate;
    if (last_loud < 0) {
        // With no loud sample, the silence carries over and grows block by block.
        silence.store(silence.load(std::memory_order_relaxed) + n / rate, std::memory_order_relaxed);
    } else {
        silence.store((n - last_loud) / rate, std::memory_order_relaxed);
    }
    return block;
}

}  // namespace audio
