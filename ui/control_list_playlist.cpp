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
    for (const TrackInfo& track : playlist->items()) {
        const std::u16string key = get_lower_extension(track.path);
        if (has_extension(key)) items.emplace_back(track.path, key, track);
    }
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
    std::vector<TrackInfo>& tracks = playlist->items();
    tracks.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        tracks[i] = items[i].track;
    if (!playlist->save(playlist_path)) return false;
    changed = false;
    return true;
}
