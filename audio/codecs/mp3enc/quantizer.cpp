// MP3 encoder: quantisation loop (global-gain search) and bit reservoir.
//
// xr and xrpow carry 32 fraction bits. ipow20 holds Q14 multipliers for gains 0-209
// and negated divisors for 210-329, so a large gain keeps its precision.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/codecs/mp3enc/internal.h"
#include "audio/codecs/mp3enc/tables.h"

namespace audio {

namespace {

constexpr int64_t kRoundOffset = 6642;                 // 0.4054 in Q14
// With the 0.4054 rounding offset, any value below 0.5946 stays under 1.0 and truncates to 0, so
// the threshold test skips the arithmetic.
constexpr int64_t kZeroThresholdMul = 41841255288039;  // 0.5946 * 2^46
constexpr int64_t kZeroThresholdDiv = 155871;          // 0.5946 * 2^18
constexpr int64_t kMidSide = 11585;                    // 1 / sqrt(2) in Q14

// Resets the side information before each gain search. Gain 210 is the default, and the
// scalefactors and slen are zeroed.
void mp3enc_init_granule(MP3EncoderState*, MP3GranuleInfo* gi) {
    gi->part2_3_length = gi->big_values = gi->count1 = 0;
    gi->scalefac_compress = 0;
    gi->table_select[0] = gi->table_select[1] = gi->table_select[2] = 0;
    gi->region0_count = gi->region1_count = 0;
    gi->preflag = gi->scalefac_scale = gi->count1table_select = 0;
    gi->part2_length = 0;
    gi->global_gain = 210;
    gi->sfb_lmax = 21;
    gi->sfb_smin = 12;
    gi->sfb_partition_table = mp3tab::sfb_partition[0];
    std::memset(gi->slen, 0, sizeof gi->slen);
    std::memset(&gi->scalefac, 0, sizeof gi->scalefac);
}

// Starting from this channel's last gain and the shared step, the loop raises the gain when over
// target and lowers it when under. The first reversal halves the step, and from then on each pass
// halves it again until a count is made at step 1. Trace from 210 with step 4: over at 210 goes to
// 214; under there reverses with step 2 to 212; step 1 there, if over, goes to 213, which is
// counted last.
void mp3enc_search_global_gain(MP3EncoderContext* ctx, MP3GranuleInfo* gi, const int64_t* xrpow, int ch,
                               int32_t target) {
    MP3EncoderState* st = ctx->state;
    enum class Dir { none, up, down };
    const int start = st->old_gain[ch];
    int gain = start;
    int step = st->current_step;
    bool gone_over = false;
    Dir dir = Dir::none;
    int32_t bits = 0;
    for (;;) {
        gi->global_gain = gain;
        bits = mp3enc_count_bits(st, gi->l3_enc, xrpow, gi);
        if (step == 1) break;
        if (gone_over) step /= 2;
        if (bits > target) {
            if (dir == Dir::down && !gone_over) {
                gone_over = true;
                step /= 2;
            }
            dir = Dir::up;
            gain += step;
            // The loop stops when the gain leaves 0 to 255. gi->global_gain keeps the last gain
            // actually counted, and that is what old_gain stores.
            if (gain > 255) break;
        } else if (bits < target) {
            if (dir == Dir::up && !gone_over) {
                gone_over = true;
                step /= 2;
            }
            dir = Dir::down;
            gain -= step;
            if (gain < 0) break;
        } else {
            break;
        }
    }
    // The next search starts with step 4 if this one moved at least 4 away from its start, and
    // with step 2 otherwise.
    st->current_step = (start - gain) / 4 != 0 ? 4 : 2;
    st->old_gain[ch] = gi->global_gain;
    // The search can end under or over target, so the gain is raised one step at a time until the
    // count fits. part2_3_length then records bits that never exceed target.
    while (bits > target) {
        ++gi->global_gain;
        bits = mp3enc_count_bits(st, gi->l3_enc, xrpow, gi);
    }
    gi->part2_3_length = bits;
}

// Bit reservoir.

void mp3enc_reservoir_frame_begin(MP3EncoderContext* ctx, int32_t, int32_t frame_bits) {
    // resv_max is the room left after this frame within buffer_limit: 1440 bytes, or one rounded
    // 1152-sample frame's bytes at 320 kbit/s and above. It is capped at 511 bytes for MPEG-1 and
    // 255 otherwise, the largest main_data_begin in 9 or 8 bits.
    MP3EncoderState* st = ctx->state;
    int32_t buffer_limit = 8 * 1440;
    if (ctx->kbps >= 320)
        buffer_limit = 8 * static_cast<int32_t>(ctx->kbps * 1000.0 / (ctx->out_rate / 1152.0) / 8 + 0.5);
    if (frame_bits > buffer_limit || ctx->reservoir_off)
        st->resv_max = 0;
    else
        st->resv_max = std::min(buffer_limit - frame_bits, ctx->version == 1 ? 8 * 511 : 8 * 255);
}

// Above 90% of resv_max, the excess is added to target; otherwise, with the reservoir on, target
// drops to 90% of mean_bits. Example: resv_max 4088 gives full 3679, so resv_size 3800 adds 121,
// and extra is min(3800, 2452) - 121 = 2331.
void mp3enc_reservoir_max_bits(MP3EncoderContext* ctx, int32_t mean_bits, int32_t* target, int32_t* extra) {
    MP3EncoderState* st = ctx->state;
    *target = mean_bits;
    const int32_t full = st->resv_max * 9 / 10;
    int32_t add = 0;
    if (st->resv_size > full) {
        add = st->resv_size - full;
        *target += add;
    } else if (!ctx->reservoir_off) {
        // Keep back a tenth to build the reservoir up.
        *target = static_cast<int32_t>(mean_bits - 0.1 * mean_bits);
    }
    *extra = std::max(0, std::min(st->resv_size, st->resv_max * 6 / 10) - add);
}

// Splits target evenly over the output channels, each share capped at 4095. The returned cap is
// target plus extra, also at most 4095.
int32_t mp3enc_granule_targets(MP3EncoderContext* ctx, int32_t targets[2], int32_t mean_bits, int) {
    MP3EncoderState* st = ctx->state;
    int32_t target = 0, extra = 0;
    mp3enc_reservoir_max_bits(ctx, mean_bits, &target, &extra);
    const int32_t max_bits = std::min(target + extra, 4095);
    for (int ch = 0; ch < st->channels_out; ++ch)
        targets[ch] = std::min(4095, target / st->channels_out);
    return max_bits;
}

void mp3enc_reduce_side(int32_t targets[2], float, int32_t, int32_t max_bits) {
    // An energy ratio of 0.5 moves nothing between mid and side; only the total is capped.
    const int32_t sum = targets[0] + targets[1];
    if (sum > max_bits) {
        // The 64-bit product avoids overflow. Example: 3000 and 3000 under a cap of 4095 each
        // become 4095 * 3000 / 6000 = 2047.
        targets[0] = static_cast<int32_t>(static_cast<int64_t>(max_bits) * targets[0] / sum);
        targets[1] = static_cast<int32_t>(static_cast<int64_t>(max_bits) * targets[1] / sum);
    }
}

void mp3enc_reservoir_adjust(MP3EncoderState* st, const MP3GranuleInfo* gi, int32_t mean_bits) {
    // Across the channels of a granule this adds mean_bits minus the bits the granule used.
    st->resv_size += mean_bits / st->channels_out - gi->part2_3_length;
}

void mp3enc_reservoir_frame_end(MP3EncoderState* st, int32_t mean_bits) {
    // With two channels and an odd mean_bits, each channel's share in mp3enc_reservoir_adjust lost
    // a bit to integer division; one bit is added back here.
    if (st->channels_out == 2 && (mean_bits & 1)) st->resv_size += 1;
    // Drains the larger of the overflow past resv_max and the odd bits, leaving whole bytes within
    // the maximum. Examples: 4100 with a maximum of 4088 drains 12, and 1003 drains 3.
    const int32_t drain = std::max(st->resv_size - st->resv_max, st->resv_size % 8);
    st->resv_size -= drain;
    st->resv_drain_post = drain;
}

}  // namespace

// Approximates v^0.75 with linear chords, each covering v from 4^k to 4^(k+1), where k =
// floor(log2 v) / 2. For example, v = 2^32 (1.0) uses k = 16, and everything below 4 uses chord 0.
int64_t mp3enc_pow34(uint64_t v) {
    // The chords reach 16.0 (v = 2^36): a mid channel of two loud equal channels
    // passes 1.0, and cut off there it would be quantised too small and lose level.
    // Even 16.0 ** 0.75 quantises to 0 at gain 255, so the gain search still ends.
    if (v >= (uint64_t{1} << 36)) return int64_t{1} << 35;
    int k = 0;
    if (v >= 4) k = (63 - __builtin_clzll(v)) / 2;
    return (static_cast<int64_t>(v) * mp3tab::pow34_chords[k][0] + mp3tab::pow34_chords[k][1]) >> 14;
}

// Both branches compare against the zeroing threshold first. The multiplier branch gives Q14 from
// x * istep >> 32, and the divisor branch divides by -istep instead; the rounding offset is then
// added and the result shifted down to an integer.
void mp3enc_quantize(const int64_t* xrpow, int32_t* ix, int64_t istep) {
    if (istep > 0) {
        const int64_t threshold = kZeroThresholdMul / istep;
        for (int i = 0; i < 576; ++i)
            ix[i] = xrpow[i] < threshold
                        ? 0
                        : static_cast<int32_t>((((xrpow[i] * istep) >> 32) + kRoundOffset) >> 14);
    } else {
        const int64_t div = -istep;
        const int64_t threshold = kZeroThresholdDiv * div;
        for (int i = 0; i < 576; ++i)
            ix[i] = xrpow[i] < threshold
                        ? 0
                        : static_cast<int32_t>((((xrpow[i] / div) >> 4) + kRoundOffset) >> 14);
    }
}

// Runs once per state. mp3enc_huffman_init fills bv_scf and choose_table, which mp3enc_count_bits
// needs before any gain search.
void mp3enc_init_quantizer(MP3EncoderContext* ctx) {
    MP3EncoderState* st = ctx->state;
    if (st->quantizer_init_done) return;
    // The gain table is a constant (tables.cpp), shared by every context without locking.
    mp3enc_huffman_init(st);
    st->quantizer_init_done = 1;
    st->main_data_begin = 0;
}

// Per frame: fixes the frame's bits and reservoir limit. Then, for each granule, it sets channel
// targets, turns left and right into mid and side when mode_ext is 2, searches each channel's
// gain, stores scalefactors and charges the reservoir. The drain is settled at the end.
void mp3enc_iteration_loop(MP3EncoderContext* ctx, const float ms_ener_ratio[2]) {
    MP3EncoderState* st = ctx->state;
    int32_t frame_bits = 0, mean_bits = 0;
    mp3enc_get_frame_bits(ctx, &frame_bits, &mean_bits);
    mp3enc_reservoir_frame_begin(ctx, mean_bits, frame_bits);
    int64_t xrpow[576];
    for (int gr = 0; gr < st->mode_gr; ++gr) {
        int32_t targets[2] = {0, 0};
        const int32_t max_bits = mp3enc_granule_targets(ctx, targets, mean_bits, gr);
        if (st->mode_ext == 2) {
            int64_t* l = st->tt[gr][0].xr;
            int64_t* r = st->tt[gr][1].xr;
            for (int i = 0; i < 576; ++i) {
                // Converts in place to mid and side, each scaled by 1/sqrt(2) in Q14. Two equal
                // channels at 1.0 give mid of about 1.414 and side 0.
                const int64_t m = ((l[i] + r[i]) * kMidSide) >> 14;
                const int64_t s = ((l[i] - r[i]) * kMidSide) >> 14;
                l[i] = m;
                r[i] = s;
            }
            mp3enc_reduce_side(targets, ms_ener_ratio[gr], mean_bits, max_bits);
        }
        for (int ch = 0; ch < st->channels_out; ++ch) {
            MP3GranuleInfo* gi = &st->tt[gr][ch];
            mp3enc_init_granule(st, gi);
            uint64_t sum = 0;
            for (int i = 0; i < 576; ++i) {
                const uint64_t a = static_cast<uint64_t>(gi->xr[i] < 0 ? -gi->xr[i] : gi->xr[i]);
                xrpow[i] = mp3enc_pow34(a);
                sum += a;
            }
            // A silent channel skips the search: its codes are zeroed and it keeps gain 210 with
            // part2_3_length 0.
            if (sum > 0)
                mp3enc_search_global_gain(ctx, gi, xrpow, ch, targets[ch]);
            else
                std::memset(gi->l3_enc, 0, sizeof gi->l3_enc);
            mp3enc_best_scalefac_store(ctx, gr, ch);
            mp3enc_reservoir_adjust(st, gi, mean_bits);
        }
    }
    mp3enc_reservoir_frame_end(st, mean_bits);
}

}  // namespace audio
