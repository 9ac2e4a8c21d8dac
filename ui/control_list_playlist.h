// The file list turned into a playlist editor: instead of a folder it shows the tracks
// of one playlist file, one row per track in playlist order (tracks whose extension
// has no icon get no row), with the same icons, columns, selection and in-place
// editor. The explorer loads a playlist into it, reorders or removes rows, marks the
// list changed, and asks it to write the rows back into the playlist file.
// Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/playlist.h"
#include "ui/control_list_files.h"

class ControlListPlaylist : public ControlListFiles {
  public:
    ControlListPlaylist(skinner::Container* parent, std::u16string_view name_or_kind,
                        int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlListPlaylist() override;

    // Reads the playlist (its format chosen by content) and makes its rows, unsorted;
    // the selection is cleared, the current row is -1 and the list counts as unchanged.
    // False when no format accepts the file: the rows and the held playlist stay.
    // The list's folder is not touched.
    bool load_playlist(std::u16string_view path);

    // Writes the rows, in their present order, into the held playlist and saves it to
    // the playlist's path in its own format, with every entry that has no row kept
    // after the row it followed (or before the first row). Only a changed list is written: an
    // unchanged one gives true and leaves the file as it is, so looking at a playlist
    // never drops what the rows do not show. False without a playlist or when the
    // file cannot be written (the rows stay; the list stays changed).
    [[nodiscard]] bool save_order();

    // The owner's appends, removals and reorders of the rows call this.
    void mark_changed() { changed = true; }
    bool is_changed() const { return changed; }

    playlist::List* get_playlist() const { return playlist.get(); }
    const std::u16string& get_playlist_path() const { return playlist_path; }

  protected:
    std::unique_ptr<playlist::List> playlist;
    std::u16string playlist_path;
    bool changed = false;
    // The playlist's entries that get no row (extensions without an icon, stream
    // addresses): those before the first row, and those after each row loaded
    // (indexed by FileEntry::source). Saving writes them back in their places.
    std::vector<TrackInfo> hidden_before;
    std::vector<std::vector<TrackInfo>> hidden_after;
};
