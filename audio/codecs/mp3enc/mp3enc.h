// The program's own fixed-point MPEG audio Layer III encoder: constant bit rate,
// long blocks only, no psychoacoustic model. MPEG-1 (32, 44.1, 48 kHz), MPEG-2
// (16, 22.05, 24 kHz) and MPEG-2.5 (8, 11.025, 12 kHz) output; other input rates
// are converted to the output rate set-up chooses.
#pragma once

#include <cstdint>

namespace audio {

struct MP3EncoderState;

// The control record the caller holds. Fixed for the life of the context.
struct MP3EncoderContext {
    int32_t channels;         // input channels, 1 or 2
    int32_t in_rate;          // input sample rate in Hz
    int32_t out_rate;         // output sample rate in Hz, chosen by set-up
    int32_t mode;             // header channel mode: 1 joint stereo, 3 single channel
    int32_t kbps;             // bit rate in kbit/s
    float compression_ratio;  // used only when kbps is 0
    int32_t reservoir_off;    // 1 when kbps >= 320
    int32_t lowpass_hz;       // low-pass chosen by set-up
    int32_t version;          // header version bit: 1 MPEG-1, 0 MPEG-2 and 2.5
    int32_t frame_samples;    // samples per channel in one frame: 1152 or 576
    MP3EncoderState* state;   // the working state, owned by the context
};

// Input rates below this are refused at create: the sample-rate converter would
// stretch each input sample over many frames (and, a few Hz, never consume input).
constexpr int32_t kMp3EncMinInputRate = 1000;

// Largest block (samples per channel) one encode call takes: the size of the staging buffer.
constexpr int32_t kMp3EncMaxBlock = 1152;

// Creates an encoder for 16-bit input of in_rate Hz and 1 or 2 channels at kbps kbit/s
// (0: chosen from a compression ratio of 11.025). out_rate 0: set-up chooses the output
// rate; else the frames have that rate (and its MPEG version) and kbps must be given, as
// for frames that continue an existing stream. Returns null when the channel count, the
// input rate, the output rate or the bit rate cannot be served, or memory runs out.
// Release with mp3enc_release. Any thread; a context is used by one thread at a time.
[[nodiscard]] MP3EncoderContext* mp3enc_create(int32_t in_rate, int32_t channels, int32_t kbps,
                                               int32_t out_rate = 0);

// Samples per channel the caller should pass per encode call (1152 or 576).
int32_t mp3enc_get_frame_samples(const MP3EncoderContext* ctx);

// Encodes n samples per channel (right is read only for two channels; n at most
// kMp3EncMaxBlock). Returns the bytes written to out (0 when no frame completed), or -1
// when n is out of range or out_size is not 0 and the bytes due do not fit: they stay and
// come first with the next call that has room. The block is taken unless bytes of an
// earlier call were still waiting and did not fit. out_size 0: the space is not checked.
[[nodiscard]] int32_t mp3enc_encode(MP3EncoderContext* ctx, const int16_t* left, const int16_t* right,
                                    int32_t n, uint8_t* out, int32_t out_size);

// Encodes the samples still held and completes the last frame. Returns the bytes written;
// when they do not all fit, what fits is returned and the next call continues, so call it
// until it returns 0 (-1: nothing fitted). Only flush calls may follow.
[[nodiscard]] int32_t mp3enc_flush(MP3EncoderContext* ctx, uint8_t* out, int32_t out_size);

// Frees the context, its state and every buffer it owns. Null is accepted.
void mp3enc_release(MP3EncoderContext* ctx);

}  // namespace audio
