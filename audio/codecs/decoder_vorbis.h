// DecoderVorbis: an Ogg Vorbis file's reader and decoder in one, serving
// interleaved 16-bit PCM through libvorbisidec (Tremor). Its position unit is
// the sample frame. Every logical stream of a chained file plays, each block in
// the format of the stream it came from. A file is seeked only when one pass over
// its pages at the open finds them whole and in order (bytes before the first
// page and a last page cut short aside) and the library's index agrees; any
// other file plays from its start to the end of what decodes, its length as its
// pages count it, and a seek on it does nothing.
#pragma once

#include <cstdint>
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
    // True when not open, at the length, or once the library has ended the
    // stream (its end, or damage it cannot read past).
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
    // Does nothing on a file that is not seeked (see above): the library's seek
    // can crash on a damaged one.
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
    bool seekable = false;       // the file's pages and the library's index hold together
    int64_t guessed_length = 0;  // frames, as the pages count them: a file not seeked
    int64_t served = 0;          // frames read from the start: a file not seeked
    bool ended = false;          // the library ended the stream (since the last seek)
    liba::Mutex mutex;
};

}  // namespace audio
