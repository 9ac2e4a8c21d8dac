/*
 * Wraps libmad so that no other code sees it. MP3DecoderState keeps stream, frame and synthesis
 * state across calls. Each mp3dec_decode_frame call points the stream at the caller's bytes,
 * decodes one frame and synthesises its PCM. It then turns every Q28 sample into little-endian
 * 16-bit interleaved output through mp3dec_quantise. A state is made by mp3dec_create before
 * decoding and freed by mp3dec_destroy after it.
 */
#include "audio/codecs/mp3dec.h"

#include <mad.h>

#include <cstdlib>

namespace audio {

struct MP3DecoderState {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
};

MP3DecoderState* mp3dec_create() {
    auto* state = static_cast<MP3DecoderState*>(std::calloc(1, sizeof(MP3DecoderState)));
    if (!state) return nullptr;
    mad_stream_init(&state->stream);
    mad_frame_init(&state->frame);
    mad_synth_init(&state->synth);
    return state;
}

void mp3dec_destroy(MP3DecoderState* state) {
    if (!state) return;
    mad_frame_finish(&state->frame);
    mad_stream_finish(&state->stream);
    std::free(state);
}

int16_t mp3dec_quantise(int32_t sample, int32_t& error) {
    // Q28 plus the carried error (below 2^13), so 64 bits only for safety.
    const int64_t x = int64_t(sample) + error;
    int64_t y = x;
    // Clips to just below +1.0 and to -1.0. Masking 13 bits then leaves 0x0FFFE000, which shifts
    // to 32767, while -0x10000000 gives -32768.
    if (y >= 0x10000000) y = 0x0FFFFFFF;
    if (y < -0x10000000) y = -0x10000000;
    const int64_t q = y & ~int64_t(0x1FFF);  // 28 - 13 = 15 fraction bits remain
    // The error is taken from the clipped value: the clipped amount of a loud
    // passage would otherwise feed into the next samples and distort them.
    error = int32_t(y - q);
    return int16_t(q >> 13);
}

int mp3dec_decode_frame(MP3DecoderState* state, const uint8_t* input, int n, uint8_t* out, int out_bytes,
                        int& consumed, int& written) {
    consumed = 0;
    written = 0;
    if (!state || !input || n <= 0) return MP3DEC_NEED_MORE;
    mad_stream& stream = state->stream;
    mad_stream_buffer(&stream, input, static_cast<unsigned long>(n));
    if (mad_frame_decode(&state->frame, &stream) != 0) {
        if (stream.error == MAD_ERROR_BUFLEN) return MP3DEC_NEED_MORE;
        return MAD_RECOVERABLE(stream.error) ? MP3DEC_RECOVERABLE : MP3DEC_ERROR;
    }
    // With the half-rate option off, synthesis gives the frame's full sample count at the stream's
    // own rate.
    state->frame.options &= ~MAD_OPTION_HALFSAMPLERATE;
    mad_synth_frame(&state->synth, &state->frame);

    const mad_pcm& pcm = state->synth.pcm;
    const int length = pcm.length;
    const int channels = pcm.channels;
    // A 1152-sample stereo frame needs 1152 * 2 * 2 = 4608 bytes.
    if (out_bytes < length * channels * 2) return MP3DEC_OUTPUT_SHORT;
    // The carried error starts at 0 in every frame, separately for each channel.
    int32_t error[2] = {0, 0};
    uint8_t* p = out;
    for (int i = 0; i < length; ++i) {
        for (int c = 0; c < channels; ++c) {
            const auto v = uint16_t(mp3dec_quantise(pcm.samples[c][i], error[c]));
            *p++ = uint8_t(v & 0xFF);
            *p++ = uint8_t(v >> 8);
        }
    }
    written = length * channels * 2;
    // consumed reaches libmad's next frame, so the caller can advance its input by exactly one
    // frame.
    consumed = int(stream.next_frame - input);
    return MP3DEC_OK;
}

}  // namespace audio
