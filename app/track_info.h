// TrackInfo: the one record of a piece of audio to be played: an entry of a
// playlist, a row of the file list and an entry of the document's play queue.
// A plain value, copied into and out of vectors and never shared; it owns its
// strings and its tag map. Times are seconds.
#pragma once

#include <map>
#include <string>
#include <string_view>

// Named texts of an entry. Keys compare case-sensitively in plain code-unit
// order: "Title" and "title" are different keys.
using TrackTags = std::map<std::u16string, std::u16string, std::less<>>;

struct TrackInfo {
    std::u16string path;
    double duration = -1.0;  // -1.0: length not given
    // Start relative to the previous entry of a timed log; negative when the
    // entries overlap. Only the timed playlist formats carry it.
    double start_offset = 0.0;
    int track_number = -1;  // -1: none
    // Where the audible part begins and ends (seconds from the start of the
    // file), with the fades there. Carried between the timed formats only;
    // playback does not use them.
    double clip_begin = 0.0;
    double fade_in = 0.0;
    double clip_end = 0.0;
    double fade_out = 0.0;
    TrackTags tags;
};

// The value stored under `key` (exact, case-sensitive match), or `fallback`
// when the key is absent. Any thread.
std::u16string get_track_tag(const TrackTags& tags, std::u16string_view key, std::u16string_view fallback);
