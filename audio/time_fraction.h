// Where a position of a file stands on a bar that shows the file: its time over the
// file's duration. The bars show the audio's time, not the reader's position units:
// what takes no time (an MP3 file's tags with their pictures) takes no room on them,
// while bookmarks and seeks keep the reader's units.
#pragma once

#include <algorithm>

#include "audio/file_reader.h"

namespace audio {

// The place of a position (in the reader's units) on the time line, in [0, 1]; 0
// when the reader gives no duration. Any thread the reader allows.
inline double time_fraction(FileReader& reader, int position) {
    const double duration = reader.get_duration();
    if (!(duration > 0)) return 0.0;
    const double f = reader.position_to_time(position) / duration;
    return f > 0 ? std::min(f, 1.0) : 0.0;  // NaN too
}

}  // namespace audio
