// BlockDecoderPCM<T>: decodes codec blocks (T) and serves the PCM in whatever
// amounts its consumer asks for, keeping the rest for the next request.
// Instances: the ADPCM, GSM and MP3 decoders.
#pragma once

#include <algorithm>
#include <cstdint>

#include "audio/data.h"
#include "audio/stream.h"
#include "base/nocopy.h"

namespace audio {

// The PCM of `blocks` decoded blocks of `block_frames` frames each, without the
// padding of a last block that holds only `last_frames` real frames (0: whole).
inline PCMData without_padding(const SharedBuffer& pcm, const PCMFormat& format, int blocks, int block_frames,
                               int last_frames) {
    if (last_frames <= 0 || last_frames >= block_frames) return PCMData(pcm, format);
    const int frames = (blocks - 1) * block_frames + last_frames;
    return PCMData(SharedBuffer(pcm, 0, frames * format.bytes_per_frame()), format);
}

template <class T>
class BlockDecoderPCM : public Provider<PCMData>, public Consumer<T>, private liba::Nocopy {
  public:
    // Pull path: up to count frames of decoded PCM; pulls and decodes further codec
    // blocks only when nothing is pending. Empty at the end of the source. Pulling thread.
    void get_data(PCMData& out, int count) override {
        liba::MutexLock lock(this->mutex);
        while (pending.data.size() == 0) {
            T block;
            this->pull(block, blocks_for(count));
            if (block.data.size() == 0) break;
            pending = decode(block);
        }
        if (pending.data.size() == 0) {
            out = PCMData();
            return;
        }
        const int64_t wanted = int64_t(std::max(count, 0)) * pending.format.bytes_per_frame();
        const int m = int(std::min<int64_t>(wanted, pending.data.size()));
        out = PCMData(SharedBuffer(pending.data, 0, m), pending.format);
        pending.data = SharedBuffer(pending.data, m, pending.data.size() - m);
    }

    // Push path: decodes the block and pushes all of its PCM on. Pushing thread.
    void on_data(const T& block) override {
        liba::MutexLock lock(this->mutex);
        this->push(decode(block));
    }

  protected:
    // The PCM of one codec data value; empty when nothing in it decodes.
    virtual PCMData decode(const T& block) = 0;
    // How many codec blocks to pull for a request of count frames.
    virtual int blocks_for(int count) = 0;

  private:
    PCMData pending;
};

}  // namespace audio
