// Playlists: an ordered list of track records read from or written to a file in
// one of the playlist formats (extended M3U, ASX, and the "multitracker" and
// offline-radio XML logs). Each format is a class derived from playlist::List
// with a reading constructor and its own save; playlist::load_list picks the
// format by the file's content, never by its extension. A list belongs to
// whoever made or received it and is used by one thread at a time.
//
// Playlists come from outside: a reader takes no file larger than
// kMaxPlaylistBytes, and any content it does not understand leaves the list not
// loaded; it never fails otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/track_info.h"
#include "base/date_time.h"

namespace playlist {

// The largest playlist file a reader takes (16 MiB): far beyond any real list,
// small enough that a wrong file never fills the memory.
constexpr int64_t kMaxPlaylistBytes = int64_t{16} << 20;

// True when the file at the path (macros expanded) exists and is no larger than
// kMaxPlaylistBytes.
bool is_within_playlist_limit(std::u16string_view path);

// The list's header; only the multitracker format reads and writes it.
struct Header {
    os::DateTime StartTime = os::DateTime::now();  // start of the log the list came from
    std::u16string Name = u"new playlist";
    std::u16string HeaderID = u"-1";  // the list's id in the system that made it
};

class List {
  public:
    List() = default;
    explicit List(std::u16string_view format) : format_(format) {}
    virtual ~List() = default;

    // Whether the reading constructor accepted the file; always true for the base.
    virtual bool is_loaded() const { return true; }
    // The tracks in play order; owners read and edit them in place.
    virtual std::vector<TrackInfo>& items() { return items_; }
    // Writes the whole list to the path in the list's own format, replacing the
    // file. False when nothing or not all of it could be written. The base
    // writes nothing and returns true.
    [[nodiscard]] virtual bool save(std::u16string_view path);

    const std::vector<TrackInfo>& items() const { return items_; }
    // "m3u", "asx", "mtr" or "log" for a list read by a format; empty for the
    // base and for a new M3U list.
    const std::u16string& format() const { return format_; }

    Header header;

  protected:
    std::vector<TrackInfo> items_;
    std::u16string format_;
    bool loaded_ = false;
};

// The list of the first format that accepts the file, trying M3U, ASX,
// multitracker and offline radio in this order; null when none does.
std::unique_ptr<List> load_list(std::u16string_view path);

}  // namespace playlist
