// MP3 encoder: bitstream writer. Main data is one continuous bit stream; each frame's
// header and side information are built ahead into a ring and inserted at the stream
// position where the frame begins, so main data may start before its own header (bit
// reservoir). Spare bits carry the ancillary bytes "TOLV", "1.6.00", then 0/1 bits.
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "audio/codecs/mp3enc/internal.h"
#include "audio/codecs/mp3enc/tables.h"

namespace audio {

namespace {

// totbit and every write_timing are shifted down once totbit passes this, keeping them far from
// int32_t overflow.
constexpr int32_t kRebaseBits = 1000000000;

void mp3enc_put_header_bytes(MP3EncoderState* st) {
    MP3BitWriter& bs = st->bitstream;
    // The whole header and side information of the next pending frame go in at a byte boundary,
    // and w_ptr moves to the frame after it.
    std::memcpy(bs.buf + bs.buf_byte_idx, st->header[st->w_ptr].buf, st->sideinfo_len);
    bs.buf_byte_idx += st->sideinfo_len;
    bs.totbit += 8 * st->sideinfo_len;
    st->w_ptr = (st->w_ptr + 1) % kHeaderRing;
}

// Writes the low n bits of value (n at most 32), most significant first.
void mp3enc_put_bits(MP3EncoderState* st, uint32_t value, int n) {
    MP3BitWriter& bs = st->bitstream;
    while (n > 0) {
        // A new byte is opened here. If this stream position is where the next pending frame
        // begins, its header bytes go in first and main data carries on after them.
        if (bs.buf_bit_idx == 0) {
            bs.buf_bit_idx = 8;
            ++bs.buf_byte_idx;
            // A frame holds at most 11520 bits and the buffer is emptied after every frame.
            assert(bs.buf_byte_idx + st->sideinfo_len < bs.buf_size);
            if (st->header[st->w_ptr].write_timing == bs.totbit) mp3enc_put_header_bytes(st);
            bs.buf[bs.buf_byte_idx] = 0;
        }
        const int k = n < bs.buf_bit_idx ? n : bs.buf_bit_idx;
        n -= k;
        bs.buf_bit_idx -= k;
        // Takes the next k bits of value. With value 0b101, n = 3 and 8 free bits, k is 3 and the
        // byte gets 5 << 5 = 0xA0.
        const uint32_t bits = (value >> n) & ((1u << k) - 1);
        bs.buf[bs.buf_byte_idx] |= static_cast<uint8_t>(bits << bs.buf_bit_idx);
        bs.totbit += k;
    }
}

void mp3enc_put_header_bits(MP3EncoderState* st, uint32_t value, int n) {
    MP3HeaderRecord& h = st->header[st->h_ptr];
    // Bits are set MSB first at h.ptr; the buffer was zeroed before, so only 1 bits need writing.
    for (int i = n - 1; i >= 0; --i, ++h.ptr)
        if ((value >> i) & 1) h.buf[h.ptr >> 3] |= static_cast<uint8_t>(0x80 >> (h.ptr & 7));
}

void mp3enc_encode_side_info(MP3EncoderContext* ctx, int32_t frame_bits) {
    MP3EncoderState* st = ctx->state;
    MP3HeaderRecord& h = st->header[st->h_ptr];
    h.ptr = 0;
    std::memset(h.buf, 0, st->sideinfo_len);
    auto put = [st](uint32_t v, int n) { mp3enc_put_header_bits(st, v, n); };

    // The sync word's last bit is 0 for output rates below 16000 Hz.
    put(ctx->out_rate < 16000 ? 0xffe : 0xfff, 12);
    put(ctx->version, 1);
    put(1, 2);  // Layer III
    put(1, 1);  // no CRC
    put(st->bitrate_index, 4);
    put(st->samplerate_index, 2);
    put(st->padding, 1);
    put(0, 1);  // private bit
    put(ctx->mode, 2);
    put(st->mode_ext, 2);
    put(0, 1);  // copyright
    put(1, 1);  // original
    put(0, 2);  // emphasis

    const int channels = st->channels_out;
    // Every granule's table 14 is replaced with 16 in tt itself. This runs before the main data is
    // written, so the Huffman coding uses 16 as well.
    for (auto& gr : st->tt)
        for (auto& gi : gr)
            for (int& t : gi.table_select)
                if (t == 14) t = 16;

    auto put_granule = [&](const MP3GranuleInfo& gi, bool mpeg1) {
        put(gi.part2_3_length, 12);
        // big_values counts values, while the field holds pairs.
        put(gi.big_values / 2, 9);
        put(gi.global_gain, 8);
        put(gi.scalefac_compress, mpeg1 ? 4 : 9);
        put(0, 1);  // window switching: long blocks only
        for (int t : gi.table_select)
            put(t, 5);
        put(gi.region0_count, 4);
        put(gi.region1_count, 3);
        if (mpeg1) put(gi.preflag, 1);
        put(gi.scalefac_scale, 1);
        put(gi.count1table_select, 1);
    };
    if (ctx->version == 1) {
        put(st->main_data_begin, 9);
        // Private bits: 3 for stereo and 5 for mono in version 1, and 2 and 1 otherwise.
        put(0, channels == 2 ? 3 : 5);
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < 4; ++k)
                put(st->scfsi[ch][k], 1);
        for (int gr = 0; gr < 2; ++gr)
            for (int ch = 0; ch < channels; ++ch)
                put_granule(st->tt[gr][ch], true);
    } else {
        put(st->main_data_begin, 8);
        put(0, channels == 2 ? 2 : 1);
        for (int ch = 0; ch < channels; ++ch)
            put_granule(st->tt[0][ch], false);
    }
    // The side information must exactly fill sideinfo_len bytes, or later headers land in the
    // wrong place.
    assert(h.ptr == 8 * st->sideinfo_len);

