// The encoder's constant tables: the values published with the format come out
// exactly, the rule-built ones follow their rules, and the Huffman codes are sound.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "audio/codecs/mp3enc/internal.h"
#include "audio/codecs/mp3enc/tables.h"

using namespace audio;

// Checks sixteen published window coefficients, two per mirror pair at 64-sample spacing: k = 0
// reads entries 1 and 481, k = 7 reads entries 449 and 33, and entry 0 must be exactly zero.
TEST(Mp3EncTables, AnalysisWindowFirstGroupAsPublished) {
    // The first mirror pair: C[1 + 64k] and C[481 - 64k], k = 0..7.
    const int64_t expected[16] = {-2428, 529336, 4856274,  14469275, 182090913, 17322334,  5009248,  505052,
                                  63132, 973684, 11625922, 86538831, -95513228, -13396038, -1260201, -75272};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(mp3tab::enwindow[1 + 64 * k], expected[k]) << k;
        EXPECT_EQ(mp3tab::enwindow[481 - 64 * k], expected[8 + k]) << k;
    }
    EXPECT_EQ(mp3tab::enwindow[0], 0);
}

// Entry g is trunc(2^(14 - 3(g - 210)/16)) below 210 and the negated trunc(2^(14 + 3(g - 210)/16))
// from 210 on. For example, g = 0 gives 2^53.375, g = 209 gives 2^14.1875, and g = 210 gives -2^14
// = -16384.
TEST(Mp3EncTables, GainTableFollowsItsRuleInDoublePrecision) {
    for (int g = 0; g < 330; ++g) {
        // Only the g >= 210 branch uses e; below 210 the exponent is rebuilt inline, so both
        // halves share the offset 14 and the step of 3/16.
        const double e = 14.0 + (g < 210 ? -1.0 : 1.0) * 3.0 * std::abs(g - 210) / 16.0;
        const int64_t v =
            static_cast<int64_t>(std::trunc(std::pow(2.0, g < 210 ? 14.0 - 3.0 * (g - 210) / 16.0 : e)));
        EXPECT_EQ(mp3tab::ipow20[g], g < 210 ? v : -v) << g;
    }
    EXPECT_EQ(mp3tab::ipow20[0], static_cast<int64_t>(std::trunc(std::pow(2.0, 53.375))));
    EXPECT_EQ(mp3tab::ipow20[209], static_cast<int64_t>(std::trunc(std::pow(2.0, 14.1875))));
    EXPECT_EQ(mp3tab::ipow20[210], -16384);
}

TEST(Mp3EncTables, PowerChordsAsPublished) {
    constexpr int64_t k32 = int64_t{1} << 32;
    // Values past 2^32 are written as high * 2^32 + low so each literal part fits in 32 bits;
    // entry 11 is checked only by the rule loop below.
    const int64_t expected[16][2] = {{2556326, 1637977},
                                     {1807595, 4632900},
                                     {1278163, 13103820},
                                     {903797, 37063202},
                                     {639081, 104830566},
                                     {451898, 296505617},
                                     {319540, 838644530},
                                     {225949, 2372044938},
                                     {159770, 1 * k32 + 2414188949},
                                     {112974, 4 * k32 + 1796490324},
                                     {79885, 12 * k32 + 2133642411},
                                     {0, 0},  // by the rule only, checked below
                                     {39942, 99 * k32 + 4184237405},
                                     {28243, 282 * k32 + 3306231092},
                                     {19971, 799 * k32 + 3409128172},
                                     {14121, 2262 * k32 + 680044965}};
    for (int k = 0; k < 16; ++k) {
        if (k == 11) continue;
        EXPECT_EQ(mp3tab::pow34_chords[k][0], expected[k][0]) << k;
        EXPECT_EQ(mp3tab::pow34_chords[k][1], expected[k][1]) << k;
    }
    // The chord rule, in extended precision: a = trunc(16384 (f(hi) - f(lo)) / (hi - lo)),
    // b = trunc(16384 f(lo) - a_exact lo), f(v) = 256 v^(3/4), lo = 1 for the first range.
    for (int k = 0; k < 18; ++k) {
        const long double lo = k == 0 ? 1.0L : std::pow(4.0L, k);
        const long double hi = std::pow(4.0L, k + 1);
        auto f = [](long double v) { return 256.0L * std::pow(v, 0.75L); };
        // a stays untruncated here, so b is derived from the exact slope rather than from the
        // stored integer.
        const long double a = 16384.0L * (f(hi) - f(lo)) / (hi - lo);
        EXPECT_EQ(mp3tab::pow34_chords[k][0], static_cast<int64_t>(a)) << k;
        EXPECT_EQ(mp3tab::pow34_chords[k][1], static_cast<int64_t>(16384.0L * f(lo) - a * lo)) << k;
    }
}

