// M3U playlists. Written in the extended form: "#EXTM3U", then an
// "#EXTINF:<seconds>,<title>" line and a path line per track. Read in that form
// and in the plain one every player reads: a list of path lines, with or without
// "#EXTINF" lines before them, other "#" lines as comments, blank lines skipped.
// The path, the duration and the title (the "Title" tag) are kept; an entry
// without an "#EXTINF" line is titled by its file name.
#pragma once

#include "app/playlist.h"

namespace playlist {

class ListM3U : public List {
  public:
    // An empty, not-loaded list with no format, for writing a new playlist.
    ListM3U() = default;
    // Reads the file (macros expanded): UTF-16LE after the mark FF FE, else
    // UTF-8 (a mark allowed) when valid, else Windows-1252. A file without the
    // "#EXTM3U" line is read only when named .m3u or .m3u8 and not markup.
    // Relative paths are made full against the playlist's folder; absolute ones,
    // drive paths and addresses (a "://" in them) are kept as written.
    explicit ListM3U(std::u16string_view path);

    bool is_loaded() const override { return loaded_; }
    // Writes UTF-8. A track that the file at the path already holds, unchanged,
    // keeps its lines as written there (relative or plain entries stay so, with the
    // comment lines before them; the file's line ends and UTF-8 mark stay too).
    // Any other track is written in the extended form: durations truncated to
    // whole seconds ("-1" for unknown), the title after the comma (line ends in it
    // made blanks), the path as stored, LF line ends in a new file. The old file's
    // top (its marker and the comments before the first entry, all of a file
    // without entries) stays; "#EXTM3U" heads every list that has an "#EXTINF"
    // line or no entries, so only a plain list with entries stays plain. The file
    // is replaced atomically: a failure (false) leaves the old one.
    [[nodiscard]] bool save(std::u16string_view path) override;
};

}  // namespace playlist
