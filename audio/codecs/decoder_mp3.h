// DecoderMP3: MPEG audio frames (one MP3Data per frame, as the MP3 file reader
// serves them) to interleaved 16-bit PCM, one frame per pull.
#pragma once

#include "audio/codecs/block_decoder_pcm.h"

namespace audio {

struct MP3DecoderState;

class DecoderMP3 : public BlockDecoderPCM<MP3Data> {
  public:
    DecoderMP3();
    ~DecoderMP3() override;

  protected:
    // The frame's PCM in the format {channels, 16, rate} of its header; empty
    // when the header is not valid or the frame does not decode (the next
    // frame is pulled then).
    PCMData decode(const MP3Data& block) override;
    int blocks_for(int /*count*/) override { return 1; }

  private:
    MP3DecoderState* state = nullptr;  // null when memory was short: nothing decodes
};

}  // namespace audio
