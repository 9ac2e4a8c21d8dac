#include "ui/explorer_manager.h"

#include <algorithm>

#include "base/file_info.h"
#include "base/path.h"

namespace {

std::u16string bookmark_path(const std::u16string& path) {
    return path + u".bm";
}

bool is_bookmark_file(const std::u16string& path) {
    const os::FileInfo info(path);
    return info.exists() && !info.is_folder();
}

}  // namespace

FileManager::Paths ExplorerManager::add_bookmark_files(const Paths& paths) {
    Paths result;
    auto add = [&result](const std::u16string& path) {
        if (std::find(result.begin(), result.end(), path) != result.end()) return false;
        result.push_back(path);
        return true;
    };
    for (const auto& path : paths) {
        if (!add(path) || os::FileInfo(path).is_folder()) continue;
        const std::u16string companion = bookmark_path(path);
        if (is_bookmark_file(companion) && add(companion)) companions_.push_back(companion);
    }
    return result;
}

template <typename Operation>
bool ExplorerManager::with_companions(const Paths& paths, Operation operation) {
    // A rename deletes its target through here while nothing else runs; a
    // list operation never nests in another, so the state is the operation's.
    companions_.clear();
    last_file_.clear();
    last_file_done_ = false;
    const bool result = operation(add_bookmark_files(paths));
    companions_.clear();
    return result;
}

bool ExplorerManager::delete_items(const Paths& paths) {
    return with_companions(paths, [this](const Paths& all) { return FileManager::delete_items(all); });
}

bool ExplorerManager::copy_items(const Paths& paths, const std::u16string& destination) {
    return with_companions(paths,
                           [&](const Paths& all) { return FileManager::copy_items(all, destination); });
}

bool ExplorerManager::move_items(const Paths& paths, const std::u16string& destination) {
    return with_companions(paths,
                           [&](const Paths& all) { return FileManager::move_items(all, destination); });
}

bool ExplorerManager::rename_item(const std::u16string& path, const std::u16string& new_name) {
    const bool result = FileManager::rename_item(path, new_name);
    if (!last_item_done) return result;
    os::FileInfo companion(bookmark_path(path));
    if (companion.exists() && !companion.is_folder()) {
        (void)companion.set_read_only(false);
        (void)companion.rename(bookmark_path(os::combine_path(os::get_folder_part(path), new_name)));
    }
    return result;
}

bool ExplorerManager::is_left_behind(const std::u16string& path) {
    if (std::find(companions_.begin(), companions_.end(), path) == companions_.end()) return false;
    if (last_file_done_ && bookmark_path(last_file_) == path) return false;
    done_bytes += os::FileInfo(path).get_size();
    last_item_done = false;
    return true;
}

bool ExplorerManager::note_item(const std::u16string& path, bool go_on) {
    last_file_ = path;
    last_file_done_ = last_item_done;
    return go_on;
}

bool ExplorerManager::delete_file(const std::u16string& path) {
    if (is_left_behind(path)) return true;
    return note_item(path, FileManager::delete_file(path));
}

bool ExplorerManager::copy_file(const std::u16string& source, const std::u16string& target) {
    if (is_left_behind(source)) return true;
    return note_item(source, FileManager::copy_file(source, target));
}

bool ExplorerManager::move_file(const std::u16string& source, const std::u16string& target) {
    if (is_left_behind(source)) return true;
    return note_item(source, FileManager::move_file(source, target));
}
