/*
 * Decodes one MPEG audio frame per value through mp3dec, sizing the output from the frame's parsed
 * header.
 */
#include "audio/codecs/decoder_mp3.h"

#include "audio/codecs/mp3dec.h"
#include "audio/codecs/mpeg_header.h"

namespace audio {

DecoderMP3::DecoderMP3() : state(mp3dec_create()) {}

DecoderMP3::~DecoderMP3() {
    // Waits for a pull in progress (the stage mutex) before the state goes.
    liba::MutexLock lock(this->mutex);
    mp3dec_destroy(state);
    state = nullptr;
}

PCMData DecoderMP3::decode(const MP3Data& block) {
    MPEGAudioHeader h;
    // The header needs at least 4 bytes to be parsed.
    if (!state || block.data.size() < 4 || !parse_mpeg_audio_header(block.data.data(), h)) return PCMData();
    // Room for the whole frame: 1152 samples in stereo take 4608 bytes.
    SharedBuffer out(h.samples * h.channels * 2);
    int consumed = 0;
    int written = 0;
    if (mp3dec_decode_frame(state, block.data.data(), block.data.size(), out.get_writable(), out.size(),
                            consumed, written) != MP3DEC_OK)
        return PCMData();
    // Trimmed to the bytes the decoder actually wrote.
    return PCMData(SharedBuffer(out, 0, written), PCMFormat(h.channels, 16, h.rate));
}

}  // namespace audio
