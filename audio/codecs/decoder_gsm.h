// DecoderGSM: 65-byte GSM 06.10 blocks (WAV49 packing) to 16-bit mono 8000 Hz PCM.
#pragma once

#include "audio/codecs/block_decoder_pcm.h"

struct gsm_state;

namespace audio {

class DecoderGSM : public BlockDecoderPCM<GSMData> {
  public:
    DecoderGSM();
    ~DecoderGSM() override;

  protected:
    // 320 samples for every whole 65-byte block; the bytes of a partial block
    // at the end are ignored.
    PCMData decode(const GSMData& block) override;
    int blocks_for(int count) override { return (count + 159) / 160; }

  private:
    gsm_state* gsm = nullptr;
};

}  // namespace audio
