#include "app/playlist.h"

#include "app/list_m3u.h"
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
    std::unique_ptr<List> list = std::make_unique<ListM3U>(path);
    if (list->is_loaded()) return list;
    return nullptr;
}

}  // namespace playlist
