// FileReaderMP3: finds the frames of an MPEG audio file and serves them one per
// get_data as MP3Data (to the MP3 decoder, or to an MP3 writer copying frames).
// Its position unit is the byte of the file. The format (channels, rate) comes
// from the first frame. An ID3v2 tag at the start is skipped by its size; other
// bytes that are not frames are passed over by scanning. The first frame is the
// first one that a frame agreeing with it follows, and nothing before it plays,
// whatever position is sought. When the first frame is
// an Info / Xing or VBRI frame it is not played, and when it holds a frame count
// the length is that many frames, and times and positions are converted through
// its table of contents (or at the average bit rate without one). Any other file
// is taken as constant bit rate at its first frame's rate. Time is the audio's:
// it starts at the first audio frame (time 0 is there, behind any ID3v2 tag or
// Info frame) and ends where the tags at the end (ID3v1, APEv2) begin, while
// positions stay bytes of the file, so bookmarks keep their place.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "audio/codecs/mp3_stream_info.h"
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
    // The average bit rate when the file gives its frame count, else the first frame's.
    int get_bitrate() override;
    int time_to_position(double seconds) override;
    double position_to_time(int bytes) override;
    int get_length() override;
    // Never past the end of the file.
    int get_position() override;
    // Moves to a byte (limited to the file's size); the next get_data finds the
    // next frame from there, or the first frame when the byte lies before it.
    void seek(int bytes) override;
    // Pushes whole frames to the connected consumer until the given time or
    // byte count has passed: false when the file ended first or it is closed.
    bool pump_time(double seconds) override;
    bool pump(int bytes) override;

    // The first frame's header (all zero when closed).
    const MPEGAudioHeader& get_first_header() const { return first; }
    // What the Info / Xing or VBRI frame said (kind none when there was none).
    const MP3StreamInfo& get_stream_info() const { return stream_info; }
    // Frames of audio the file says it holds, bounded by what its bytes can
    // hold; 0 when it does not say (the length then follows the first frame's bit rate).
    int64_t get_frame_count() const { return frame_count; }
    // The file offset of the Info / Xing or VBRI frame; -1 when there is none.
    int64_t get_info_offset() const { return info_offset; }

  private:
    int64_t position() const { return loaded - fill + index; }
    bool exhausted() const { return eof && index >= fill; }
    void refill();
    bool sync(MPEGAudioHeader& h);
    bool matches(const MPEGAudioHeader& h) const;
    // Whether the header at the read index is a frame's: the next frame's
    // header (or an ID3v1 tag, or the end of the file) follows where it says.
    // A header found by searching, after a seek or past bytes that are not
    // frames, must pass this, as the first frame did on opening: a chance sync
    // inside a frame's audio would otherwise be played as a frame.
    bool confirmed(const MPEGAudioHeader& h);
    // Pushes frame after frame while more() holds; false when the frames end first.
    bool pump_while(const std::function<bool()>& more);
    // Reads the Info / Xing or VBRI frame at the read index, if the first frame is one.
    void read_stream_info();
    // Positions the file at a byte and empties the buffer.
    void jump(int64_t to);

    // A point of the time line: seconds and the file offset where they begin.
    struct SeekPoint {
        double seconds;
        double offset;
    };
    // The value on one axis of the time line at v on the other, between the
    // points around it; the ends hold beyond the first and last point.
    double interpolate(double v, double SeekPoint::*from, double SeekPoint::*to) const;

    os::File file;
    int64_t file_size = 0;
    MPEGAudioHeader first;
    int64_t first_at = 0;      // the first frame's offset (the Info frame's when there is one)
    int64_t audio_start = 0;   // the first audio frame's offset: time 0
    int64_t audio_end = 0;     // where the tags at the end begin (the file's size without any)
    int64_t info_offset = -1;  // the Info / Xing / VBRI frame's offset, -1 when none
    int64_t in_step = -1;      // where the frame after the last one served starts; -1 after a seek
    MP3StreamInfo stream_info;
    int64_t frame_count = 0;
    int average_bitrate = 0;          // bit/s, when the frame count is known
    std::vector<SeekPoint> timeline;  // empty: constant bit rate at the first frame's
    int64_t loaded = 0;               // file offset just after the last byte read into the buffer
    bool open = false;
    bool eof = false;  // the last read reached the end of the file
    liba::Mutex mutex;
    uint8_t buffer[kBufferBytes];
    int fill = 0;   // bytes of the buffer holding file data
    int index = 0;  // next byte to examine; may pass fill after skipping a frame
};

}  // namespace audio
