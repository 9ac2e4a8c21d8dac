// The MPEG frame scan on any bytes: every offset is tried as a header, a Layer
// III one's side information is read from the bytes that follow and its CRC
// taken, and each frame found whole in the input is decoded in a zero-padded
// window, as the reader hands frames to the decoder; then the bytes as a file
// go through the MP3 file reader and decoder, with a seek. Nothing may read
// past a buffer or hang, the side information stays inside the frame, and the
// CRC is the one a long division gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/codecs/decoder_mp3.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/mp3dec.h"
#include "audio/codecs/mpeg_header.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// The CRC of a protected frame (header bytes 2 and 3, then the side
// information up to space_at) as the remainder of a long division: the
// message's first 16 bits inverted (a register that starts as all ones),
// times x^16, divided by x^16 + x^15 + x^2 + 1.
uint16_t crc_by_division(const uint8_t* frame, int space_at) {
    std::vector<uint8_t> bits;
    for (int i = 2; i < space_at; ++i)
        if (i < 4 || i >= 6)
            for (int b = 7; b >= 0; --b)
                bits.push_back((frame[i] >> b) & 1);
    for (int i = 0; i < 16; ++i)
        bits[size_t(i)] ^= 1;
    bits.resize(bits.size() + 16, 0);
    for (size_t i = 0; i + 16 < bits.size(); ++i)
        if (bits[i])
            for (int j = 0; j <= 16; ++j)
                bits[i + size_t(j)] ^= (0x18005 >> (16 - j)) & 1;
    uint16_t r = 0;
    for (size_t i = bits.size() - 16; i < bits.size(); ++i)
        r = uint16_t(r << 1 | bits[i]);
    return r;
}

// The side information of a Layer III header at bytes[0..size), and the CRC
// over it when the frame carries one.
void side_information(const uint8_t* bytes, size_t size, const audio::MPEGAudioHeader& h) {
    audio::Layer3MainData md;
    if (!audio::parse_layer3_main_data(bytes, int(std::min<size_t>(size, 1 << 20)), h, md)) return;
    const int crc = (bytes[1] & 1) == 0 ? 2 : 0;
    if (h.layer != 3 || md.space_at <= 4 + crc || size_t(md.space_at) > size || md.space_at > h.frame_bytes ||
        md.begin < 0 || md.begin > 511 || md.bits < 0 || md.bits > 4 * 4095)
        __builtin_trap();
    if (crc && audio::mpeg_audio_crc(bytes, md.space_at - 6) != crc_by_division(bytes, md.space_at)) __builtin_trap();
}

void scan(const uint8_t* data, size_t size) {
    constexpr int kWindow = 2000;
    audio::MP3DecoderState* state = audio::mp3dec_create();
    if (!state) return;
    std::vector<uint8_t> window(kWindow);
    std::vector<uint8_t> pcm(1152 * 2 * 2);
    int decoded = 0;
    for (size_t at = 0; at + 4 <= size; ++at) {
        audio::MPEGAudioHeader h;
        if (!audio::parse_mpeg_audio_header(data + at, h)) continue;
        if (h.frame_bytes < 4 || h.channels < 1 || h.channels > 2 || h.samples > 1152) __builtin_trap();
        side_information(data + at, size - at, h);
        if (decoded >= 32 || size_t(h.frame_bytes) > size - at || h.frame_bytes > kWindow - 8) continue;
        const size_t have = std::min<size_t>(kWindow, size - at);
        std::memcpy(window.data(), data + at, have);
        std::memset(window.data() + have, 0, kWindow - have);
        int consumed = 0;
        int written = 0;
        const int r = audio::mp3dec_decode_frame(state, window.data(), kWindow, pcm.data(), int(pcm.size()),
                                                 consumed, written);
        if (r == audio::MP3DEC_OK && (written > int(pcm.size()) || consumed <= 0 || consumed > kWindow))
            __builtin_trap();
        ++decoded;
    }
    audio::mp3dec_destroy(state);
}

// Pulls PCM until the end (bounded), checking every frame the reader hands on.
void play(audio::DecoderMP3& decoder) {
    for (int i = 0; i < 64; ++i) {
        audio::PCMData d;
        decoder.get_data(d, 4096);
        if (d.data.size() == 0) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scan(data, size);

    static const std::string path = (fuzz::temp_folder() / "sound.mp3").string();
    fuzz::write_file(path, data, size);
    {
        audio::FileReaderMP3 reader(liba::from_utf8(path));
        audio::MP3Data frame;
        reader.get_data(frame, 1);
        if (frame.data.size() && frame.frame_bytes > frame.data.size()) __builtin_trap();
        audio::DecoderMP3 decoder;
        audio::connect<audio::MP3Data>(&reader, &decoder);
        play(decoder);
        reader.seek(int(size / 3));
        play(decoder);
        if (reader.get_position() > int(size)) __builtin_trap();
        audio::connect<audio::MP3Data>(&reader, nullptr);
    }
    return 0;
}
