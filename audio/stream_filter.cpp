/*
 * Implements StreamFilter's pull path: get_data drains ready_out first, then pulls blocks into
 * pending until process() yields output; leftover output is handed out in count-frame pieces on
 * later calls before anything new is pulled.
 */
#include "audio/stream_filter.h"

#include "audio/effect_buffers.h"
#include "base/fatal_error.h"

namespace audio {

void StreamFilter::on_data(const PCMData&) {
    liba::fatal_error(u"LevelFilter::on_data", u"Not implemented");
}

PCMData StreamFilter::take_frames(PCMData& held, int count) {
    return audio::take_frames(held, count);
}

void StreamFilter::get_data(PCMData& out, int count) {
    liba::MutexLock lock(mutex);
    if (ready_out.data.size() > 0) {
        out = take_frames(ready_out, count);
        return;
    }
    for (;;) {
        PCMData block;
        pull(block, count);
        if (block.data.size() == 0) break;
        // With nothing held and a bypass active, the block goes out unchanged, skipping join and
        // process.
        if (pending.data.size() == 0 && is_passing()) {
            out = block;
            return;
        }
        // The held input is finished alone; the new-format block becomes pending after reset() and
        // waits for the next pass.
        if (block.format != pending.format && pending.data.size() > 0) {
            process(pending, true);
            pending = block;
            reset();
        } else {
            const PCMData data = join(pending, block);
            if (data.data.size() > threshold) {
                const int consumed = process(data, false);
                // Unconsumed bytes stay held and are joined ahead of the next block.
                pending = tail_of(data, consumed);
            } else {
                pending = data;
            }
        }
        // No output yet: pull again, since an empty block would signal the end.
        if (ready_out.data.size() > 0) {
            out = take_frames(ready_out, count);
            return;
        }
    }
    // The end of the stream: what is gathered is processed to its end.
    if (pending.data.size() > 0) {
        process(pending, true);
        pending = PCMData();
        out = take_frames(ready_out, count);
    } else {
        out = PCMData();
    }
}

}  // namespace audio
