/*
 * Adapts StretchEngine to the play chain's pull interface. set_factor and get_factor take the
 * stage mutex around the engine, while reset, is_passing and process call it without locking.
 * process either hands the block on whole or returns the engine's finished output together with
 * the number of input bytes it consumed.
 */
#include "audio/stretch_filter.h"

#include "audio/effect_buffers.h"

namespace audio {

bool StretchFilter::set_factor(int factor) {
    liba::MutexLock lock(mutex);
    return engine.set_factor(factor);
}

int StretchFilter::get_factor() {
    liba::MutexLock lock(mutex);
    return engine.get_factor();
}

void StretchFilter::reset() {
    engine.reset();
}

bool StretchFilter::is_passing() const {
    return engine.get_factor() == 1;
}

int StretchFilter::process(const PCMData& input, bool final) {
    const PCMFormat& f = input.format;
    const int factor = engine.get_factor();
    // Factor 1 and formats the engine does not stretch pass through whole, rather
    // than being gathered for ever.
    if (factor == 1 || !StretchEngine::is_supported(f.channels, f.bits) || f.rate <= 0) {
        ready_out = input;
        return input.data.size();
    }
    PCMData in = input;
    if (reinterpret_cast<uintptr_t>(in.data.data()) % alignof(int16_t) != 0) writable_samples(in);
    // Sized to factor × input bytes, the room run requires for its output.
    SharedBuffer out(factor * in.data.size());
    const int consumed =
        engine.run(in.data.data(), in.data.size(), f.channels, f.bits, f.rate, final, out.get_writable());
    // Only the first consumed × factor bytes are finished. For example, with factor 2, 4000 input
    // bytes and 3000 consumed, the block is 6000 bytes of an 8000-byte buffer.
    ready_out = PCMData(SharedBuffer(out, 0, consumed * factor), f);
    return consumed;
}

}  // namespace audio
