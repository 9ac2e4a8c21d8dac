// MP3 encoder: 32-band polyphase analysis filterbank, 18-point long-block MDCT and
// alias reduction, in 64-bit integer arithmetic.
//
// Fixed-point chain:
//  - enwindow: C[i] * 0.740951 / 2.384e-06 in Q14; a windowed sum of 16-bit samples is
//    therefore (2^14 / 2.384e-06) * 0.740951 * (the standard's partial sum).
//  - poly_matrix: cos / 0.740951 in Q18, product shifted by 18: sub-band samples come out
//    at 2^14 / 2.384e-06 times the standard filter output (about 2^49 at full scale).
//  - MDCT: sub-band samples >> 16 (at most 2^34), times mdct_long (Q42, at most 2^23.2),
//    36 products summed (below 2^62), shifted by 26: xr with 32 fraction bits, one ninth
//    of the standard MDCT of the input taken as sample / 32768.
//  - alias butterflies: Q14 factors, each product shifted by 14.
#include <cstdlib>
#include <cstring>

#include "audio/codecs/mp3enc/internal.h"
#include "audio/codecs/mp3enc/tables.h"

namespace audio {

namespace {

// Alias-reduction butterflies in Q14: cs = 1 / sqrt(1 + c^2), ca = c / sqrt(1 + c^2).
constexpr int64_t kCs[8] = {14049, 14446, 15558, 16110, 16310, 16370, 16382, 16383};
constexpr int64_t kCa[8] = {-8429, -7728, -5134, -2980, -1549, -671, -232, -60};

constexpr int kAnalysisOffset = 286;  // oldest sample a time slot reads, before its position

void mdct_band(const int64_t (*prev)[32], const int64_t (*cur)[32], int band, int64_t* out) {
    int64_t z[36];
    for (int t = 0; t < 18; ++t) {
        z[t] = prev[t][band] >> 16;
        z[18 + t] = cur[t][band] >> 16;
    }
    for (int k = 0; k < 18; ++k) {
        const int32_t* row = mp3tab::mdct_long + k * 36;
        int64_t sum = 0;
        for (int n = 0; n < 36; ++n)
            sum += z[n] * row[n];
        out[k] = sum >> 26;
    }
}

void alias_reduction(int64_t* xr) {
    for (int b = 1; b < 32; ++b) {
        for (int k = 0; k < 8; ++k) {
            const int64_t u = xr[18 * b - 1 - k];
            const int64_t d = xr[18 * b + k];
            xr[18 * b - 1 - k] = (u * kCs[k] + d * kCa[k]) >> 14;
            xr[18 * b + k] = (d * kCs[k] - u * kCa[k]) >> 14;
        }
    }
}

}  // namespace

// One time slot: X[i] = x[225 - i]; the 64 partial sums of the windowed samples are
// folded to 32 by the symmetries of cos((2b + 1)(i - 16) pi / 64) (even about i = 16,
// odd about i = 48) and then matrixed.
void mp3enc_window_subband(const int16_t* x, int64_t out[32]) {
    int64_t y[64];
    const int16_t* newest = x + 225;
    for (int i = 0; i < 64; ++i) {
        int64_t s = 0;
        // C[0] is 0: the newest sample is never read.
        for (int j = i == 0 ? 1 : 0; j < 8; ++j)
            s += mp3tab::enwindow[i + 64 * j] * newest[-(i + 64 * j)];
        y[i] = s;
    }
    int64_t a[32];
    a[0] = y[16];
    for (int k = 1; k < 16; ++k)
        a[k] = y[16 + k] + y[16 - k];
    a[16] = y[32] + y[0];
    for (int k = 17; k < 32; ++k)
        a[k] = y[16 + k] - y[80 - k];
    for (int b = 0; b < 32; ++b) {
        const int32_t* m = mp3tab::poly_matrix + b * 32;
        int64_t s = 0;
        for (int k = 0; k < 32; ++k)
            s += (a[k] * m[k]) >> 18;
        out[b] = s;
    }
}

void mp3enc_mdct_sub48(MP3EncoderState* st, const int16_t* left, const int16_t* right) {
    const int16_t* wk = left + kAnalysisOffset;
    for (int ch = 0; ch < st->channels_out; ++ch) {
        for (int gr = 0; gr < st->mode_gr; ++gr) {
            MP3GranuleInfo& gi = st->tt[gr][ch];
            int64_t(*cur)[32] = st->sb_sample[ch][1 - gr];
            const int64_t(*prev)[32] = st->sb_sample[ch][gr];
            for (int i = 0; i < 9; ++i) {
                mp3enc_window_subband(wk, cur[2 * i]);
                mp3enc_window_subband(wk + 32, cur[2 * i + 1]);
                // Frequency inversion: odd bands are negated in odd time slots.
                for (int b = 1; b < 32; b += 2)
                    cur[2 * i + 1][b] = -cur[2 * i + 1][b];
                wk += 64;
            }
            // The priming pass (short blocks) only fills the sub-band history.
            if (gi.block_type == 2) continue;
            for (int b = 0; b < 32; ++b) {
                if (b >= st->lowpass_band)
                    std::memset(gi.xr + 18 * b, 0, 18 * sizeof(int64_t));
                else
                    mdct_band(prev, cur, b, gi.xr + 18 * b);
            }
            alias_reduction(gi.xr);
        }
        if (st->mode_gr == 1)
            std::memcpy(st->sb_sample[ch][0], st->sb_sample[ch][1], sizeof st->sb_sample[ch][0]);
        wk = right + kAnalysisOffset;
    }
}

void mp3enc_prime_filterbank(MP3EncoderState* st) {
    constexpr int kPrimeSize = 286 + 1152 + 576;
    int16_t* prime[2] = {nullptr, nullptr};
    for (int ch = 0; ch < st->channels_out; ++ch) {
        prime[ch] = static_cast<int16_t*>(std::calloc(kPrimeSize, sizeof(int16_t)));
        if (!prime[ch]) {
            // Without the priming the history stays zero, which is what priming gives
            // for the silent lead-in of the analysis buffer anyway.
            std::free(prime[0]);
            return;
        }
        std::memcpy(prime[ch] + 576 * st->mode_gr, st->mfbuf[ch], 852 * sizeof(int16_t));
    }
    for (auto& gr : st->tt)
        for (auto& gi : gr)
            gi.block_type = 2;
    mp3enc_mdct_sub48(st, prime[0], prime[1] ? prime[1] : prime[0]);
    std::free(prime[0]);
    std::free(prime[1]);
}

}  // namespace audio
