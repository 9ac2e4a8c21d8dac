// FileReader: what every reader of a playable file offers besides its data
// source side: format queries, a position in the reader's own unit (bytes of
// PCM data, codec blocks, bytes of an MP3 file, sample frames of Vorbis),
// conversions between positions and seconds, seeking, and pumping a stretch of
// undecoded data to the connected consumer. Every concrete reader derives from
// Provider<T> first and FileReader second. All calls may come from any thread:
// readers lock their own state.
#pragma once

#include <cmath>

#include "base/int_range.h"

namespace audio {

// The position nearest a time, given in position units (seconds times units per
// second), for time_to_position. Rounded, not truncated: a time that
// position_to_time gave, or a sum of such times, comes out a hair short of a whole
// position as often as not (34368 frames at 22050 Hz and 1 s more are
// 56417.99999999999 frames), and a seek to it must land where it was asked. Holds
// at the ends of the int range; NaN gives 0.
inline int nearest_position(double units) {
    return liba::truncate_to_int(std::round(units));
}

class FileReader {
  public:
    virtual ~FileReader() = default;

    // The file was opened and its header (or first frame) accepted.
    virtual bool is_open() = 0;
    // No more data: true when not open, else when the position reached the length.
    virtual bool at_end() = 0;
    virtual int get_channels() = 0;
    // Bits per sample of the PCM the chain delivers (16 for decoded formats).
    virtual int get_bits() = 0;
    virtual int get_rate() = 0;
    // Bits per second of the stored data.
    virtual int get_bitrate() = 0;
    virtual int time_to_position(double seconds) = 0;
    virtual double position_to_time(int position) = 0;
    // Seconds of the whole file, of the current position; seek_time seeks to
    // the position of a time. The same for every reader.
    virtual double get_duration() { return position_to_time(get_length()); }
    virtual double get_time() { return position_to_time(get_position()); }
    virtual void seek_time(double seconds) { seek(time_to_position(seconds)); }
    // Length of the data and current position, in position units.
    virtual int get_length() = 0;
    virtual int get_position() = 0;
    // Moves to a position; each reader aligns and limits it.
    virtual void seek(int position) = 0;
    // Pushes the next stretch of the given duration (or of amount position
    // units) to the connected consumer, in pieces, without decoding. True when
    // all of it was pushed; false when the data ended first or the reader is not open.
    virtual bool pump_time(double seconds) = 0;
    virtual bool pump(int amount) = 0;
};

}  // namespace audio
