// DecoderVorbis: an Ogg Vorbis file's reader and decoder in one, serving
// interleaved 16-bit PCM through libvorbisidec (Tremor). Its position unit is
// the sample frame. Every logical stream of a chained file plays, each block in
// the format of the stream it came from.
#pragma once

#include <memory>
#include <string_view>

#include "audio/data.h"
#include "audio/file_reader.h"
#include "audio/stream.h"
#include "base/file.h"
#include "base/mutex.h"
#include "base/nocopy.h"

namespace audio {

class DecoderVorbis : public Provider<PCMData>, public FileReader, private liba::Nocopy {
  public:
    // Opens the file; a file that is missing or not Ogg Vorbis leaves the stage
    // closed (is_open false). UI thread.
    explicit DecoderVorbis(std::u16string_view path);
    ~DecoderVorbis() override;

    // Up to min(count, 8192) frames of the next decoded PCM, fewer when the
    // library hands less; empty at the end, on a decoding error, or when closed.
    void get_data(PCMData& out, int count) override;

    bool is_open() override;
    bool at_end() override;
    // The first logical stream's channels, rate and the whole file's average bit rate.
    int get_channels() override { return channels; }
    int get_bits() override { return 16; }
    int get_rate() override { return rate; }
    int get_bitrate() override { return bitrate; }
    int time_to_position(double seconds) override;
    double position_to_time(int frames) override;
    int get_length() override;
    int get_position() override;
    // Moves to a frame (the library limits it); the result is not checked.
    // Does nothing on a stream whose index the library reads wrongly (a damaged
    // file), since the library's seek can crash on one.
    void seek(int frames) override;
    // Pushes the next frames (or seconds) of PCM to the connected consumer:
    // false when the stream ended first or the stage is closed.
    bool pump_time(double seconds) override;
    bool pump(int frames) override;

  private:
    struct Library;  // the library's file state, kept out of this header

    os::File file;
    std::unique_ptr<Library> vf;  // null when the open failed
    int channels = 0;
    int rate = 0;
    int bitrate = 0;
    bool seekable = false;  // the library's index of the file is sane
    liba::Mutex mutex;
};

}  // namespace audio
