// Extended M3U playlists: "#EXTM3U", then an "#EXTINF:<seconds>,<title>" line
// and a path line per track. Only the path and the duration are kept; the
// title is ignored on reading and not written.
#pragma once

#include "app/playlist.h"

namespace playlist {

class ListM3U : public List {
  public:
    // An empty, not-loaded list with no format, for writing a new playlist.
    ListM3U() = default;
    // Reads the file (macros expanded): UTF-16LE after the mark FF FE, else
    // UTF-8 when valid, else Windows-1252. Any departure from the grammar (a
    // UTF-8 mark included) leaves the list not loaded; paths are kept as written.
    explicit ListM3U(std::u16string_view path);

    bool is_loaded() const override { return loaded_; }
    // Writes UTF-8 without a mark, LF line ends, durations truncated to whole
    // seconds ("-1" for unknown). False when the file cannot be created or a
    // write falls short.
    [[nodiscard]] bool save(std::u16string_view path) override;

  private:
    bool read(std::u16string_view path);
};

}  // namespace playlist