    // The next frame's header is due frame_bits after this one's, in the continuous stream.
    const int32_t timing = h.write_timing;
    st->h_ptr = (st->h_ptr + 1) % kHeaderRing;
    st->header[st->h_ptr].write_timing = timing + frame_bits;
}

int32_t mp3enc_huffman_code_pairs(MP3EncoderState* st, int table, int from, int to,
                                  const MP3GranuleInfo& gi) {
    if (table == 0 || from >= to) return 0;
    const mp3tab::HuffTable& ht = mp3tab::ht[table];
    int32_t bits = 0;
    for (int i = from; i < to; i += 2) {
        int32_t x = gi.l3_enc[i], y = gi.l3_enc[i + 1];
        const uint32_t sign_x = gi.xr[i] < 0 ? 1 : 0, sign_y = gi.xr[i + 1] < 0 ? 1 : 0;
        uint64_t ext = 0;
        int ext_len = 0;
        int index;
        // Tables from 16 on code values above 14 as 15 plus linbits extra bits. The order is x's
        // extra, x's sign, y's extra, y's sign. With x = 20 and 4 linbits, 5 goes out in 4 bits
        // before the sign.
        if (table >= 16) {
            const int linbits = ht.xlen_or_linbits;
            if (x >= 15) {
                ext = static_cast<uint64_t>(x - 15);
                ext_len = linbits;
                x = 15;
            }
            if (x != 0) ext = (ext << 1) | sign_x, ++ext_len;
            if (y >= 15) {
                ext = (ext << linbits) | static_cast<uint64_t>(y - 15);
                ext_len += linbits;
                y = 15;
            }
            if (y != 0) ext = (ext << 1) | sign_y, ++ext_len;
            index = 16 * x + y;
        } else {
            if (x != 0) ext = sign_x, ext_len = 1;
            if (y != 0) ext = (ext << 1) | sign_y, ++ext_len;
            index = ht.xlen_or_linbits * x + y;
        }
        // The table's length includes one bit for each nonzero value; ext carries those sign bits,
        // so they are taken off the code.
        const int code_len = ht.lengths[index] - (x != 0) - (y != 0);
        mp3enc_put_bits(st, ht.codes[index], code_len);
        mp3enc_put_bits(st, static_cast<uint32_t>(ext), ext_len);
        bits += code_len + ext_len;
    }
    return bits;
}

int32_t mp3enc_huffman_code_big_values(MP3EncoderState* st, const MP3GranuleInfo& gi) {
    const int32_t* l = st->scalefac_band.l;
    // Region boundaries are scalefactor band starts, clipped to big_values so that no region runs
    // past the pairs.
    int region1 = l[gi.region0_count + 1];
    int region2 = l[gi.region0_count + gi.region1_count + 2];
    if (region1 > gi.big_values) region1 = gi.big_values;
    if (region2 > gi.big_values) region2 = gi.big_values;
    int32_t bits = mp3enc_huffman_code_pairs(st, gi.table_select[0], 0, region1, gi);
    bits += mp3enc_huffman_code_pairs(st, gi.table_select[1], region1, region2, gi);
    bits += mp3enc_huffman_code_pairs(st, gi.table_select[2], region2, gi.big_values, gi);
    return bits;
}

int32_t mp3enc_huffman_code_count1(MP3EncoderState* st, const MP3GranuleInfo& gi) {
    const mp3tab::HuffTable& ht = mp3tab::ht[32 + gi.count1table_select];
    int32_t bits = 0;
    // Each quadruple becomes a 4-bit index of nonzero flags. The signs of its nonzero values are
    // added into the low bits of the code.
    for (int i = gi.big_values; i < gi.count1; i += 4) {
        uint32_t index = 0, signs = 0;
        for (int j = 0; j < 4; ++j) {
            index <<= 1;
            if (gi.l3_enc[i + j] != 0) {
                index |= 1;
                signs = (signs << 1) | (gi.xr[i + j] < 0 ? 1 : 0);
            }
        }
        mp3enc_put_bits(st, ht.codes[index] + signs, ht.lengths[index]);
        bits += ht.lengths[index];
    }
    return bits;
}

int32_t mp3enc_write_main_data(MP3EncoderContext* ctx) {
    MP3EncoderState* st = ctx->state;
    // Scalefactors are all 0 with scalefac_compress 0: their lengths are 0 bits.
    int32_t bits = 0;
    for (int gr = 0; gr < st->mode_gr; ++gr) {
        for (int ch = 0; ch < st->channels_out; ++ch) {
            const MP3GranuleInfo& gi = st->tt[gr][ch];
            bits += gi.part2_length;
            bits += mp3enc_huffman_code_big_values(st, gi);
            bits += mp3enc_huffman_code_count1(st, gi);
        }
    }
    return bits;
}

int32_t mp3enc_compute_flush_bits(MP3EncoderContext* ctx) {
    MP3EncoderState* st = ctx->state;
    // Uses the last header slot that was filled. flush is the distance from the written bits to
    // where that frame's header is due, less the header bytes still waiting in the ring, plus one
    // frame.
    const int last = st->h_ptr == 0 ? kHeaderRing - 1 : st->h_ptr - 1;
    int32_t flush = st->header[last].write_timing - st->bitstream.totbit;
    if (flush >= 0) {
        const int pending = ((last - st->w_ptr + kHeaderRing) % kHeaderRing) + 1;
        flush -= 8 * st->sideinfo_len * pending;
    }
    int32_t frame_bits = 0, mean_bits = 0;
    mp3enc_get_frame_bits(ctx, &frame_bits, &mean_bits);
    return flush + frame_bits;
}

}  // namespace

