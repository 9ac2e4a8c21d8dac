// FileReaderMP3: finds the frames of an MPEG audio file and serves them one per
// get_data as MP3Data (to the MP3 decoder, or to an MP3 writer copying frames).
// Its position unit is the byte of the file. The format (channels, rate, bit
// rate) comes from the first frame, and the file is taken as constant bit rate
// when times and positions are converted. Leading tags and other bytes that are
// not frames are passed over by scanning.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "audio/codecs/mpeg_header.h"
#include "audio/data.h"
#include "audio/file_reader.h"
#include "audio/stream.h"
#include "base/file.h"
#include "base/mutex.h"
#include "base/nocopy.h"

namespace audio {

class FileReaderMP3 : public Provider<MP3Data>, public FileReader, private liba::Nocopy {
  public:
    static constexpr int kBufferBytes = 10000;
    // Bytes handed on with every frame: the frame and what follows it, zero
    // padded at the end of the file. A frame must leave the decoder's 8 guard
    // bytes in the window; longer ones (only MPEG-2.5 Layer II at the highest
    // bit rates) are skipped.
    static constexpr int kWindowBytes = 2000;
    static constexpr int kMaxFrameBytes = kWindowBytes - 8;

    // Opens the file and looks for a first frame followed by one that agrees
    // with it. A missing, empty or frameless file leaves the reader closed. UI thread.
    explicit FileReaderMP3(std::u16string_view path);

    // The next frame that agrees with the first one (count is ignored: one frame
    // per call); empty at the end of the file or when closed. A frame cut off by
    // the end of the file is dropped.
    void get_data(MP3Data& out, int count) override;

    bool is_open() override;
    bool at_end() override;
    int get_channels() override { return first.channels; }
    int get_bits() override { return 16; }
    int get_rate() override { return first.rate; }
    int get_bitrate() override { return first.bitrate * 1000; }
    int time_to_position(double seconds) override;
    double position_to_time(int bytes) override;
    int get_length() override;
    // Never past the end of the file.
    int get_position() override;
    // Moves to a byte (limited to the file's size); the next get_data finds the
    // next frame from there.
    void seek(int bytes) override;
    // Pushes whole frames to the connected consumer until the given time or
    // byte count has passed: false when the file ended first or it is closed.
    bool pump_time(double seconds) override;
    bool pump(int bytes) override;

    // The first frame's header (all zero when closed).
    const MPEGAudioHeader& get_first_header() const { return first; }

  private:
    int64_t position() const { return loaded - fill + index; }
    bool exhausted() const { return eof && index >= fill; }
    void refill();
    bool sync(MPEGAudioHeader& h);
    bool matches(const MPEGAudioHeader& h) const;
    // Pushes frame after frame while more() holds; false when the frames end first.
    bool pump_while(const std::function<bool()>& more);

    os::File file;
    int64_t file_size = 0;
    MPEGAudioHeader first;
    int64_t loaded = 0;  // file offset just after the last byte read into the buffer
    bool open = false;
    bool eof = false;  // the last read reached the end of the file
    liba::Mutex mutex;
    uint8_t buffer[kBufferBytes];
    int fill = 0;   // bytes of the buffer holding file data
    int index = 0;  // next byte to examine; may pass fill after skipping a frame
};

}  // namespace audio
