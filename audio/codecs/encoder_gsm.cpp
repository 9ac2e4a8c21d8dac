/*
 * Encodes 8000 Hz mono 16-bit PCM into 65-byte GSM blocks of 320 samples each, through one gsm
 * handle created with WAV49 packing.
 */
#include "audio/codecs/encoder_gsm.h"

#include <gsm.h>

#include <cstring>

namespace audio {

namespace {

gsm_state* create_wav49() {
    gsm handle = gsm_create();
    int on = 1;
    if (handle) gsm_option(handle, GSM_OPT_WAV49, &on);
    return handle;
}

}  // namespace

EncoderGSM::EncoderGSM() : gsm(create_wav49()) {}

EncoderGSM::~EncoderGSM() {
    if (gsm) gsm_destroy(gsm);
}

PCMData EncoderGSM::make_block(const PCMData& first) {
    // Any other format is refused with an empty block, so on_data drops the data.
    if (!(first.format == PCMFormat(1, 16, 8000))) return PCMData();
    return PCMData(SharedBuffer(gsm_block_samples * 2), first.format);
}

GSMData EncoderGSM::encode(const PCMData& block) {
    SharedBuffer out(gsm_block_bytes);
    out.fill(0);
    // Without a handle a zeroed block of the full size is still returned.
    if (!gsm) return GSMData(out);
    gsm_signal samples[gsm_block_samples];
    // Takes the 640 bytes of the full pending block as two frames of 160 samples.
    std::memcpy(samples, block.data.data(), sizeof samples);
    uint8_t* p = out.get_writable();
    // WAV49 packs the first frame in 32.5 bytes: the second call continues at byte 32.
    gsm_encode(gsm, samples, p);
    gsm_encode(gsm, samples + 160, p + 32);
    return GSMData(out);
}

}  // namespace audio
