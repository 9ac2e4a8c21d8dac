// Working state and internal operations of the MP3 encoder, shared by its parts:
// set-up and input (encoder.cpp), filterbank and MDCT (filterbank.cpp), quantisation
// and bit reservoir (quantizer.cpp), Huffman choice and bit counting (huffman.cpp),
// bitstream writer (bitstream.cpp).
#pragma once

#include <cstdint>

#include "audio/codecs/mp3enc/mp3enc.h"

namespace audio {

constexpr int kMfBufSize = 3984;      // analysis buffer per channel
constexpr int kBitBufSize = 2500;     // output bit buffer
constexpr int kHeaderRing = 256;      // stored frame headers
constexpr int kMaxQuantized = 8206;   // largest quantised magnitude
constexpr int kTooManyBits = 100000;  // the bit count of a granule that cannot be coded

struct MP3GranuleInfo {
    int64_t xr[576];  // MDCT coefficients, 32 fraction bits
    int32_t l3_enc[576];
    struct {
        int32_t l[22];
        int32_t s[13][3];
    } scalefac;
    int32_t part2_3_length;
    int32_t big_values;
    int32_t count1;
    int32_t global_gain;
    int32_t scalefac_compress;
    int32_t block_type;
    int32_t table_select[3];
    int32_t region0_count, region1_count;
    int32_t preflag, scalefac_scale, count1table_select;
    int32_t part2_length;
    int32_t sfb_lmax, sfb_smin;
    const int32_t* sfb_partition_table;
    int32_t slen[4];
    int32_t count1bits;
};

struct MP3BitWriter {
    uint8_t* buf;
    int32_t buf_size;
    int32_t totbit;        // stream bits written so far, headers included (rebased)
    int32_t buf_byte_idx;  // byte being filled; -1 when empty
    int32_t buf_bit_idx;   // free bits in that byte
};

struct MP3HeaderRecord {
    int32_t write_timing;  // stream bit position where the record goes
    int32_t ptr;           // bits written into buf
    uint8_t buf[40];
};

using MP3ChooseTable = int (*)(const int32_t* from, const int32_t* to, int32_t* bits);

// One zero-initialised block; the bit buffer and the resampler arrays are separate.
struct MP3EncoderState {
    int32_t frame_init_done;
    int32_t quantizer_init_done;
    int32_t resampler_init_done;
    int32_t padding;
    int32_t mode_gr;
    int32_t channels_in;
    int32_t channels_out;
    int16_t mfbuf[2][kMfBufSize];
    int16_t in_buffer[2][kMp3EncMaxBlock];
    int32_t mf_samples_to_encode;
    int32_t mf_size;
    float resample_ratio;
    int32_t bitrate_index;
    int32_t samplerate_index;
    int32_t mode_ext;
    float lowpass1, lowpass2;
    int32_t lowpass_band;
    MP3BitWriter bitstream;
    int32_t main_data_begin;
    int32_t resv_drain_post;
    int32_t scfsi[2][4];
    MP3GranuleInfo tt[2][2];
    int32_t frac_spf;
    int32_t slot_lag;
    int32_t old_gain[2];
    int32_t current_step;
    int8_t bv_scf[576];
    int16_t* inbuf_old[2];
    float* blackfilt[641];
    float itime[2];
    int32_t sideinfo_len;
    int64_t sb_sample[2][2][18][32];
    MP3HeaderRecord header[kHeaderRing];
    int32_t h_ptr, w_ptr;
    int32_t ancillary_flag;
    int32_t resv_size, resv_max;
    struct {
        int32_t l[23];
        int32_t s[14];
    } scalefac_band;
    MP3ChooseTable choose_table;
};

// Bit-rate table by version (index 15 is not allowed).
extern const int32_t kMp3Bitrates[2][16];

// Sample-rate converter (encoder.cpp): converts up to `desired` output samples of channel
// ch from `len` input samples; returns the samples made (-1: out of memory), *n_in the
// input samples used.
int mp3enc_resample(MP3EncoderContext* ctx, int16_t* out, const int16_t* in, int len, int desired, int* n_in,
                    int ch);

// Filterbank and MDCT (filterbank.cpp).
void mp3enc_mdct_sub48(MP3EncoderState* st, const int16_t* left, const int16_t* right);
void mp3enc_window_subband(const int16_t* x, int64_t out[32]);
void mp3enc_prime_filterbank(MP3EncoderState* st);

// Quantisation loop and reservoir (quantizer.cpp).
void mp3enc_init_quantizer(MP3EncoderContext* ctx);
void mp3enc_iteration_loop(MP3EncoderContext* ctx, const float ms_ener_ratio[2]);
int64_t mp3enc_pow34(uint64_t v);
void mp3enc_quantize(const int64_t* xrpow, int32_t* ix, int64_t istep);

// Huffman choice, bit counting, scalefactors (huffman.cpp).
void mp3enc_huffman_init(MP3EncoderState* st);
int32_t mp3enc_count_bits(MP3EncoderState* st, int32_t* ix, const int64_t* xrpow, MP3GranuleInfo* gi);
int mp3enc_choose_table(const int32_t* from, const int32_t* to, int32_t* bits);
void mp3enc_best_scalefac_store(MP3EncoderContext* ctx, int gr, int ch);

// Bitstream writer (bitstream.cpp).
bool mp3enc_init_bitstream(MP3EncoderState* st);
void mp3enc_get_frame_bits(const MP3EncoderContext* ctx, int32_t* frame_bits, int32_t* mean_bits);
void mp3enc_format_bitstream(MP3EncoderContext* ctx, int32_t frame_bits);
void mp3enc_flush_bitstream(MP3EncoderContext* ctx);
void mp3enc_drain_into_ancillary(MP3EncoderState* st, int32_t n);
// Moves the finished bytes to out. space is the room in out (no limit: INT32_MAX).
int32_t mp3enc_copy_buffer(MP3EncoderState* st, uint8_t* out, int32_t space);

}  // namespace audio
