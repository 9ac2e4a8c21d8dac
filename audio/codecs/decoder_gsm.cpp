/*
 * Decodes 65-byte GSM blocks, each two WAV49-packed frames of 160 samples, into 16-bit mono 8000
 * Hz PCM through one gsm handle.
 */
#include "audio/codecs/decoder_gsm.h"

#include <gsm.h>

#include <cstring>

#include "audio/codecs/encoder_gsm.h"

namespace audio {

DecoderGSM::DecoderGSM() : gsm(gsm_create()) {
    int on = 1;
    // WAV49 packing must be on before any decode; with no handle the option is never set.
    if (gsm) gsm_option(gsm, GSM_OPT_WAV49, &on);
}

DecoderGSM::~DecoderGSM() {
    if (gsm) gsm_destroy(gsm);
    gsm = nullptr;
}

PCMData DecoderGSM::decode(const GSMData& block) {
    // Only whole blocks count: 140 bytes give k = 2, and the last 10 bytes are ignored.
    const int k = block.data.size() / gsm_block_bytes;
    if (k == 0) return PCMData();
    SharedBuffer out(k * gsm_block_samples * 2);
    out.fill(0);
    // Without a handle the zeroed buffer is returned as silence of the full length.
    if (gsm) {
        uint8_t* dest = out.get_writable();
        for (int i = 0; i < k; ++i) {
            gsm_byte frame[gsm_block_bytes];
            std::memcpy(frame, block.data.data() + i * gsm_block_bytes, sizeof frame);
            gsm_signal samples[gsm_block_samples];
            // The first frame takes 33 bytes when read back (its last nibble is shared).
            gsm_decode(gsm, frame, samples);
            gsm_decode(gsm, frame + 33, samples + 160);
            // Block i's 320 samples fill 640 bytes at offset i*640.
            std::memcpy(dest + i * gsm_block_samples * 2, samples, sizeof samples);
        }
    }
    return without_padding(out, PCMFormat(1, 16, 8000), k, gsm_block_samples, block.frames);
}

}  // namespace audio
