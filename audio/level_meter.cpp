/*
 * Keeps the peak levels of the audio passing to the player in a queue of chunks, together with a
 * clock. This lets get_level report the level being heard rather than the level being pulled
 * ahead. process appends one chunk per block, holding 15 entries per second for each channel.
 * drop_played pops the chunks whose duration has elapsed on the clock and adds them to consumed.
 * Pausing freezes now(), and resuming adds the paused time to consumed.
 */
#include "audio/level_meter.h"

#include <algorithm>

#include "audio/pcm_samples.h"

namespace audio {

LevelMeter::LevelMeter() = default;

double LevelMeter::now() const {
    return paused ? pause_time : clock.elapsed();
}

bool LevelMeter::drop_played() {
    const double t = now();
    // Example: with chunks of 0.5 s and 0.5 s queued and a clock at 0.7 s, the first chunk is
    // dropped and consumed becomes 0.5. The second chunk is then 0.2 s in.
    while (!chunks.empty() && t >= consumed + chunks.front().duration) {
        consumed += chunks.front().duration;
        chunks.pop_front();
    }
    return chunks.empty();
}

PCMData LevelMeter::process(const PCMData& block) {
    liba::MutexLock lock(mutex);
    if (drop_played()) {
        // Everything queued has been heard: the clock starts over with this block.
        consumed = 0.0;
        pause_time = 0.0;
        clock.restart();
    }
    const int n = block.get_frames();
    const PCMFormat& format = block.format;
    if (n == 0 || !is_sample_width(format.bits) || format.rate <= 0) return block;

    // At least one frame per step: below 15 Hz the truncated step would be 0.
    const int step = std::max(1, truncate_to_int(format.rate / entries_per_second));
    // Dividing by 128 or 32768 means the highest positive sample reads just under 1.0.
    const double full = format.bits == 8 ? 128.0 : 32768.0;

    Chunk chunk;
    chunk.channels = format.channels;
    chunk.rate = format.rate;
    chunk.duration = double(n) / format.rate;
    chunk.levels.reserve(size_t((n + step - 1) / step) * size_t(format.channels));
    for (int first = 0; first < n; first += step) {
        const int count = std::min(step, n - first);
        for (int ch = 0; ch < format.channels; ++ch) {
            chunk.levels.push_back(positive_peak(block, ch, first, count) * (1.0 / full));
        }
    }
    chunks.push_back(std::move(chunk));
    return block;
}

double LevelMeter::get_level(int channel) {
    liba::MutexLock lock(mutex);
    if (drop_played() || channel < 0) return 0.0;
    const Chunk& heard = chunks.front();
    const int entries = int(heard.levels.size()) / heard.channels;
    if (entries == 0) return 0.0;
    // Example: 0.2 s into the chunk gives truncate(3.0) = entry 3. The clamp keeps a clock past
    // the end or before the start inside the chunk's entries.
    const int index = std::clamp(truncate_to_int((now() - consumed) * entries_per_second), 0, entries - 1);
    // A channel the chunk does not have reads channel 0, so mono shows on both sides.
    const int ch = channel < heard.channels ? channel : 0;
    return heard.levels[size_t(index) * size_t(heard.channels) + size_t(ch)];
}

void LevelMeter::reset() {
    // Under the mutex: the player's thread may still be pulling ahead when the
    // core resets the meter.
    liba::MutexLock lock(mutex);
    chunks.clear();
}

void LevelMeter::set_paused(bool value) {
    liba::MutexLock lock(mutex);
    if (value == paused) return;
    if (value) {
        pause_time = clock.elapsed();
    } else {
        consumed += clock.elapsed() - pause_time;
    }
    paused = value;
}

}  // namespace audio
