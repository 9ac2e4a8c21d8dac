// DecoderADPCM: Microsoft ADPCM blocks to 16-bit PCM, one block per pull.
#pragma once

#include "audio/codecs/block_decoder_pcm.h"

namespace audio {

class DecoderADPCM : public BlockDecoderPCM<ADPCMData> {
  protected:
    // Every whole block of the value; a block that does not decode (a predictor
    // index above 6) leaves silence and the next still decodes. Empty when the
    // value's format or block align cannot be Microsoft ADPCM.
    PCMData decode(const ADPCMData& block) override;
    int blocks_for(int /*count*/) override { return 1; }
};

}  // namespace audio
