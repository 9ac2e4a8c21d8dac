// BlockEncoderPCM<T>: collects PCM into exactly one codec block's worth of frames,
// encodes each full block and hands the codec block on, whatever sizes the PCM
// arrives in. Instances: the ADPCM and GSM encoders.
#pragma once

#include <algorithm>
#include <cstring>

#include "audio/data.h"
#include "audio/stream.h"
#include "base/nocopy.h"

namespace audio {

template <class T>
class BlockEncoderPCM : public Consumer<PCMData>, public Provider<T>, private liba::Nocopy {
  public:
    // Push path: appends the block's frames to the pending block and pushes every
    // block that fills up. The first block fixes the format; a block of another
    // format, or of a format make_block refuses, is dropped. Pushing thread.
    void on_data(const PCMData& block) override {
        liba::MutexLock lock(this->mutex);
        if (pending.data.size() == 0) {
            pending = make_block(block);
            fill = 0;
        }
        if (pending.data.size() == 0 || !(block.format == pending.format)) return;
        const uint8_t* src = block.data.data();
        int left = block.data.size();
        while (left > 0) {
            const int n = std::min(left, pending.data.size() - fill);
            std::memcpy(pending.data.get_writable() + fill, src, size_t(n));
            fill += n;
            src += n;
            left -= n;
            if (fill == pending.data.size()) {
                fill = 0;
                this->push(encode(pending));
            }
        }
    }

    // Ends the stream: the frames still pending are padded with silence to a
    // whole block, encoded and pushed, so the end of a recording is not lost;
    // the block tells how many of its frames are real (frames). The owner's
    // thread, after the pushing has stopped.
    void flush() {
        liba::MutexLock lock(this->mutex);
        if (pending.data.size() == 0 || fill == 0) return;
        std::memset(pending.data.get_writable() + fill, pending.format.bits == 8 ? 0x80 : 0,
                    size_t(pending.data.size() - fill));
        T last = encode(pending);
        last.frames = fill / pending.format.bytes_per_frame();
        fill = 0;
        this->push(last);
    }

    // Pull path: pulls PCM until one block is full and returns its encoding; empty
    // when the source runs dry first (no chain of the system pulls an encoder).
    void get_data(T& out, int /*count*/) override {
        liba::MutexLock lock(this->mutex);
        out = T();
        if (pull_pending.data.size() == 0) {
            PCMData first;
            this->pull(first, 1);
            if (first.data.size() == 0) return;
            pull_pending = make_block(first);
            pull_fill = 0;
            if (pull_pending.data.size() == 0) return;
            append_pulled(first);
        }
        const int frame = pull_pending.format.bytes_per_frame();
        while (pull_fill < pull_pending.data.size()) {
            PCMData more;
            this->pull(more, (pull_pending.data.size() - pull_fill) / frame);
            if (more.data.size() == 0) return;
            append_pulled(more);
        }
        pull_fill = 0;
        out = encode(pull_pending);
    }

  protected:
    // Encodes one full pending block.
    virtual T encode(const PCMData& block) = 0;
    // A new, unfilled pending block of one codec block's frames in the format of
    // first, or an empty PCMData when that format is not supported.
    virtual PCMData make_block(const PCMData& first) = 0;

  private:
    void append_pulled(const PCMData& block) {
        if (!(block.format == pull_pending.format)) return;
        const int n = std::min(block.data.size(), pull_pending.data.size() - pull_fill);
        std::memcpy(pull_pending.data.get_writable() + pull_fill, block.data.data(), size_t(n));
        pull_fill += n;
    }

    PCMData pending;
    int fill = 0;
    PCMData pull_pending;
    int pull_fill = 0;
};

}  // namespace audio
