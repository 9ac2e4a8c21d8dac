#include "audio/codecs/wav_info.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "audio/codecs/encoder_gsm.h"
#include "base/byte_order.h"
#include "base/file.h"
#include "base/utf.h"

namespace audio {

namespace {

constexpr int64_t fmt_body_offset = 20;  // first byte after the "fmt " chunk's size field

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    liba::append_le16(out, uint16_t(v));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    liba::append_le32(out, v);
}

void put_fourcc(std::vector<uint8_t>& out, const char* id) {
    // Byte by byte: g++ 12 misreads a range insert here as an overflow at -O2.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(id[i]));
}

bool write_all(os::File& file, const std::vector<uint8_t>& bytes) {
    if (!file.is_ok()) return false;
    return file.write(bytes.data(), int(bytes.size())) == int(bytes.size());
}

std::u16string number(int64_t v) {
    return liba::from_utf8(std::to_string(v));
}

// RIFF pads every chunk of odd size with one byte.
int64_t padded(uint32_t size) {
    return int64_t(size) + (size & 1);
}

}  // namespace

bool holds_named_chunks(liba::ResourceReader& file, int64_t start, int64_t size) {
    constexpr int kMostChunks = 10000;
    uint8_t head[8];
    int64_t at = start;
    for (int n = 0; at < size; ++n) {
        if (n == kMostChunks || size - at < 8 || !file.seek(at) || file.read(head, 8) != 8) return false;
        if (!std::all_of(head, head + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7F; })) return false;
        const int64_t bytes = liba::load_le32(head + 4);
        if (bytes > size - at - 8) return false;
        at += 8 + bytes + (bytes & 1);
    }
    return at > start && (at == size || at == size + 1);
}

bool WAVInfo::refuse(const std::u16string& why, int64_t offset) {
    error_ = why + u" (at byte " + number(offset) + u")";
    return false;
}

bool WAVInfo::read_u16(liba::ResourceReader& file, uint16_t& value) {
    uint8_t b[2];
    if (file.read(b, 2) != 2) return false;
    value = liba::load_le16(b);
    return true;
}

bool WAVInfo::read_u32(liba::ResourceReader& file, uint32_t& value) {
    uint8_t b[4];
    if (file.read(b, 4) != 4) return false;
    value = liba::load_le32(b);
    return true;
}

bool WAVInfo::expect_fourcc(liba::ResourceReader& file, const char* id) {
    char b[4];
    return file.read(b, 4) == 4 && std::memcmp(b, id, 4) == 0;
}

void WAVInfo::read_fact(liba::ResourceReader& file, uint32_t& samples) {
    // Without a readable count (none, or one cut off by the end of the file, as
    // after a crash that wrote audio over a fact chunk that followed the data)
    // the count is worked out from the data once it is found.
    fact_offset = -1;
    samples = 0;
    uint32_t size = 0;
    if (!find_chunk(file, size, "fact") || size < 4) return;
    const int64_t at = file.tell();
    if (read_u32(file, samples))
        fact_offset = at;
    else
        samples = 0;
}

bool WAVInfo::read_header(liba::ResourceReader& file) {
    error_.clear();
    data_size_repaired = false;
    return read(file) && read_format_extra(file) && find_data(file);
}

bool WAVInfo::read(liba::ResourceReader& file) {
    if (!file.is_ok()) return refuse(u"the file cannot be read", 0);
    if (!expect_fourcc(file, "RIFF")) return refuse(u"not a RIFF file", 0);
    if (!read_u32(file, riff_size)) return refuse(u"the file ends inside the header", 4);
    if (!expect_fourcc(file, "WAVE")) return refuse(u"not a WAVE file", 8);
    if (!expect_fourcc(file, "fmt ")) return refuse(u"the \"fmt \" chunk does not follow \"WAVE\"", 12);
    if (!read_u32(file, fmt_size)) return refuse(u"the file ends inside the header", 16);
    if (fmt_size < 16) return refuse(u"the \"fmt \" chunk is shorter than 16 bytes", 16);
    if (fmt_body_offset + int64_t(fmt_size) > file.get_size())
        return refuse(u"the \"fmt \" chunk runs past the end of the file", 16);
    uint16_t ch = 0, bps = 0;
    uint32_t hz = 0;
    if (!read_u16(file, format_tag) || !read_u16(file, ch) || !read_u32(file, hz) ||
        !read_u32(file, avg_bytes_per_sec) || !read_u16(file, block_align) || !read_u16(file, bps))
        return refuse(u"the file ends inside the header", 20);
    if (hz > uint32_t(INT_MAX)) return refuse(u"the sample rate " + number(hz) + u" is out of range", 24);
    channels = ch;
    rate = int(hz);
    bits = bps;
    return true;
}

