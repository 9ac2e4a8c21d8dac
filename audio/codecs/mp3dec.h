// The MPEG audio decoding layer over libmad: create, decode one frame into
// interleaved 16-bit PCM, destroy. The only code that sees libmad.
#pragma once

#include <cstdint>

namespace audio {

// libmad's stream, frame and synthesis state, kept across the frames of one
// stream so that Layer III frames can draw on the bit reservoir before them.
struct MP3DecoderState;

// Results of mp3dec_decode_frame.
enum : int {
    MP3DEC_OK = 0,            // decoded
    MP3DEC_NEED_MORE = 1,     // the input holds less than the frame and its guard bytes
    MP3DEC_RECOVERABLE = -1,  // a damaged frame; the next may decode
    MP3DEC_ERROR = -2,        // any other libmad error
    MP3DEC_OUTPUT_SHORT = 2,  // the output buffer is smaller than the frame's PCM
};

// A new state; null when memory is short. Any thread.
MP3DecoderState* mp3dec_create();

// Decodes the frame at the start of input (n bytes; libmad needs 8 bytes beyond
// the frame) into out (out_bytes): on MP3DEC_OK consumed = the bytes up to the
// next frame and written = samples * channels * 2; otherwise both are 0. One
// thread at a time per state.
[[nodiscard]] int mp3dec_decode_frame(MP3DecoderState* state, const uint8_t* input, int n, uint8_t* out,
                                      int out_bytes, int& consumed, int& written);

void mp3dec_destroy(MP3DecoderState* state);

// One libmad sample (Q28 in int32_t: 28 fraction bits, 1.0 = 0x10000000) to 16
// bits with clipping and first-order error feedback; error is the channel's
// carried error (0 at the start of every frame).
int16_t mp3dec_quantise(int32_t sample, int32_t& error);

}  // namespace audio