bool mp3enc_init_bitstream(MP3EncoderState* st) {
    st->bitstream.buf = static_cast<uint8_t*>(std::calloc(kBitBufSize, 1));
    if (!st->bitstream.buf) return false;
    st->bitstream.buf_size = kBitBufSize;
    st->h_ptr = st->w_ptr = 0;
    st->header[0].write_timing = 0;
    // At -1 with no free bits, the first bit written moves to byte 0.
    st->bitstream.buf_byte_idx = -1;
    st->bitstream.buf_bit_idx = 0;
    st->bitstream.totbit = 0;
    return true;
}

void mp3enc_get_frame_bits(const MP3EncoderContext* ctx, int32_t* frame_bits, int32_t* mean_bits) {
    const MP3EncoderState* st = ctx->state;
    // Bitrate index 0 (free format) takes its rate from ctx->kbps.
    const int kbps = st->bitrate_index == 0 ? ctx->kbps : kMp3Bitrates[ctx->version][st->bitrate_index];
    // For version 1 at 128 kbps and 44100 Hz: 2 * 72000 * 128 / 44100 = 417 bytes, 418 with
    // padding, which is 3344 bits.
    const int64_t bytes = int64_t{ctx->version + 1} * 72000 * kbps / ctx->out_rate;
    *frame_bits = 8 * (static_cast<int32_t>(bytes) + st->padding);
    *mean_bits = (*frame_bits - 8 * st->sideinfo_len) / st->mode_gr;
}

