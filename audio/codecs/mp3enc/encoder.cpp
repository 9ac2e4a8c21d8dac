// MP3 encoder: context, parameter set-up, input buffering with the sample-rate
// converter, the per-frame sequence and the flush.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/codecs/mp3enc/internal.h"
#include "audio/codecs/mp3enc/tables.h"

namespace audio {

const int32_t kMp3Bitrates[2][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},
};

namespace {

constexpr int kMaxPhases = 320;  // resampler: most filter phases per half

// Resets the context and sets the encoder's starting state. Mode 3 is the header's single-channel
// mode until set-up picks stereo. Both analysis buffers start with 528 samples of zero lead-in,
// and 1728 samples are owed to the output before any input arrives.
void mp3enc_init_defaults(MP3EncoderContext* ctx, MP3EncoderState* st) {
    std::memset(ctx, 0, sizeof *ctx);
    ctx->state = st;
    ctx->mode = 3;
    st->resample_ratio = 1.0f;
    st->lowpass_band = 32;
    st->old_gain[0] = st->old_gain[1] = 180;
    st->current_step = 4;
    // Counts samples still owed to the output, the lead-in included. Encoding a frame lowers it
    // and flush pads with silence until it is used up.
    st->mf_samples_to_encode = 576 + 1152;
    // New samples are appended after these zero samples, so the first frame has silence before the
    // signal.
    st->mf_size = 576 - 48;
}

// Both blocks are zeroed. If the second allocation fails, the first is freed, so a null result
// leaves nothing behind.
MP3EncoderContext* mp3enc_alloc() {
    auto* ctx = static_cast<MP3EncoderContext*>(std::calloc(1, sizeof(MP3EncoderContext)));
    if (!ctx) return nullptr;
    auto* st = static_cast<MP3EncoderState*>(std::calloc(1, sizeof(MP3EncoderState)));
    if (!st) {
        std::free(ctx);
        return nullptr;
    }
    mp3enc_init_defaults(ctx, st);
    return ctx;
}

// Rounds up to the next standard rate. For example 0.97 × 44100 = 42777 gives 44100, and any rate
// above 44100 gives 48000.
int mp3enc_snap_sample_rate(int r) {
    if (r < 8001) return 8000;
    if (r < 11026) return 11025;
    if (r < 12001) return 12000;
    if (r < 16001) return 16000;
    if (r < 22051) return 22050;
    if (r < 24001) return 24000;
    if (r < 32001) return 32000;
    if (r < 44101) return 44100;
    return 48000;
}

// Sampling-frequency index; version receives the header's version bit.
int mp3enc_sample_rate_index(int rate, int32_t* version) {
    *version = 0;
    // Each header version has three indexes. For 8 to 12 kHz the version stays 0, like the 16 to
    // 24 kHz rates; set-up tells the two groups apart by rate. Any other rate gives -1, which
    // makes set-up fail.
    switch (rate) {
        case 44100:
            *version = 1;
            return 0;
        case 48000:
            *version = 1;
            return 1;
        case 32000:
            *version = 1;
            return 2;
        case 22050:
        case 11025:
            return 0;
        case 24000:
        case 12000:
            return 1;
        case 16000:
        case 8000:
            return 2;
        default:
            return -1;
    }
}

// Needs an exact match among indexes 0 to 14, never 15 (-1). A request of 0 matches index 0.
int mp3enc_bitrate_index(int kbps, int version) {
    for (int i = 0; i <= 14; ++i)
        if (kMp3Bitrates[version][i] == kbps) return i;
    return -1;
}

// Starts from 0 and scans indexes 1 to 14. The strict comparison keeps the lower rate on a tie. In
// version 1, 72 is 8 from both 64 and 80, so it gives 64.
int mp3enc_nearest_bitrate(int kbps, int version) {
    int best = 0;
    for (int i = 1; i <= 14; ++i)
        if (std::abs(kMp3Bitrates[version][i] - kbps) < std::abs(best - kbps))
            best = kMp3Bitrates[version][i];
    return best;
}

// Takes the bit rate in bit/s, subtracts a side-information cost that grows with the rate, and
// maps the rest to a cut-off in Hz. At 128000 bit/s, 44100 Hz stereo: 128000 − 11025 = 116975,
// /1.75 = 66843, ×0.5 = 33421, and 33421 / log10(147.9) ≈ 15401 Hz.
float mp3enc_optimum_bandwidth(int bitrate, int rate, float ch) {
    float br;
    if (rate >= 32000)
        br = static_cast<float>(bitrate - (ch == 1.0f ? 21 : 36) * rate / 144);
    else
        br = static_cast<float>(bitrate - (ch == 1.0f ? 13 : 21) * rate / 72);
    if (ch >= 2.0f) br = br / (1.75f + 0.25f * (ch - 2.0f));
    br = br * 0.5f;
    // No bits left for the signal: no low-pass, rather than the log of a negative number.
    if (!(br > 0.0f)) return 0.0f;
    float f = br / static_cast<float>(std::log10(br * 0.004425f));
    if (f > 18400.0f) f = (f - 18400.0f) * 0.25f + 18400.0f;
    if (f > rate / 2) f = static_cast<float>(rate / 2);
    return f;
}

// Picks the first sub-band b with b/31 ≥ lowpass2, a fraction of Nyquist. For 15401 Hz at 44100
// Hz, lowpass2 = 0.6985, so b = 22, and the filterbank zeroes bands 22 to 31. With no low-pass,
// the default of 32 zeroes none.
void mp3enc_init_polyphase_lowpass(MP3EncoderState* st) {
    if (st->lowpass1 <= 0) return;
    for (int b = 0; b < 32; ++b) {
        if (static_cast<float>(b) / 31.0f >= st->lowpass2) {
            st->lowpass_band = b;
            return;
        }
    }
}

// Resolves the output rate and bit rate, derives granules, resampling ratio and low-pass, then
// checks both against the header tables. The compression branch runs only when no bit rate was
// given. With 44100 Hz stereo, out_rate snaps to 44100, and 1411200 / 11025 gives 128 kbit/s.
int mp3enc_init_params(MP3EncoderContext* ctx) {
    MP3EncoderState* st = ctx->state;
    st->channels_in = ctx->channels;
    ctx->mode = ctx->channels == 2 ? 1 : 3;
    st->channels_out = ctx->channels == 2 ? 2 : 1;
    st->mode_ext = 0;
    const int ch_out = st->channels_out;

    if (ctx->kbps == 0 && ctx->compression_ratio == 0) ctx->compression_ratio = 11.025f;
    if (ctx->compression_ratio > 0) {
        if (ctx->out_rate == 0)
            ctx->out_rate = mp3enc_snap_sample_rate(static_cast<int>(0.97 * ctx->in_rate));
        ctx->kbps = static_cast<int>(ctx->out_rate * ch_out * 16 / (ctx->compression_ratio * 1000));
        int32_t version = 0;
        mp3enc_sample_rate_index(ctx->out_rate, &version);
        ctx->kbps = mp3enc_nearest_bitrate(ctx->kbps, version);
    }
    // Reached only with a given bit rate. If the ratio exceeds 13, the rate is lowered. For 44100
    // Hz stereo at 64 kbit/s the ratio is 22.05, so 640000/32 = 20000 snaps to 22050.
    if (ctx->out_rate == 0) {
        ctx->out_rate = mp3enc_snap_sample_rate(static_cast<int>(0.97 * ctx->in_rate));
        if (ctx->kbps > 0) {
            ctx->compression_ratio =
                static_cast<float>(ctx->out_rate * ch_out * 16) / static_cast<float>(1000 * ctx->kbps);
            if (ctx->compression_ratio > 13.0f)
                ctx->out_rate = mp3enc_snap_sample_rate(ctx->kbps * 10000 / (ch_out * 16));
        }
    }
    // Rates up to 24 kHz have one granule of 576 samples per frame; higher rates have two.
    st->mode_gr = ctx->out_rate <= 24000 ? 1 : 2;
    ctx->frame_samples = 576 * st->mode_gr;
    st->resample_ratio = static_cast<float>(ctx->in_rate) / static_cast<float>(ctx->out_rate);
    // Recomputed from the final bit rate, so the bandwidth argument below comes back to kbps ×
    // 1000.
    ctx->compression_ratio =
        static_cast<float>(ctx->out_rate * ch_out * 16) / static_cast<float>(ctx->kbps * 1000);
    const float bandwidth = mp3enc_optimum_bandwidth(
        static_cast<int>(static_cast<float>(ctx->out_rate * ch_out * 16) / ctx->compression_ratio),
        ctx->out_rate, ctx->mode == 1 ? 2.0f : 1.0f);
    ctx->lowpass_hz = static_cast<int>(bandwidth);
    if (ctx->lowpass_hz > 0) {
        st->lowpass1 = st->lowpass2 =
            2.0f * static_cast<float>(ctx->lowpass_hz) / static_cast<float>(ctx->out_rate);
    }
    mp3enc_init_polyphase_lowpass(st);

    // Fails for a chosen rate that is not standard, or a bit rate missing from that version's
    // table, such as 8 kbit/s at 44100 Hz.
    st->samplerate_index = mp3enc_sample_rate_index(ctx->out_rate, &ctx->version);
    if (st->samplerate_index < 0) return -1;
    st->bitrate_index = mp3enc_bitrate_index(ctx->kbps, ctx->version);
    if (st->bitrate_index < 0) return -1;
    if (!mp3enc_init_bitstream(st)) return -1;

    // Selects one row of the scale-factor band tables. Rows 0 to 2 are 22.05, 24 and 16 kHz, rows
    // 3 to 5 are 44.1, 48 and 32 kHz, and rows 6 to 8 are 11.025, 12 and 8 kHz. For example 11025
    // gives (0+2)×3+0 = 6.
    const int row = (ctx->version + (ctx->out_rate < 16000 ? 2 : 0)) * 3 + st->samplerate_index;
    std::memcpy(st->scalefac_band.l, mp3tab::sfb_long[row], sizeof st->scalefac_band.l);
    std::memcpy(st->scalefac_band.s, mp3tab::sfb_short[row], sizeof st->scalefac_band.s);
    // Header plus side information, in bytes: 4 + 32 or 4 + 17 for version 1, and 4 + 17 or 4 + 9
    // for version 0.
    if (ctx->version == 1)
        st->sideinfo_len = ch_out == 2 ? 36 : 21;
    else
        st->sideinfo_len = ch_out == 2 ? 21 : 13;
    return 0;
}

// Euclid's method. gcd(44100, 48000) = 300, so going from 44.1 to 48 kHz gives 160 phases, and
// going from 44.1 to 22.05 kHz gives 1.
int mp3enc_gcd(int a, int b) {
    while (b != 0) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// A windowed sinc. x is scaled to [0, 1] of the filter length. At the centre it returns the limit
// fcn instead of 0/0. Rows are not normalised here; the resampler scales each row to sum 1.
float mp3enc_blackman(float x, float fcn, int l) {
    const float pi = static_cast<float>(M_PI);
    const float wcn = fcn * pi;
    x /= static_cast<float>(l);
    x = std::clamp(x, 0.0f, 1.0f);
    const float x2 = x - 0.5f;
    if (std::fabs(x2) < 1e-9f) return wcn / pi;
    return (0.42f - 0.5f * std::cos(2 * x * pi) + 0.08f * std::cos(4 * x * pi)) *
           std::sin(static_cast<float>(l) * wcn * x2) / (pi * static_cast<float>(l) * x2);
}

// Appends new samples to the analysis buffers; reports input used and output made.
bool mp3enc_fill_buffer(MP3EncoderContext* ctx, const int16_t* const in[2], int available, int* n_in,
                        int* n_out) {
    MP3EncoderState* st = ctx->state;
    const float ratio = st->resample_ratio;
    // A ratio within 1e-4 of 1 is copied without filtering, at most one frame per call, so input
    // used equals output made.
    if (ratio >= 0.9999f && ratio <= 1.0001f) {
        const int n = std::min(ctx->frame_samples, available);
        for (int ch = 0; ch < st->channels_out; ++ch)
            std::memcpy(st->mfbuf[ch] + st->mf_size, in[ch], n * sizeof(int16_t));
        *n_in = *n_out = n;
        return true;
    }
    // Each channel is converted into its buffer after mf_size. n_in and n_out come from the last
    // channel run.
    for (int ch = 0; ch < st->channels_out; ++ch) {
        *n_out = mp3enc_resample(ctx, st->mfbuf[ch] + st->mf_size, in[ch], available, ctx->frame_samples,
                                 n_in, ch);
        if (*n_out < 0) return false;
    }
    return true;
}

// Analyses, quantises and formats one frame, then hands over as many buffered bytes as fit in
// space.
int32_t mp3enc_encode_frame(MP3EncoderContext* ctx, uint8_t* out, int32_t space) {
    MP3EncoderState* st = ctx->state;
    st->mode_ext = 0;
    if (!st->frame_init_done) {
        // The remainder of (version+1) × 72000 × kbps over the rate drives the padding. At 44100
        // Hz and 128 kbit/s it is 42300. The first frame leaves a lag of 0 and is not padded; the
        // next gives −42300 + 44100 = 1800 and is padded, so about 96% of frames get the extra
        // byte.
        st->frac_spf = st->slot_lag =
            static_cast<int32_t>(static_cast<int64_t>(ctx->version + 1) * 72000 * ctx->kbps % ctx->out_rate);
        // Runs once the buffer holds a full frame's worth, because priming reads from mfbuf.
        mp3enc_prime_filterbank(st);
        mp3enc_init_quantizer(ctx);
        st->frame_init_done = 1;
    }
    st->slot_lag -= st->frac_spf;
    if (st->slot_lag < 0) {
        st->slot_lag += ctx->out_rate;
        st->padding = 1;
    } else {
        st->padding = 0;
    }
    // Priming marks every granule as a short block, which makes the filterbank skip the MDCT. The
    // flag is reset to long blocks here before the real analysis.
    for (auto& gr : st->tt)
        for (auto& gi : gr)
            gi.block_type = 0;
    mp3enc_mdct_sub48(st, st->mfbuf[0], st->mfbuf[1]);
    // Both channels always use long blocks, so mid/side is on in every joint-stereo frame.
    if (ctx->mode == 1) st->mode_ext = 2;
    // A fixed 0.5 mid/side energy ratio for both granules.
    const float ms_ener_ratio[2] = {0.5f, 0.5f};
    mp3enc_iteration_loop(ctx, ms_ener_ratio);
    int32_t frame_bits = 0, mean_bits = 0;
    mp3enc_get_frame_bits(ctx, &frame_bits, &mean_bits);
    mp3enc_format_bitstream(ctx, frame_bits);
    return mp3enc_copy_buffer(st, out, space);
}

// Space left in the caller's buffer; out_size 0 means unchecked.
int32_t space_left(int32_t out_size, int32_t written) {
    return out_size == 0 ? INT32_MAX : out_size - written;
}

// Encodes n samples per channel into out, which has room for `space` bytes.
int32_t encode_block(MP3EncoderContext* ctx, const int16_t* left, const int16_t* right, int32_t n,
                     uint8_t* out, int32_t space) {
    MP3EncoderState* st = ctx->state;
    if (n < 0 || n > kMp3EncMaxBlock || !left || (st->channels_in > 1 && !right) || space < 0) return -1;
    // Bytes left from an earlier frame go out before any new frame is made.
    int32_t written = mp3enc_copy_buffer(st, out, space);
    if (written < 0) return -1;

    std::memcpy(st->in_buffer[0], left, n * sizeof(int16_t));
    if (st->channels_in > 1) std::memcpy(st->in_buffer[1], right, n * sizeof(int16_t));
    // Both terms are frame_samples plus a constant, so the second always wins: 2014 samples with
    // two granules, 1438 with one.
    const int mf_needed = std::max(ctx->frame_samples + 752, 576 * st->mode_gr + 862);
    int pos[2] = {0, 0};
    int remaining = n;
    while (remaining > 0) {
        // For mono, in[1] is never read, because only channels_out channels are filled.
        const int16_t* const in[2] = {st->in_buffer[0] + pos[0], st->in_buffer[1] + pos[1]};
        int n_in = 0, n_out = 0;
        if (!mp3enc_fill_buffer(ctx, in, remaining, &n_in, &n_out)) return -1;
        if (n_in == 0 && n_out == 0) break;  // cannot happen at the accepted rates; never spin
        pos[0] += n_in;
        if (st->channels_out == 2) pos[1] += n_in;
        st->mf_size += n_out;
        st->mf_samples_to_encode += n_out;
        remaining -= n_in;
        // At most one frame's worth of samples is added per pass, so at most one frame is ready
        // per pass.
        if (st->mf_size >= mf_needed) {
            const int32_t r = mp3enc_encode_frame(ctx, out + written, space - written);
            // The frame is encoded even when its bytes do not fit: they stay in the bit
            // buffer for the next call, so the analysis buffers move on in any case.
            st->mf_size -= ctx->frame_samples;
            st->mf_samples_to_encode -= ctx->frame_samples;
            for (int ch = 0; ch < st->channels_out; ++ch)
                std::memmove(st->mfbuf[ch], st->mfbuf[ch] + ctx->frame_samples,
                             st->mf_size * sizeof(int16_t));
            if (r < 0) {
                // The bit buffer holds one frame at most: stop here. Bytes already handed
                // over are reported so that none is lost; the rest of this block (only when
                // up-sampling makes several frames of one block) is dropped.
                return written > 0 ? written : -1;
            }
            written += r;
        }
    }
    return written;
}

}  // namespace

// Converts one channel with a polyphase windowed-sinc filter. Phase tables are built on the first
// call, and history and a fractional time offset per channel carry state across calls.
int mp3enc_resample(MP3EncoderContext* ctx, int16_t* out, const int16_t* in, int len, int desired, int* n_in,
                    int ch) {
    MP3EncoderState* st = ctx->state;
    const float ratio = st->resample_ratio;
    // Phases per half-sample, capped so the table has at most 641 rows.
    int bpc = ctx->out_rate / mp3enc_gcd(ctx->out_rate, ctx->in_rate);
    if (bpc > kMaxPhases) bpc = kMaxPhases;
    const int intratio = std::fabs(ratio - std::floor(0.5f + ratio)) < 0.0001f ? 1 : 0;
    // The cut-off is a fraction of the input Nyquist rate. Down-sampling by 2 gives 0.5, and
    // up-sampling keeps 1.
    float fcn = 1.0f / ratio;
    if (fcn > 1.0f) fcn = 1.0f;
    // Near-integer ratios use 32 as filter length with 33 taps; other ratios use 31 with 32 taps.
    const int filter_l = 31 + intratio;
    const int taps = filter_l + 1;

    // Built once: history for both channels, and 2×bpc+1 rows for offsets from −0.5 to 0.5. Each
    // row is scaled to sum 1, so a constant input passes unchanged.
    if (!st->resampler_init_done) {
        for (int c = 0; c < 2; ++c) {
            st->inbuf_old[c] = static_cast<int16_t*>(std::calloc(taps, sizeof(int16_t)));
            if (!st->inbuf_old[c]) return -1;
        }
        for (int j = 0; j <= 2 * bpc; ++j) {
            st->blackfilt[j] = static_cast<float*>(std::calloc(taps, sizeof(float)));
            if (!st->blackfilt[j]) return -1;
        }
        st->itime[0] = st->itime[1] = 0;
        for (int j = 0; j <= 2 * bpc; ++j) {
            const float offset = static_cast<float>(j - bpc) / static_cast<float>(2 * bpc);
            float sum = 0;
            for (int i = 0; i <= filter_l; ++i) {
                st->blackfilt[j][i] = mp3enc_blackman(static_cast<float>(i) - offset, fcn, filter_l);
                sum += st->blackfilt[j][i];
            }
            for (int i = 0; i <= filter_l; ++i)
                st->blackfilt[j][i] *= 1.0f / sum;
        }
        st->resampler_init_done = 1;
    }

    const int16_t* old = st->inbuf_old[ch];
    int j = 0;
    int k = 0;
    for (; k < desired; ++k) {
        // The output's position in this call's input, shifted by the carried-over offset. The loop
        // stops when the filter would read past len.
        const float t = static_cast<float>(k) * ratio - st->itime[ch];
        j = static_cast<int>(std::floor(t));
        if (filter_l + j - filter_l / 2 >= len) break;
        const float offset = t - (static_cast<float>(j) + 0.5f * static_cast<float>(filter_l % 2));
        // A ratio within 0.0001 of an integer but not equal to it gives offsets up to 1;
        // the phase is kept inside the table.
        int phase = static_cast<int>(std::floor(offset * 2 * bpc + bpc + 0.5f));
        phase = std::clamp(phase, 0, 2 * bpc);
        const float* tap = st->blackfilt[phase];
        float value = 0;
        for (int i = 0; i <= filter_l; ++i) {
            const int m = i + j - filter_l / 2;
            // Negative positions read the previous call's samples from the history; anything older
            // reads as zero.
            const int16_t y = m >= 0 ? in[m] : (m >= -taps ? old[taps + m] : int16_t{0});
            value += static_cast<float>(y) * tap[i];
        }
        value = std::clamp(value, -32768.0f, 32767.0f);
        out[k] = static_cast<int16_t>(value);
    }
    *n_in = std::min(len, filter_l + j - filter_l / 2);
    if (*n_in < 0) *n_in = 0;
    st->itime[ch] += static_cast<float>(*n_in) - static_cast<float>(k) * ratio;

    int16_t* hist = st->inbuf_old[ch];
    // The history always holds the last taps samples used. If fewer were used, the old ones shift
    // down and the new ones are appended.
    if (*n_in >= taps) {
        std::memcpy(hist, in + *n_in - taps, taps * sizeof(int16_t));
    } else {
        std::memmove(hist, hist + *n_in, (taps - *n_in) * sizeof(int16_t));
        std::memcpy(hist + taps - *n_in, in, *n_in * sizeof(int16_t));
    }
    return k;
}

MP3EncoderContext* mp3enc_create(int32_t in_rate, int32_t channels, int32_t kbps, int32_t out_rate) {
    // Refused before set-up: formats no MPEG stream or no converter run can serve.
    if (channels != 1 && channels != 2) return nullptr;
    if (in_rate < kMp3EncMinInputRate) return nullptr;
    if (kbps < 0 || kbps > 320) return nullptr;
    // A rate in neither version's table is refused before the set-up's arithmetic,
    // which assumes a real bit rate (1 kbit/s would make its low-pass a logarithm
    // of a negative number).
    if (kbps != 0 && mp3enc_bitrate_index(kbps, 0) < 0 && mp3enc_bitrate_index(kbps, 1) < 0) return nullptr;
    // A kept rate comes with its bit rate; set-up checks that its version has both.
    if (out_rate < 0 || (out_rate > 0 && kbps == 0)) return nullptr;
    MP3EncoderContext* ctx = mp3enc_alloc();
    if (!ctx) return nullptr;
    ctx->in_rate = in_rate;
    ctx->channels = channels;
    ctx->kbps = kbps;
    ctx->out_rate = out_rate;
    // At 320 kbit/s the reservoir flag is set.
    if (kbps >= 320) ctx->reservoir_off = 1;
    if (mp3enc_init_params(ctx) < 0) {
        mp3enc_release(ctx);
        return nullptr;
    }
    return ctx;
}

int32_t mp3enc_get_frame_samples(const MP3EncoderContext* ctx) {
    return ctx->frame_samples;
}

int32_t mp3enc_encode(MP3EncoderContext* ctx, const int16_t* left, const int16_t* right, int32_t n,
                      uint8_t* out, int32_t out_size) {
    // An empty block returns 0 before any state is touched.
    if (n == 0) return 0;
    if (out_size < 0) return -1;
    return encode_block(ctx, left, right, n, out, space_left(out_size, 0));
}

int32_t mp3enc_flush(MP3EncoderContext* ctx, uint8_t* out, int32_t out_size) {
    MP3EncoderState* st = ctx->state;
    if (out_size < 0) return -1;
    // Silence padding for the samples still owed.
    static const int16_t zeros[kMp3EncMaxBlock] = {};
    // Bytes left by an earlier call come first; a flush that ran out of room resumes here.
    int32_t total = mp3enc_copy_buffer(st, out, space_left(out_size, 0));
    if (total < 0) return -1;
    while (st->mf_samples_to_encode > 0) {
        const int32_t r =
            encode_block(ctx, zeros, zeros, ctx->frame_samples, out + total, space_left(out_size, total));
        // encode_block adds each block of silence back to the counter, so this extra subtraction
        // of one frame per block is what makes the loop end.
        st->mf_samples_to_encode -= ctx->frame_samples;
        if (r < 0) return total > 0 ? total : -1;
        total += r;
        if (st->bitstream.buf_byte_idx >= 0) return total;  // a frame waits for room
    }
    // Completing the last frame is idempotent: a second flush finds nothing to add.
    mp3enc_flush_bitstream(ctx);
    const int32_t r = mp3enc_copy_buffer(st, out + total, space_left(out_size, total));
    if (r < 0) return total > 0 ? total : -1;
    return total + r;
}

// Releases everything the encoder allocated. A null context is ignored, and entries never
// allocated are still null from the zeroed state.
void mp3enc_release(MP3EncoderContext* ctx) {
    if (!ctx) return;
    if (MP3EncoderState* st = ctx->state) {
        std::free(st->bitstream.buf);
        for (auto* p : st->inbuf_old)
            std::free(p);
        for (auto* p : st->blackfilt)
            std::free(p);
        std::free(st);
    }
    std::free(ctx);
}

}  // namespace audio