bool WAVInfo::find_chunk(liba::ResourceReader& file, uint32_t& size, const char* id) {
    const int64_t end = file.get_size();
    int64_t pos = fmt_body_offset + padded(fmt_size);
    // Every step moves on by at least 8 bytes and stops at the end of the file,
    // so the walk ends whatever the sizes say.
    while (pos + 8 <= end) {
        char found[4];
        if (!file.seek(pos) || file.read(found, 4) != 4 || !read_u32(file, size)) return false;
        if (std::memcmp(found, id, 4) == 0) return true;
        pos += 8 + padded(size);
    }
    return false;
}

bool WAVInfo::find_data(liba::ResourceReader& file) {
    uint32_t size = 0;
    if (!find_chunk(file, size, "data")) return refuse(u"no \"data\" chunk", fmt_body_offset + fmt_size);
    const int64_t offset = file.tell();
    if (offset > int64_t(UINT32_MAX) - 8)
        return refuse(u"the \"data\" chunk starts too far into the file", offset);
    data_offset = uint32_t(offset);
    data_size = size;
    const int64_t available = file.get_size() - offset;
    // A size of 0 is what a recording or a stream writes before it knows the
    // size, unless chunks follow: then the data chunk is empty.
    bool empty = false;
    if (size == 0) {
        empty = holds_named_chunks(file, offset, file.get_size());
        (void)file.seek(offset);  // back at the chunk's body, as the search left it
    }
    if ((size == 0 && !empty) || int64_t(size) > available) {
        // A recording cut off before its header was rewritten: its audio runs to
        // the end of the file, in whole frames or blocks, as far as RIFF can count.
        int64_t repaired = std::min<int64_t>(available, int64_t(UINT32_MAX) + 8 - offset);
        if (block_align > 0) repaired -= repaired % block_align;
        data_size = uint32_t(repaired);
        data_size_repaired = true;
    }
    on_data_found();
    return true;
}

bool WAVInfo::read_format_extra(liba::ResourceReader&) {
    return true;
}

void WAVInfo::append_format_extra(std::vector<uint8_t>&) const {}

std::vector<uint8_t> WAVInfo::common_bytes() const {
    std::vector<uint8_t> out;
    put_fourcc(out, "RIFF");
    put_u32(out, riff_size);
    put_fourcc(out, "WAVE");
    put_fourcc(out, "fmt ");
    put_u32(out, fmt_size);
    put_u16(out, format_tag);
    put_u16(out, uint32_t(channels) & 0xFFFF);
    put_u32(out, uint32_t(rate));
    put_u32(out, avg_bytes_per_sec);
    put_u16(out, block_align);
    put_u16(out, uint32_t(bits) & 0xFFFF);
    return out;
}

std::vector<uint8_t> WAVInfo::data_header_bytes() const {
    std::vector<uint8_t> out;
    put_fourcc(out, "data");
    put_u32(out, data_size);
    return out;
}

