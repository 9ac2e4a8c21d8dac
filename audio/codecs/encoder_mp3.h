// EncoderMP3: the MP3 encoder stage of the "mp3" record chain. Takes pushed PCM
// (8 or 16 bits, 1 or 2 channels), gathers it into the encoder's frames, feeds
// them to the program's own MP3 encoder and pushes the encoded bytes on as
// MP3Data. The encoder is made from the first usable block and made anew when
// the input's format changes; the old stream's end goes out first.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/codecs/encoder.h"
#include "audio/data.h"
#include "audio/stream.h"
#include "base/nocopy.h"

namespace audio {

struct MP3EncoderContext;

class EncoderMP3 : public Consumer<PCMData>, public Provider<MP3Data>, public Encoder, private liba::Nocopy {
  public:
    static constexpr int staging_bytes = 4608;  // 1152 frames of 16-bit stereo
    static constexpr int max_frame_samples = 1152;
    static constexpr int output_bytes = 2500;

    // bitrate in bit/s; no encoder is made before the first data. out_rate 0:
    // the encoder chooses the frames' rate for the input's; else the frames
    // have that rate, as frames that continue a file's stream must.
    explicit EncoderMP3(int bitrate, int out_rate = 0);
    // Flushes (see flush) when that was not done.
    ~EncoderMP3() override;

    // Whether the encoder takes 16-bit input of this rate and channel count at
    // the bit rate (bit/s), into frames of out_rate as the constructor's: what
    // the first block will find. Any thread.
    [[nodiscard]] static bool accepts(int rate, int channels, int bitrate, int out_rate = 0);

    // Encodes the block's frames and pushes every finished MPEG frame. A block
    // whose format the encoder refuses is dropped and is_ok() turns false. The
    // pushing thread.
    void on_data(const PCMData& block) override;
    // The stage only pushes: always empty data.
    void get_data(MP3Data& out, int count) override;

    // Ends the stream: encodes the frames still gathered (the last one padded
    // with silence), flushes the encoder and pushes the bytes. Later data starts
    // a new stream. The owner's thread, after the pushing has stopped.
    void flush();

    // The constructor's bit rate. Any thread.
    int get_bitrate() override { return bitrate; }

    // False once a block came in a format the encoder cannot code (it reached
    // nothing); get_error() then says which. Any thread.
    bool is_ok() const { return ok.load(std::memory_order_acquire); }
    std::u16string get_error();

  private:
    bool open_context(const PCMData& block);
    void drop_context();
    void encode_staged();
    void push_output(int bytes);

    uint8_t staging[staging_bytes];
    int staged = 0;
    int16_t left[max_frame_samples];
    int16_t right[max_frame_samples];
    uint8_t output[output_bytes];
    MP3EncoderContext* context = nullptr;
    const int bitrate;
    const int out_rate;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int frame_samples = 0;
    std::atomic<bool> ok{true};
    std::u16string error;
};

}  // namespace audio
