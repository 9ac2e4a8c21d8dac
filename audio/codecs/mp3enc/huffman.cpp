// MP3 encoder: Huffman table choice, bit counting of a granule and the (all-zero)
// scalefactor bookkeeping.
#include <algorithm>

#include "audio/codecs/mp3enc/internal.h"
#include "audio/codecs/mp3enc/tables.h"

namespace audio {

namespace {

// First table tried for a largest value of 1 to 15.
constexpr int kHufTblNoEsc[15] = {1, 2, 5, 7, 7, 10, 10, 13, 13, 13, 13, 13, 13, 13, 13};

// region0_count, region1_count by the number of scalefactor bands the big values span.
constexpr int kSubdv[23][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 1},
                               {1, 2}, {2, 2}, {2, 3}, {2, 3}, {3, 4}, {3, 4}, {3, 4}, {4, 5},
                               {4, 5}, {4, 6}, {5, 6}, {5, 6}, {5, 7}, {6, 7}, {6, 7}};

// Scans [from, to) for the largest value, giving 0 for an empty range; the quantised magnitudes
// are never negative, so starting from 0 is enough.
int mp3enc_max_value(const int32_t* from, const int32_t* to) {
    int32_t m = 0;
    for (const int32_t* p = from; p < to; ++p)
        m = std::max(m, *p);
    return m;
}

// Counts one region under two escape tables in a single pass. Each largetbl entry holds t1's
// length in the upper 16 bits and t2's in the lower 16, and linbits adds each table's linbits to
// its own half for every component clamped to 15. Both halves must stay below 65536 for the split
// at the end to hold. The smaller count wins and a tie keeps t1.
int mp3enc_count_bits_esc(const int32_t* from, const int32_t* to, int t1, int t2, int32_t* bits) {
    const uint32_t linbits = static_cast<uint32_t>(mp3tab::ht[t1].xlen_or_linbits) * 65536u +
                             static_cast<uint32_t>(mp3tab::ht[t2].xlen_or_linbits);
    uint32_t sum = 0;
    for (const int32_t* p = from; p < to; p += 2) {
        int32_t x = p[0], y = p[1];
        if (x >= 15) {
            x = 15;
            sum += linbits;
        }
        if (y >= 15) {
            y = 15;
            sum += linbits;
        }
        // x and y are now 0 to 15, so 16 * x + y stays within the 256 entries of one table.
        sum += mp3tab::largetbl[16 * x + y];
    }
    const int32_t s1 = static_cast<int32_t>(sum >> 16), s2 = static_cast<int32_t>(sum & 0xffff);
    if (s2 < s1) {
        *bits += s2;
        return t2;
    }
    *bits += s1;
    return t1;
}

// Row width is the table's xlen, so both values of every pair must be below xlen or the index runs
// into the next row.
int32_t sum_lengths(const int32_t* from, const int32_t* to, int t) {
    const int xlen = mp3tab::ht[t].xlen_or_linbits;
    const uint8_t* len = mp3tab::ht[t].lengths;
    int32_t sum = 0;
    for (const int32_t* p = from; p < to; p += 2)
        sum += len[p[0] * xlen + p[1]];
    return sum;
}

// Marks all four scfsi groups as shared and sets every granule-1 scalefactor of bands 0 to 20 to
// -1.
void mp3enc_scfsi_calc(MP3EncoderState* st, int ch) {
    // Every scalefactor is 0 in both granules: each band group is sent once, in granule 0.
    constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
    MP3GranuleInfo& g1 = st->tt[1][ch];
    for (int group = 0; group < 4; ++group) {
        st->scfsi[ch][group] = 1;
        for (int sfb = kGroupStart[group]; sfb < kGroupStart[group + 1]; ++sfb)
            g1.scalefac.l[sfb] = -1;
    }
}

}  // namespace

// Picks the table by the region's largest value m. For 0, table 0 costs nothing; for 1, table 1.
// For 2 and 3, two tables are compared in one packed pass. From 4 to 15, three consecutive tables
// are compared. Above 15, escape tables are used. *bits grows by the chosen count.
int mp3enc_choose_table(const int32_t* from, const int32_t* to, int32_t* bits) {
    const int m = mp3enc_max_value(from, to);
    if (m == 0) return 0;
    if (m == 1) {
        *bits += sum_lengths(from, to, 1);
        return 1;
    }
    if (m <= 3) {
        // For m = 2 the pair is tables 2 and 3; for m = 3 it is 5 and 6. Each packed entry carries
        // t in the upper half and t + 1 in the lower, and a tie keeps t.
        const int t = m == 2 ? 2 : 5;
        const int xlen = mp3tab::ht[t].xlen_or_linbits;
        const uint32_t* packed = t == 2 ? mp3tab::table23 : mp3tab::table56;
        uint32_t sum = 0;
        for (const int32_t* p = from; p < to; p += 2)
            sum += packed[p[0] * xlen + p[1]];
        const int32_t hi = static_cast<int32_t>(sum >> 16), lo = static_cast<int32_t>(sum & 0xffff);
        if (lo < hi) {
            *bits += lo;
            return t + 1;
        }
        *bits += hi;
        return t;
    }
    if (m <= 15) {
        // For m = 4 this tries tables 7, 8 and 9; for m = 6, tables 10 to 12; for m of 8 or more,
        // tables 13 to 15. A tie keeps the lower table.
        const int t = kHufTblNoEsc[m - 1];
        const int32_t s0 = sum_lengths(from, to, t);
        const int32_t s1 = sum_lengths(from, to, t + 1);
        const int32_t s2 = sum_lengths(from, to, t + 2);
        int best = t;
        int32_t best_sum = s0;
        if (s1 < best_sum) {
            best = t + 1;
            best_sum = s1;
        }
        if (s2 < best_sum) {
            best = t + 2;
            best_sum = s2;
        }
        *bits += best_sum;
        return best;
    }
    // *bits is overwritten rather than added to, so the caller's whole total becomes kTooManyBits.
    if (m > kMaxQuantized) {
        *bits = kTooManyBits;
        return -1;
    }
    // r is the part above 15 that the linbits must carry. t2 is the first table from 24 whose
    // linmax reaches r, and t1 is the first such table from t2 - 8.
    const int r = m - 15;
    int t2 = 24;
    while (mp3tab::ht[t2].linmax < r)
        ++t2;
    int t1 = t2 - 8;
    while (mp3tab::ht[t1].linmax < r)
        ++t1;
    return mp3enc_count_bits_esc(from, to, t1, t2, bits);
}