std::vector<uint8_t> WAVInfo::header_bytes() const {
    std::vector<uint8_t> out = common_bytes();
    append_format_extra(out);
    std::vector<uint8_t> data = data_header_bytes();
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool WAVInfo::write(os::File& file) {
    return write_all(file, common_bytes());
}

bool WAVInfo::write_format_extra(os::File& file) {
    std::vector<uint8_t> out;
    append_format_extra(out);
    return out.empty() ? file.is_ok() : write_all(file, out);
}

bool WAVInfo::write_data_header(os::File& file) {
    return write_all(file, data_header_bytes());
}

bool WAVInfo::write_header(os::File& file) {
    return write(file) && write_format_extra(file) && write_data_header(file);
}

bool write_le32_at(os::File& file, int64_t at, uint32_t value) {
    std::vector<uint8_t> bytes;
    put_u32(bytes, value);
    return at >= 0 && file.seek(at) && write_all(file, bytes);
}

bool WAVInfo::write_sizes(os::File& file) const {
    auto put = [&file](int64_t at, uint32_t value) { return write_le32_at(file, at, value); };
    // A count after the audio may lie where the audio now grows.
    const uint32_t* fact = fact_count();
    const bool fact_in_header = fact && fact_offset >= 0 && fact_offset + 4 <= int64_t(data_offset) - 8;
    return put(4, riff_size) && put(int64_t(data_offset) - 4, data_size) &&
           (!fact_in_header || put(fact_offset, *fact));
}

// PCM

bool WAVInfoPCM::read_format_extra(liba::ResourceReader&) {
    if (format_tag != 1) return refuse(u"format tag " + number(format_tag) + u" is not PCM", 20);
    if (channels < 1 || channels > 2) return refuse(number(channels) + u" channels are not supported", 22);
    if (bits != 8 && bits != 16) return refuse(number(bits) + u"-bit samples are not supported", 34);
    if (block_align != channels * bits / 8)
        return refuse(u"block align " + number(block_align) + u" does not match the sample format", 32);
    return true;
}

// Microsoft ADPCM

bool WAVInfoADPCM::read_format_extra(liba::ResourceReader& file) {
    if (format_tag != 2) return refuse(u"format tag " + number(format_tag) + u" is not Microsoft ADPCM", 20);
    if (channels < 1 || channels > 2) return refuse(number(channels) + u" channels are not supported", 22);
    if (bits != 4) return refuse(number(bits) + u"-bit ADPCM is not supported", 34);
    // Each block starts with a 7-byte header per channel.
    if (block_align < 7 * channels)
        return refuse(u"block align " + number(block_align) + u" is too small", 32);
    uint16_t extra = 0, spb = 0, count = 0;
    if (fmt_size < 22 || !read_u16(file, extra) || !read_u16(file, spb) || !read_u16(file, count))
        return refuse(u"the \"fmt \" chunk is too short for ADPCM", 36);
    samples_per_block = spb;
    coefficient_count = count;
    if (count != 7) return refuse(number(count) + u" predictor pairs instead of 7", 40);
    if (fmt_size < 22 + 4u * count)
        return refuse(u"the \"fmt \" chunk is too short for its predictor pairs", 16);
    coefficients.clear();
    for (int i = 0; i < count; ++i) {
        uint16_t c1 = 0, c2 = 0;
        if (!read_u16(file, c1) || !read_u16(file, c2)) return refuse(u"the file ends inside the header", 42);
        coefficients.push_back({int16_t(c1), int16_t(c2)});
    }
    read_fact(file, fact_samples);
    return true;
}

void WAVInfoADPCM::append_format_extra(std::vector<uint8_t>& out) const {
    put_u16(out, uint32_t(coefficient_count + 1) * 4);
    put_u16(out, samples_per_block);
    put_u16(out, uint32_t(coefficient_count));
    for (int i = 0; i < coefficient_count && i < int(coefficients.size()); ++i) {
        put_u16(out, uint32_t(coefficients[i].coef1) & 0xFFFF);
        put_u16(out, uint32_t(coefficients[i].coef2) & 0xFFFF);
    }
    put_fourcc(out, "fact");
    put_u32(out, 4);
    put_u32(out, fact_samples);
}

namespace {

// A fact chunk missing, unreadable or left at 0 (by a recording cut off before
// its header was rewritten) is worked out from the data's length: whole blocks,
// plus what a partial last block holds.
uint32_t settle_fact(uint32_t fact, uint32_t data_size, int block_align, int samples_per_block,
                     int64_t partial_samples) {
    if (fact != 0 || block_align <= 0) return fact;
    const int64_t whole = int64_t(data_size / block_align) * samples_per_block;
    return uint32_t(std::min<int64_t>(whole + partial_samples, UINT32_MAX));
}

}  // namespace

void WAVInfoADPCM::on_data_found() {
    // A partial block decodes as far as its bytes go: its header's two samples,
    // then two per byte and channel.
    int64_t partial = 0;
    if (block_align > 0 && channels > 0) {
        const int64_t rest = data_size % block_align;
        if (rest >= 7 * channels)
            partial = std::min<int64_t>((rest - 7 * channels) * 2 / channels + 2, samples_per_block);
    }
    fact_samples = settle_fact(fact_samples, data_size, block_align, samples_per_block, partial);
}

// GSM 06.10

bool WAVInfoGSM::read_format_extra(liba::ResourceReader& file) {
    if (format_tag != 49) return refuse(u"format tag " + number(format_tag) + u" is not GSM 06.10", 20);
    if (channels != 1) return refuse(u"GSM 06.10 has one channel, not " + number(channels), 22);
    if (rate != 8000) return refuse(u"GSM 06.10 runs at 8000 Hz, not " + number(rate), 24);
    if (block_align != gsm_block_bytes)
        return refuse(u"block align " + number(block_align) + u" is not 65", 32);
    uint16_t extra = 0;
    if (fmt_size < 20 || !read_u16(file, extra) || !read_u16(file, samples_per_block))
        return refuse(u"the \"fmt \" chunk is too short for GSM 06.10", 36);
    if (samples_per_block != gsm_block_samples)
        return refuse(number(samples_per_block) + u" samples per block instead of 320", 38);
    read_fact(file, fact_samples);
    return true;
}

void WAVInfoGSM::append_format_extra(std::vector<uint8_t>& out) const {
    put_u16(out, 2);
    put_u16(out, samples_per_block);
    put_fourcc(out, "fact");
    put_u32(out, 4);
    put_u32(out, fact_samples);
}

void WAVInfoGSM::on_data_found() {
    fact_samples = settle_fact(fact_samples, data_size, block_align, samples_per_block, 0);
}

}  // namespace audio