TEST(Mp3EncTables, PowerApproximationStaysOnItsChords) {
    EXPECT_EQ(mp3enc_pow34(0), 99);
    // (2^32)^0.75 * 256 is 2^32, so this is a range end where the chord should meet the curve to
    // within 0.01 %.
    EXPECT_NEAR(double(mp3enc_pow34(uint64_t{1} << 32)), double(int64_t{1} << 32), 1e-4 * double(int64_t{1} << 32));
    EXPECT_EQ(mp3enc_pow34(uint64_t{1} << 36), int64_t{1} << 35);  // 16.0 ** 0.75, the ceiling
    // An input above the 2^36 ceiling must give the same result as the ceiling.
    EXPECT_EQ(mp3enc_pow34(uint64_t{1} << 40), int64_t{1} << 35);
    // A chord lies below the concave curve and meets it at the range ends: at most about
    // 4.5 % under the exact value inside a range (the encoder's fidelity limit), never above.
    int64_t last = 0;
    // Each step multiplies v by about 9/8, reaching 2^36 from 16 in under 200 steps; the +1 keeps
    // v growing wherever v * 9 / 8 would truncate back to v.
    for (uint64_t v = 16; v < (uint64_t{1} << 36); v = v * 9 / 8 + 1) {
        const double exact = std::pow(static_cast<double>(v), 0.75) * 256.0;
        const double got = static_cast<double>(mp3enc_pow34(v));
        // The upper bound allows 0.01 % plus one unit of rounding, and the lower bound allows 5 %;
        // the third check requires the output never to fall as v rises.
        EXPECT_LE(got, exact * 1.0001 + 1) << v;
        EXPECT_GE(got, exact * 0.95) << v;
        EXPECT_GE(mp3enc_pow34(v), last) << v;
        last = mp3enc_pow34(v);
    }
}

TEST(Mp3EncTables, BandTablesAndCount1LengthsAsPublished) {
    // Row 8 ends at 576, the lines of one granule; the short row ends at 192, a third of that.
    const int32_t long8k[23] = {0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
                                232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576};
    const int32_t short8k[14] = {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192};
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(mp3tab::sfb_long[8][i], long8k[i]);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(mp3tab::sfb_short[8][i], short8k[i]);
    // Rows 6 and 7 (11.025, 12 kHz) repeat the 16 kHz row; row 3 is 44.1 kHz.
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(mp3tab::sfb_long[6][i], mp3tab::sfb_long[2][i]);
        EXPECT_EQ(mp3tab::sfb_long[7][i], mp3tab::sfb_long[2][i]);
    }
    EXPECT_EQ(mp3tab::sfb_long[3][21], 418);
    const int32_t row0[4] = {6, 5, 5, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mp3tab::sfb_partition[0][i], row0[i]);

    // Count1 tables 32 and 33 must hold these lengths both as standalone arrays and through ht.
    const uint8_t a[16] = {1, 5, 5, 7, 5, 8, 7, 9, 5, 7, 7, 9, 7, 9, 9, 10};
    const uint8_t b[16] = {4, 5, 5, 6, 5, 6, 6, 7, 5, 6, 6, 7, 6, 7, 7, 8};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(mp3tab::t32l[i], a[i]);
        EXPECT_EQ(mp3tab::t33l[i], b[i]);
        EXPECT_EQ(mp3tab::ht[32].lengths[i], a[i]);
        EXPECT_EQ(mp3tab::ht[33].lengths[i], b[i]);
    }
    // Tables 16 to 31 differ only in linbits; linmax is the largest value that linbits bits can
    // carry, for example 13 bits give 8191.
    const int32_t linbits[16] = {1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    for (int t = 16; t < 32; ++t) {
        EXPECT_EQ(mp3tab::ht[t].xlen_or_linbits, linbits[t - 16]);
        EXPECT_EQ(mp3tab::ht[t].linmax, (1 << linbits[t - 16]) - 1);
    }
    // These rows and indices use the same layout as kBitrates in the test helpers: row 1 is MPEG-1
    // and row 0 is MPEG-2.
    EXPECT_EQ(kMp3Bitrates[1][9], 128);
    EXPECT_EQ(kMp3Bitrates[0][13], 144);
}

