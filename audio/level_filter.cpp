/*
 * Wraps a DynamicsEngine as a stream stage that can be driven by pushes (on_data) or by pulls
 * (get_data). The engine works on bytes in place and may leave a look-ahead tail unfinished. Each
 * direction therefore joins the held-back pending data with the next block, sends on only the
 * finished head and keeps the tail. A format change or the end of the stream finishes pending
 * whole and resets the engine. The setters, process and both directions share the stage mutex;
 * finish takes no lock, so it relies on its callers holding it.
 */
#include "audio/level_filter.h"

#include "audio/effect_buffers.h"

namespace audio {

namespace {

// Only mono or stereo 8- or 16-bit data with a positive rate reaches the engine; finish reports
// any other format as wholly finished, so it passes on untouched.
bool is_processed(const PCMFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate > 0;
}

}  // namespace

bool LevelFilter::set_curve(int amount, int gate, int ceiling) {
    liba::MutexLock lock(mutex);
    return engine.set_curve(amount, gate, ceiling);
}

void LevelFilter::set_table(const int32_t* table) {
    liba::MutexLock lock(mutex);
    engine.set_table(table);
}

void LevelFilter::reset() {
    liba::MutexLock lock(mutex);
    engine.forget_peaks();
}

int64_t LevelFilter::get_clip_count() {
    liba::MutexLock lock(mutex);
    return engine.get_clip_count();
}

int LevelFilter::process(uint8_t* data, int bytes, int rate, int channels, int bits, bool final) {
    liba::MutexLock lock(mutex);
    return engine.process(data, bytes, rate, channels, bits, final);
}

int LevelFilter::finish(PCMData& data, bool final) {
    if (data.data.size() == 0) return 0;
    const PCMFormat& f = data.format;
    // Returning the full size makes the callers treat the whole block as finished and hold nothing
    // back.
    if (!is_processed(f)) return data.data.size();
    uint8_t* p = writable_samples(data);
    const int done = engine.process(p, data.data.size(), f.rate, f.channels, f.bits, final);
    if (final) {
        // Trailing bytes short of a whole frame cannot be played; they end here.
        return data.data.size();
    }
    return done;
}

void LevelFilter::on_data(const PCMData& block) {
    liba::MutexLock lock(mutex);
    if (engine.is_identity()) {
        // Samples held back before the curve became the identity go on first.
        if (pending.data.size() > 0) push(pending);
        pending = PCMData();
        push(block);
        return;
    }
    const bool end = block.data.size() == 0;
    // A format change or the end of the stream flushes the old tail whole. The engine is then
    // reset so that the next format's look-ahead starts without the old history.
    if (pending.data.size() > 0 && (end || block.format != pending.format)) {
        finish(pending, true);
        push(pending);
        pending = PCMData();
        engine.reset();
    }
    if (end) {
        push(block);
        return;
    }
    // Example: with 300 bytes pending and a 1000-byte block, if the engine finishes 1100 bytes,
    // those go on and the last 200 bytes become the new pending.
    PCMData data = join(pending, block);
    const int done = finish(data, false);
    if (done > 0) push(head_of(data, done));
    pending = tail_of(data, done);
}

void LevelFilter::get_data(PCMData& out, int count) {
    liba::MutexLock lock(mutex);
    if (ready_out.data.size() > 0) {
        out = take_frames(ready_out, count);
        return;
    }
    if (engine.is_identity()) {
        // Held-back samples from before the curve became the identity go out first.
        if (pending.data.size() > 0) {
            ready_out = pending;
            pending = PCMData();
            out = take_frames(ready_out, count);
        } else {
            pull(out, count);
        }
        return;
    }
    for (;;) {
        PCMData block;
        // An empty pull is taken as the end of the stream.
        pull(block, 5000);
        if (block.data.size() == 0) {
            if (pending.data.size() > 0) {
                finish(pending, true);
                ready_out = pending;
                pending = PCMData();
            }
            // At the end, an empty out is returned once nothing finished is left.
            out = ready_out.data.size() > 0 ? take_frames(ready_out, count) : PCMData();
            return;
        }
        if (block.format != pending.format && pending.data.size() > 0) {
            // A new format: what is held in the old one is finished first.
            finish(pending, true);
            ready_out = pending;
            pending = block;
            engine.reset();
            out = take_frames(ready_out, count);
            return;
        }
        // The test uses pending before the join. For example, 30000 held bytes plus a 20000-byte
        // block are only stored, and the engine runs when the next block arrives, on all of them.
        const bool enough = pending.data.size() >= 32001;
        PCMData data = join(pending, block);
        if (enough) {
            const int done = finish(data, false);
            if (done > 0) ready_out = head_of(data, done);
            pending = tail_of(data, done);
        } else {
            pending = data;
        }
        // The loop keeps pulling until some finished audio exists, so a call returns only with
        // data or at the end.
        if (ready_out.data.size() > 0) {
            out = take_frames(ready_out, count);
            return;
        }
    }
}

}  // namespace audio