// For each even big_values count n, this precomputes region0_count into bv_scf[n - 2] and
// region1_count into bv_scf[n - 1]. s is the first band whose start reaches n. Starting from
// kSubdv[s] (for s = 8: 1 and 2), each count is lowered while its region would end past n, and it
// falls back to the table value if it drops below 0. It must run before mp3enc_count_bits, which
// reads bv_scf and choose_table.
void mp3enc_huffman_init(MP3EncoderState* st) {
    const int32_t* l = st->scalefac_band.l;
    for (int n = 2; n <= 576; n += 2) {
        int s = 1;
        while (l[s] < n)
            ++s;
        int index = kSubdv[s][0];
        while (index >= 0 && l[index + 1] > n)
            --index;
        if (index < 0) index = kSubdv[s][0];
        st->bv_scf[n - 2] = static_cast<int8_t>(index);
        index = kSubdv[s][1];
        while (index >= 0 && l[index + st->bv_scf[n - 2] + 2] > n)
            --index;
        if (index < 0) index = kSubdv[s][1];
        st->bv_scf[n - 1] = static_cast<int8_t>(index);
    }
    st->choose_table = mp3enc_choose_table;
}

int32_t mp3enc_count_bits(MP3EncoderState* st, int32_t* ix, const int64_t* xrpow, MP3GranuleInfo* gi) {
    const int64_t istep = mp3tab::ipow20[gi->global_gain];
    // A positive istep is a multiplier and quantisation computes x * istep >> 46; a negative one
    // is a negated divisor, giving (x / div) >> 18. Either way the limit is the xrpow whose result
    // would exceed kMaxQuantized, which also keeps the product in mp3enc_quantize below 2^60.
    const int64_t limit =
        istep > 0 ? (int64_t{kMaxQuantized} << 46) / istep : (int64_t{kMaxQuantized} << 18) * -istep;
    for (int i = 0; i < 576; ++i)
        if (xrpow[i] > limit) return kTooManyBits;
    mp3enc_quantize(xrpow, ix, istep);

    gi->table_select[0] = gi->table_select[1] = gi->table_select[2] = 0;
    gi->region0_count = gi->region1_count = 0;
    int i = 576;
    // Trailing zero pairs are trimmed, so i stays even and count1 marks where the last nonzero
    // pair ends.
    while (i > 1 && ix[i - 1] == 0 && ix[i - 2] == 0)
        i -= 2;
    gi->count1 = i;
    int32_t sum_a = 0, sum_b = 0;
    // Quadruples are taken from the end while all four magnitudes are 0 or 1. p is their 4-bit
    // pattern, and both count1 tables are totalled so that the cheaper one can be chosen.
    while (i > 3) {
        const int32_t a = ix[i - 4], b = ix[i - 3], c = ix[i - 2], d = ix[i - 1];
        if ((a | b | c | d) > 1) break;
        const int p = 8 * a + 4 * b + 2 * c + d;
        sum_a += mp3tab::t32l[p];
        sum_b += mp3tab::t33l[p];
        i -= 4;
    }
    int32_t bits = sum_a;
    gi->count1table_select = 0;
    if (sum_b < sum_a) {
        bits = sum_b;
        gi->count1table_select = 1;
    }
    // big_values holds i, the number of coefficients left for the pair tables, not the number of
    // pairs.
    gi->big_values = i;
    if (i == 0) return bits;

    const int32_t* l = st->scalefac_band.l;
    gi->region0_count = st->bv_scf[i - 2];
    gi->region1_count = st->bv_scf[i - 1];
    // a1 and a2 are the band starts ending regions 0 and 1. Region 2 is counted first, with a2
    // unclamped. Both are then clamped to i, so a region lying beyond big_values is empty and
    // keeps table 0.
    int a1 = l[gi->region0_count + 1];
    int a2 = l[gi->region0_count + gi->region1_count + 2];
    if (a2 < i) gi->table_select[2] = st->choose_table(ix + a2, ix + i, &bits);
    a1 = std::min(a1, i);
    a2 = std::min(a2, i);
    if (a1 > 0) gi->table_select[0] = st->choose_table(ix, ix + a1, &bits);
    if (a1 < a2) gi->table_select[1] = st->choose_table(ix + a1, ix + a2, &bits);
    return bits;
}

// Clears scfsi. Only for the MPEG-1 second granule, when neither granule has block_type 2, does it
// let mp3enc_scfsi_calc mark every group as shared.
void mp3enc_best_scalefac_store(MP3EncoderContext* ctx, int gr, int ch) {
    MP3EncoderState* st = ctx->state;
    // Scalefactors are never raised, so every one is 0 already and costs no bits.
    for (int k = 0; k < 4; ++k)
        st->scfsi[ch][k] = 0;
    if (ctx->version == 1 && gr == 1 && st->tt[0][ch].block_type != 2 && st->tt[1][ch].block_type != 2)
        mp3enc_scfsi_calc(st, ch);
}

}  // namespace audio