namespace {

// Code words without their sign bits, as (length, code) pairs.
std::vector<std::pair<int, uint32_t>> codes_of(int t) {
    std::vector<std::pair<int, uint32_t>> out;
    const auto& h = mp3tab::ht[t];
    // Count1 tables index four 1-bit values by i, and their stored codes end with one sign bit per
    // nonzero value. The popcount strips those bits from both the length and the code.
    if (t >= 32) {
        for (int i = 0; i < 16; ++i) {
            const int signs = __builtin_popcount(i);
            out.push_back({h.lengths[i] - signs, static_cast<uint32_t>(h.codes[i] >> signs)});
        }
        return out;
    }
    // Tables 16 and above are 16 x 16; smaller tables take their side from xlen_or_linbits. A
    // pair's stored length counts one sign bit per nonzero coordinate, but its code does not, so
    // only the length is reduced.
    const int xlen = t >= 16 ? 16 : h.xlen_or_linbits;
    for (int x = 0; x < xlen; ++x)
        for (int y = 0; y < xlen; ++y) {
            const int i = x * xlen + y;
            out.push_back({h.lengths[i] - (x != 0) - (y != 0), h.codes[i]});
        }
    return out;
}

}  // namespace

TEST(Mp3EncTables, HuffmanCodesArePrefixFreeAndComplete) {
    // Tables 4 and 14 are absent from this list: as the last test checks, one has no lengths and
    // the other has no codes.
    for (int t : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24, 32, 33}) {
        const auto codes = codes_of(t);
        double kraft = 0;
        for (const auto& [len, code] : codes) {
            ASSERT_GT(len, 0) << t;
            // A code wider than its length would make the prefix shift below compare bits outside
            // the word.
            ASSERT_LT(code, 1u << len) << t;
            kraft += std::ldexp(1.0, -len);
        }
        // A Kraft sum of exactly 1 means no code word is left unused, so the code is complete.
        EXPECT_DOUBLE_EQ(kraft, 1.0) << "table " << t;
        for (size_t i = 0; i < codes.size(); ++i)
            for (size_t j = 0; j < codes.size(); ++j) {
                if (i == j) continue;
                const auto [li, ci] = codes[i];
                const auto [lj, cj] = codes[j];
                // The shorter code is compared with the top li bits of the longer one; when the
                // lengths are equal this compares whole codes, so duplicates fail too.
                if (li <= lj) {
                    EXPECT_NE(cj >> (lj - li), ci) << "table " << t << ": " << i << " prefixes " << j;
                }
            }
    }
}

TEST(Mp3EncTables, PackedAndCountingTablesAgreeWithTheCodes) {
    for (int i = 0; i < 9; ++i) {
        // Each packed word carries the first table's lengths in its high 16 bits and the second
        // table's lengths in its low 16 bits.
        EXPECT_EQ(mp3tab::table23[i] >> 16, mp3tab::ht[2].lengths[i]);
        EXPECT_EQ(mp3tab::table23[i] & 0xffff, mp3tab::ht[3].lengths[i]);
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(mp3tab::table56[i] >> 16, mp3tab::ht[5].lengths[i]);
        EXPECT_EQ(mp3tab::table56[i] & 0xffff, mp3tab::ht[6].lengths[i]);
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(mp3tab::largetbl[i] >> 16, mp3tab::ht[16].lengths[i]);
        EXPECT_EQ(mp3tab::largetbl[i] & 0xffff, mp3tab::ht[24].lengths[i]);
        // Table 14's lengths are table 16's plus one per coordinate equal to 15: i = 15 adds 1 and
        // i = 255 adds 2.
        const int fifteens = (i / 16 == 15) + (i % 16 == 15);
        EXPECT_EQ(mp3tab::ht[14].lengths[i], mp3tab::ht[16].lengths[i] + fifteens);
    }
    EXPECT_EQ(mp3tab::ht[14].codes, nullptr);
    EXPECT_EQ(mp3tab::ht[4].lengths, nullptr);
}