void mp3enc_drain_into_ancillary(MP3EncoderState* st, int32_t n) {
    // Up to 4 whole ASCII bytes go out first, then 6 more only if at least 32 bits remain.
    for (char c : {'T', 'O', 'L', 'V'}) {
        if (n < 8) break;
        mp3enc_put_bits(st, static_cast<uint8_t>(c), 8);
        n -= 8;
    }
    if (n >= 32) {
        for (char c : {'1', '.', '6', '.', '0', '0'}) {
            if (n < 8) break;
            mp3enc_put_bits(st, static_cast<uint8_t>(c), 8);
            n -= 8;
        }
    }
    // The remaining bits alternate, and ancillary_flag carries the alternation across calls.
    for (; n > 0; --n) {
        mp3enc_put_bits(st, static_cast<uint32_t>(st->ancillary_flag), 1);
        st->ancillary_flag ^= 1;
    }
}

void mp3enc_format_bitstream(MP3EncoderContext* ctx, int32_t frame_bits) {
    MP3EncoderState* st = ctx->state;
    mp3enc_encode_side_info(ctx, frame_bits);
    const int32_t bits = mp3enc_write_main_data(ctx);
    mp3enc_drain_into_ancillary(st, st->resv_drain_post);
    // The unused whole bytes of this frame join the reservoir that the next frame's main data may
    // start in.
    st->main_data_begin += (frame_bits - st->resv_drain_post - bits - 8 * st->sideinfo_len) / 8;
    // Kept in step with the side information: main_data_begin is what decoders see.
    if (8 * st->main_data_begin != st->resv_size) st->resv_size = 8 * st->main_data_begin;
    // The same amount is subtracted from every timing, so the distances between headers and the
    // stream are kept.
    if (st->bitstream.totbit > kRebaseBits) {
        for (auto& h : st->header)
            h.write_timing -= st->bitstream.totbit;
        st->bitstream.totbit = 0;
    }
}

void mp3enc_flush_bitstream(MP3EncoderContext* ctx) {
    MP3EncoderState* st = ctx->state;
    const int32_t n = mp3enc_compute_flush_bits(ctx);
    // A negative count means the stream is already past the last header; nothing is drained and
    // the reservoir is kept.
    if (n < 0) return;
    mp3enc_drain_into_ancillary(st, n);
    st->resv_size = 0;
    st->main_data_begin = 0;
}

int32_t mp3enc_copy_buffer(MP3EncoderState* st, uint8_t* out, int32_t space) {
    MP3BitWriter& bs = st->bitstream;
    // buf_byte_idx of -1 means nothing is buffered. A too-small space returns -1 and leaves the
    // buffer as it is for another try.
    const int32_t n = bs.buf_byte_idx + 1;
    if (n <= 0) return 0;
    if (n > space) return -1;
    std::memcpy(out, bs.buf, n);
    bs.buf_byte_idx = -1;
    bs.buf_bit_idx = 0;
    return n;
}

}  // namespace audio
