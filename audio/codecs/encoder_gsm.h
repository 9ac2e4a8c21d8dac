// EncoderGSM: 16-bit mono 8000 Hz PCM to 65-byte GSM 06.10 blocks (two frames in
// the WAV49 packing, 320 samples). libgsm does the coding.
#pragma once

#include "audio/codecs/block_encoder_pcm.h"
#include "audio/codecs/encoder.h"

struct gsm_state;

namespace audio {

inline constexpr int gsm_block_bytes = 65;
inline constexpr int gsm_block_samples = 320;

class EncoderGSM : public BlockEncoderPCM<GSMData>, public Encoder {
  public:
    EncoderGSM();
    ~EncoderGSM() override;

    int get_bitrate() override { return 13000; }

  protected:
    GSMData encode(const PCMData& block) override;
    PCMData make_block(const PCMData& first) override;

  private:
    gsm_state* gsm = nullptr;
};

}  // namespace audio
