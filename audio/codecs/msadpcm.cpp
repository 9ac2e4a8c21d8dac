/*
 * Encodes and decodes blocks of 4-bit ADPCM for one or two channels. Each block starts with a
 * per-channel header holding the predictor index, step and two samples, followed by the packed
 * codes. The header is stored field by field, with each field's channels side by side. Every
 * channel keeps a ChannelState that predicts from its last two samples, and after each code it
 * scales its step by the adaptation table. Encoder and decoder update that state the same way, so
 * they stay in step. The block size follows from the channel count and the samples per block.
 */
#include "audio/codecs/msadpcm.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace audio {

// The coefficients are Q8; predict shifts the weighted sum right by 8.
const MsAdpcmCoefficients msadpcm_coefficients[msadpcm_predictor_count] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232},
};

// Indexed by the code nibble and applied as (delta * entry) >> 8, so 256 would keep the step.
// Codes 0 to 3 and 13 to 15 shrink it by 230/256, while 8 (-8) triples it.
const int msadpcm_adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                    768, 614, 512, 409, 307, 230, 230, 230};

namespace {

constexpr int header_bytes_per_channel = 7;

// A hostile block can make the step triple on every code; above this bound the
// next adaptation (x768) would overflow an int, so the step stops growing there.
constexpr int max_delta = INT_MAX / 768;

struct ChannelState {
    int coef1 = 0;
    int coef2 = 0;
    int delta = 16;
    int sample1 = 0;
    int sample2 = 0;

