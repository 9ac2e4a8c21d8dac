#include "app/playlist.h"

#include "app/list_asx.h"
#include "app/list_m3u.h"
#include "app/list_multi_tracker.h"
#include "app/list_offline_radio.h"
#include "base/file_info.h"

namespace playlist {

bool is_within_playlist_limit(std::u16string_view path) {
    const os::FileInfo info(path);
    return info.exists() && !info.is_folder() && info.get_size() <= kMaxPlaylistBytes;
}

bool List::save(std::u16string_view) {
    return true;
}

std::unique_ptr<List> load_list(std::u16string_view path) {
    // The order decides between formats that could both take a file: a "Log"
    // with version "multitracker" is a multitracker list, any other an
    // offline-radio log.
    std::unique_ptr<List> list = std::make_unique<ListM3U>(path);
    if (list->is_loaded()) return list;
    list = std::make_unique<ListASX>(path);
    if (list->is_loaded()) return list;
    list = std::make_unique<ListMultiTracker>(path);
    if (list->is_loaded()) return list;
    list = std::make_unique<ListOfflineRadio>(path);
    if (list->is_loaded()) return list;
    return nullptr;
}

}  // namespace playlist
