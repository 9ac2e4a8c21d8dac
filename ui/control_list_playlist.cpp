#include "ui/control_list_playlist.h"

#include "app/app_helpers.h"

ControlListPlaylist::ControlListPlaylist(skinner::Container* parent_, std::u16string_view name_or_kind,
                                         int32_t mode_)
    : ControlListFiles(parent_, name_or_kind, mode_) {}

ControlListPlaylist::~ControlListPlaylist() = default;

bool ControlListPlaylist::load_playlist(std::u16string_view path) {
    std::unique_ptr<playlist::List> loaded = playlist::load_list(path);
    if (!loaded) return false;
    playlist = std::move(loaded);
    items.clear();
    hidden_before.clear();
    hidden_after.clear();
    // The tracks move into the rows and the hidden lists, which save_order writes
    // back into the playlist: one copy of a long list is held, not two.
    std::vector<TrackInfo> tracks = std::move(playlist->items());
    playlist->items().clear();
    items.reserve(tracks.size());
    hidden_after.reserve(tracks.size());
    for (TrackInfo& track : tracks) {
        const std::u16string key = get_lower_extension(track.path);
        if (has_extension(key)) {
            items.emplace_back(track.path, key, TrackInfo());
            items.back().track = std::move(track);
            items.back().source = int(hidden_after.size());
            hidden_after.emplace_back();
        } else {
            (hidden_after.empty() ? hidden_before : hidden_after.back()).push_back(std::move(track));
        }
    }
    items.shrink_to_fit();
    clear_selection();
    playlist_path = path;
    current_index = -1;
    changed = false;
    entries_changed();
    return true;
}

bool ControlListPlaylist::save_order() {
    if (!playlist) return false;
    if (!changed) return true;
    // The entries that have no row travel with the row they followed in the
    // file; those of a removed row go to the nearest earlier row still there.
    std::vector<bool> present(hidden_after.size(), false);
    for (const FileEntry& row : items)
        if (row.source >= 0 && size_t(row.source) < present.size()) present[size_t(row.source)] = true;
    std::vector<std::vector<TrackInfo>> after = hidden_after;
    std::vector<TrackInfo> before = hidden_before;
    int keeper = -1;
    for (size_t s = 0; s < after.size(); ++s) {
        if (present[s]) {
            keeper = int(s);
            continue;
        }
        std::vector<TrackInfo>& into = keeper < 0 ? before : after[size_t(keeper)];
        into.insert(into.end(), after[s].begin(), after[s].end());
        after[s].clear();
    }
    std::vector<TrackInfo> tracks = before;
    std::vector<std::vector<TrackInfo>> saved_after;
    for (const FileEntry& row : items) {
        tracks.push_back(row.track);
        saved_after.emplace_back();
        if (row.source < 0 || size_t(row.source) >= after.size()) continue;
        tracks.insert(tracks.end(), after[size_t(row.source)].begin(), after[size_t(row.source)].end());
        saved_after.back() = std::move(after[size_t(row.source)]);
    }
    playlist->items() = std::move(tracks);
    if (!playlist->save(playlist_path)) return false;
    // The file now holds the rows in this order: they are its rows from here on.
    hidden_before = std::move(before);
    hidden_after = std::move(saved_after);
    for (size_t i = 0; i < items.size(); ++i)
        items[i].source = int(i);
    changed = false;
    return true;
}