    // With predictor 1 (512, -256) this is 2 * sample1 - sample2, so 100 and 90 predict 110.
    int predict() const { return (sample1 * coef1 + sample2 * coef2) >> 8; }
};

int clamp16(int64_t v) {
    return int(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

int16_t read_i16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

void write_i16(uint8_t* p, int v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

// The nibble is read as 4-bit two's complement, so 13 means -3. A scaled value below 4096 would
// give a step under 16, so the step is floored at 16, as the encoder does.
int16_t decode_code(ChannelState& st, int code) {
    int signed_code = code >= 8 ? code - 16 : code;
    int value = clamp16(int64_t(st.predict()) + int64_t(st.delta) * signed_code);
    st.sample2 = st.sample1;
    st.sample1 = value;
    int64_t scaled = int64_t(msadpcm_adaptation[code]) * st.delta;
    st.delta = scaled < 4096 ? 16 : int(std::min<int64_t>(scaled >> 8, max_delta));
    return int16_t(value);
}

// The code is the truncated quotient of the prediction error by the step, clamped to -8..7, and
// the state takes the decoder's reconstruction. Example: x 1000, prediction 900, delta 16 gives
// code 6, value 996, error 4 and a new delta of 16 * 614 >> 8 = 38.
int encode_sample(ChannelState& st, int x, int& max_error) {
    int predictor = st.predict();
    int code = std::clamp((x - predictor) / st.delta, -8, 7);
    int value = clamp16(int64_t(predictor) + int64_t(st.delta) * code);
    max_error = std::max(max_error, std::abs(value - x));
    int nibble = code < 0 ? code + 16 : code;
    st.delta = (st.delta * msadpcm_adaptation[nibble]) >> 8;
    st.sample2 = st.sample1;
    st.sample1 = value;
    if (st.delta < 16) st.delta = 16;
    return nibble;
}

}  // namespace

int msadpcm_block_align(int rate, int channels) {
    // Example: 44100 Hz stereo gets 1024 bytes per channel, 2048 in all.
    int per_channel = rate < 22050 ? 256 : rate < 44100 ? 512 : rate < 96000 ? 1024 : 2048;
    return per_channel * channels;
}

int msadpcm_samples_per_block(int block_align, int channels) {
    if (channels < 1 || channels > 2 || block_align < header_bytes_per_channel * channels) return 0;
    // Each body byte holds two codes, and two samples per channel come from the header. Examples:
    // 2048 bytes of stereo give 2034 + 2 = 2036 samples, and 256 bytes of mono give 500.
    return (block_align - header_bytes_per_channel * channels) * 8 / (4 * channels) + 2;
}

int msadpcm_encoded_size(int channels, int samples_per_block) {
    if (channels < 1 || channels > 2 || samples_per_block < 2) return 0;
    // Mono packs two codes per byte; stereo one frame (left and right code) per byte.
    int body = channels == 1 ? (samples_per_block - 1) / 2 : samples_per_block - 2;
    return header_bytes_per_channel * channels + body;
}

bool msadpcm_decode_block(std::span<const uint8_t> block, std::span<int16_t> out, int channels,
                          int samples_per_block) {
    int needed = msadpcm_encoded_size(channels, samples_per_block);
    if (needed == 0 || block.size() < size_t(needed) ||
        out.size() < size_t(samples_per_block) * size_t(channels))
        return false;
    const uint8_t* p = block.data();
    ChannelState st[2];
    for (int c = 0; c < channels; ++c) {
        // A predictor index outside the table rejects the whole block.
        if (p[c] >= msadpcm_predictor_count) return false;
        st[c].coef1 = msadpcm_coefficients[p[c]].coef1;
        st[c].coef2 = msadpcm_coefficients[p[c]].coef2;
        st[c].delta = read_i16(p + channels + 2 * c);
        st[c].sample1 = read_i16(p + 3 * channels + 2 * c);
        st[c].sample2 = read_i16(p + 5 * channels + 2 * c);
    }
    p += header_bytes_per_channel * channels;

    // sample2 is the earlier of the two samples the header carries.
    int16_t* o = out.data();
    for (int c = 0; c < channels; ++c)
        *o++ = int16_t(st[c].sample2);
    for (int c = 0; c < channels; ++c)
        *o++ = int16_t(st[c].sample1);

    int codes = (samples_per_block - 2) * channels;
    for (int i = 0; i < codes; ++i) {
        // The high nibble comes first. In stereo, even i is the left channel and odd i the right,
        // so the output stays interleaved.
        int byte = p[i / 2];
        int code = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
        *o++ = decode_code(st[channels == 1 ? 0 : i % 2], code);
    }
    return true;
}

// Uses the caller's predictor for every channel and writes a starting step of 16. The first two
// input frames go into the header unchanged. Returns the block size, or 0 when the arguments or
// buffers do not fit. max_error is the largest difference between the reconstruction and the
// input.
int msadpcm_encode_block(int predictor, std::span<const int16_t> in, int channels, int samples_per_block,
                         std::span<uint8_t> out, int& max_error) {
    max_error = 0;
    int size = msadpcm_encoded_size(channels, samples_per_block);
    if (size == 0 || predictor < 0 || predictor >= msadpcm_predictor_count ||
        in.size() < size_t(samples_per_block) * size_t(channels) || out.size() < size_t(size))
        return 0;
    uint8_t* p = out.data();
    ChannelState st[2];
    for (int c = 0; c < channels; ++c) {
        st[c].coef1 = msadpcm_coefficients[predictor].coef1;
        st[c].coef2 = msadpcm_coefficients[predictor].coef2;
        st[c].sample2 = in[c];
        st[c].sample1 = in[channels + c];
        p[c] = uint8_t(predictor);
        write_i16(p + channels + 2 * c, 16);
        write_i16(p + 3 * channels + 2 * c, st[c].sample1);
        write_i16(p + 5 * channels + 2 * c, st[c].sample2);
    }
    p += header_bytes_per_channel * channels;

    int codes = (samples_per_block - 2) * channels;
    const int16_t* x = in.data() + 2 * channels;
    for (int i = 0; i < codes; ++i) {
        int nibble = encode_sample(st[channels == 1 ? 0 : i % 2], x[i], max_error);
        // An even code writes a whole byte, clearing the low nibble, and the odd code ORs into it.
        // A mono block with an odd number of codes ends with a zero low nibble.
        if (i % 2 == 0)
            p[i / 2] = uint8_t(nibble << 4);
        else
            p[i / 2] |= uint8_t(nibble);
    }
    return size;
}

}  // namespace audio
