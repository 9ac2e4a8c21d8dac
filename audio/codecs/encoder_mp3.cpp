#include "audio/codecs/encoder_mp3.h"

#include <cstring>
#include <string>

#include "audio/codecs/mp3enc/mp3enc.h"
#include "base/utf.h"

namespace audio {

namespace {

bool codable(const PCMFormat& f) {
    return f.rate > 0 && (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16);
}

}  // namespace

EncoderMP3::EncoderMP3(int bitrate, int out_rate) : bitrate(bitrate), out_rate(out_rate) {}

EncoderMP3::~EncoderMP3() {
    flush();
}

bool EncoderMP3::accepts(int rate, int channels, int bitrate, int out_rate) {
    if (rate <= 0 || (channels != 1 && channels != 2)) return false;
    MP3EncoderContext* probe = mp3enc_create(rate, channels, bitrate / 1000, out_rate);
    const bool usable =
        probe && mp3enc_get_frame_samples(probe) > 0 && mp3enc_get_frame_samples(probe) <= max_frame_samples;
    mp3enc_release(probe);
    return usable;
}

std::u16string EncoderMP3::get_error() {
    liba::MutexLock lock(this->mutex);
    return error;
}

void EncoderMP3::get_data(MP3Data& out, int /*count*/) {
    out = MP3Data();
}

void EncoderMP3::on_data(const PCMData& block) {
    liba::MutexLock lock(this->mutex);
    if (block.data.size() == 0) return;
    const PCMFormat& f = block.format;
    const bool same = f.channels == channels && f.rate == rate && f.bits == bits;
    if (context && !same) drop_context();
    if (!context) {
        // A format already refused is not tried again block after block.
        if (same && !ok.load(std::memory_order_relaxed)) return;
        channels = f.channels;
        rate = f.rate;
        bits = f.bits;
        if (!open_context(block)) return;
    }
    // Only whole frames: a stray byte would swap the channels of everything after it.
    const int frame = channels * bits / 8;
    const int frame_bytes = frame_samples * frame;
    const uint8_t* p = block.data.data();
    int remaining = block.data.size() - block.data.size() % frame;
    while (frame_bytes - staged < remaining) {
        const int need = frame_bytes - staged;
        std::memcpy(staging + staged, p, size_t(need));
        p += need;
        remaining -= need;
        encode_staged();
    }
    std::memcpy(staging + staged, p, size_t(remaining));
    staged += remaining;
}

bool EncoderMP3::open_context(const PCMData& block) {
    staged = 0;
    const PCMFormat& f = block.format;
    if (codable(f)) context = mp3enc_create(f.rate, f.channels, bitrate / 1000, out_rate);
    frame_samples = context ? mp3enc_get_frame_samples(context) : 0;
    if (frame_samples > 0 && frame_samples <= max_frame_samples) return true;
    mp3enc_release(context);
    context = nullptr;
    if (ok.load(std::memory_order_relaxed)) {
        error = liba::from_utf8("the MP3 encoder cannot code " + std::to_string(f.rate) + " Hz, " +
                                std::to_string(f.channels) + " channel(s) of " + std::to_string(f.bits) +
                                " bits at " + std::to_string(bitrate / 1000) + " kbit/s" +
                                (out_rate > 0 ? " into frames of " + std::to_string(out_rate) + " Hz" : ""));
        ok.store(false, std::memory_order_release);
    }
    return false;
}

void EncoderMP3::flush() {
    liba::MutexLock lock(this->mutex);
    drop_context();
}

void EncoderMP3::drop_context() {
    if (!context) return;
    // The frame still being gathered is the end of the recording: pad it with
    // silence and code it rather than lose it.
    if (staged > 0) {
        const int frame_bytes = frame_samples * channels * bits / 8;
        std::memset(staging + staged, bits == 8 ? 0x80 : 0, size_t(frame_bytes - staged));
        encode_staged();
    }
    // The encoder hands over what fits and continues with the next call.
    for (;;) {
        const int m = mp3enc_flush(context, output, output_bytes);
        if (m <= 0) break;
        push_output(m);
    }
    mp3enc_release(context);
    context = nullptr;
    staged = 0;
}

void EncoderMP3::encode_staged() {
    staged = 0;
    const int n = frame_samples;
    if (bits == 16) {
        int16_t s[2 * max_frame_samples];
        std::memcpy(s, staging, size_t(n) * size_t(channels) * 2);  // little-endian host
        for (int i = 0; i < n; ++i) {
            left[i] = s[i * channels];
            right[i] = channels == 2 ? s[i * channels + 1] : 0;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            left[i] = int16_t((staging[i * channels] - 128) * 256);
            right[i] = channels == 2 ? int16_t((staging[i * channels + 1] - 128) * 256) : 0;
        }
    }
    push_output(mp3enc_encode(context, left, right, n, output, output_bytes));
}

void EncoderMP3::push_output(int bytes) {
    // 0 (no frame finished yet) pushes nothing: an empty block would read as the
    // end of the stream downstream. A negative result leaves the bytes in the
    // encoder, which hands them over with the next call.
    if (bytes <= 0) return;
    this->push(MP3Data(SharedBuffer(bytes, output), bytes));
}

}  // namespace audio
