/*
 * Wraps one PeakingBiquad as a chain stage. Every setter, the clip count and process take the same
 * mutex, so a parameter change never lands partway through a block's filtering.
 */
#include "audio/equalizer_pcm.h"

#include "audio/effect_buffers.h"

namespace audio {

bool EqualizerPCM::set_frequency(double hz) {
    liba::MutexLock lock(mutex);
    return band.set_frequency(hz);
}

bool EqualizerPCM::set_bandwidth(double octaves) {
    liba::MutexLock lock(mutex);
    return band.set_bandwidth(octaves);
}

bool EqualizerPCM::set_gain(double db) {
    liba::MutexLock lock(mutex);
    return band.set_gain(db);
}

int64_t EqualizerPCM::get_clip_count() {
    liba::MutexLock lock(mutex);
    return band.get_clip_count();
}

PCMData EqualizerPCM::process(const PCMData& block) {
    liba::MutexLock lock(mutex);
    const PCMFormat& f = block.format;
    if (band.get_gain() == 0.0 || (f.channels != 1 && f.channels != 2) || block.data.size() == 0 ||
        (f.bits != 8 && f.bits != 16) || f.rate <= 0) {
        return block;
    }
    // The band is prepared for each block's rate; a refusal passes the block unchanged, as at 0
    // dB.
    if (!band.prepare(f.rate)) return block;
    PCMData out = block;
    uint8_t* p = writable_samples(out);
    if (f.bits == 16) {
        // The count is samples (bytes / 2) for 16-bit and bytes for 8-bit, spanning all
        // interleaved channels.
        band.filter(reinterpret_cast<int16_t*>(p), out.data.size() / 2, f.channels);
    } else {
        band.filter(p, out.data.size(), f.channels);
    }
    return out;
}

}  // namespace audio
