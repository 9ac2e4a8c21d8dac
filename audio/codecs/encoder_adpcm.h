// EncoderADPCM: 16-bit PCM (1 or 2 channels) to Microsoft ADPCM blocks, choosing
// for every block the predictor with the smallest largest error.
#pragma once

#include <atomic>
#include <vector>

#include "audio/codecs/block_encoder_pcm.h"
#include "audio/codecs/encoder.h"

namespace audio {

class EncoderADPCM : public BlockEncoderPCM<ADPCMData>, public Encoder {
  public:
    // block_align 0: the block size the rate calls for (a new file); else blocks
    // of that size, as a file being appended to has them (up to
    // msadpcm_max_block_align, and at least a header and one code per channel).
    explicit EncoderADPCM(int block_align = 0);

    // 8 x average bytes per second of the first data's format (32768 for 8000 Hz
    // mono); 0 before the first data. Any thread.
    int get_bitrate() override { return bitrate.load(std::memory_order_relaxed); }

  protected:
    ADPCMData encode(const PCMData& block) override;
    PCMData make_block(const PCMData& first) override;

  private:
    // The block size for the format; 0 when the format cannot have it.
    int align_for(const PCMFormat& f) const;

    int block_align_;
    std::atomic<int> bitrate{0};
    // Two block-sized work areas: the best encoding so far and the one being tried.
    std::vector<uint8_t> best;
    std::vector<uint8_t> trial;
};

}  // namespace audio
