/*
 * Builds lists of the skins of one kind that fit a given screen size, and picks the main window's
 * skin from such a list. The SkinFinder constructor runs the whole walk: the root, then the system
 * folder alone, then each folder registered under the registry key. Each file the walk reaches is
 * tested in on_file, and only matching skins go into `skins`. select_skin runs one finder for the
 * exact screen size, runs a second for any size only when the first is empty, and maps the stored
 * path to an entry with index_of.
 */
#include "app/skin_finder.h"

#include <optional>

#include "base/file_info.h"
#include "base/path.h"
#include "base/registry.h"
#include "skinner/form.h"
#include "skinner/properties.h"
#include "skinner/skin_header_buffer.h"

namespace {

constexpr std::u16string_view kSkinMask = u"*.skin";

}  // namespace

// A found skin is named by its file title.
SkinFinder::SkinDesc::SkinDesc(std::u16string_view skin_path, std::u16string_view skin_kind)
    : name(os::get_file_title(skin_path)), path(skin_path), kind(skin_kind) {}

SkinFinder::SkinDesc::SkinDesc(std::u16string_view caption, std::u16string_view skin_path,
                               std::u16string_view skin_kind, int screen_width, int screen_height)
    : name(caption), path(skin_path), kind(skin_kind), width(screen_width), height(screen_height) {}

SkinFinder::SkinFinder(std::u16string_view root, std::u16string_view skin_kind, int screen_width,
                       int screen_height, std::u16string_view registry_key)
    : kind(skin_kind), width(screen_width), height(screen_height) {
    std::u16string start(root);
    if (os::FileInfo(start).is_folder())
        on_folder(start);
    else
        on_file(start);
    // The system folder itself only: "find.nothing" matches no sub-folder.
    find(u"%windows%", std::u16string(kSkinMask), u"find.nothing", false);
    // Each subkey's default value (the empty value name) is read as a folder; a subkey whose value
    // cannot be read is skipped.
    for (const std::u16string& sub : os::list_registry_subkeys(registry_key)) {
        std::u16string folder;
        std::u16string key(registry_key);
        key += u'\\';
        key += sub;
        if (os::read_registry_string(key, u"", folder)) on_folder(folder);
    }
}

bool SkinFinder::on_file(const std::u16string& path) {
    // The skin is kept only when it is of this finder's kind and fits this finder's size; a 0 x 0
    // size accepts every size.
    if (skinner::skin_matches(path, kind, skinner::Point{width, height})) skins.emplace_back(path, kind);
    return true;
}

bool SkinFinder::on_folder(const std::u16string& path) {
    // The finder never follows a symbolic link, so a loop of links ends the walk.
    find(path, std::u16string(kSkinMask), u"*", false);
    return true;
}

int SkinFinder::index_of(std::u16string_view path) const {
    if (skins.empty()) return -1;
    for (size_t i = 0; i < skins.size(); ++i)
        if (os::is_same_path(skins[i].path, path)) return int(i);
    // A stored path that matches no found skin falls back to the first one, so -1 means only that
    // the list is empty.
    return 0;
}

bool select_skin(skinner::Properties& store, std::u16string_view root, std::u16string_view kind,
                 std::u16string_view registry_key, std::u16string_view portrait_path,
                 std::u16string_view landscape_path) {
    skinner::Point screen = skinner::get_screen_size();
    // A square screen counts as portrait.
    std::u16string_view stored = screen.x > screen.y ? landscape_path : portrait_path;
    SkinFinder fitting(root, kind, screen.x, screen.y, registry_key);
    // No skin fits the screen: any skin of the kind will do.
    std::optional<SkinFinder> any;
    // The any-size search runs only when the exact-size search found nothing.
    if (fitting.skins.empty()) any.emplace(root, kind, 0, 0, registry_key);
    const SkinFinder& finder = any ? *any : fitting;
    int index = finder.index_of(stored);
    // Only when even the any-size search found no skin.
    if (index < 0) return false;
    const SkinFinder::SkinDesc& chosen = finder.skins[size_t(index)];
    // The store is not reloaded when it already holds the chosen skin.
    if (!os::is_same_path(store.get_skin_path(), chosen.path)) store.load_skin(chosen.path, screen);
    return true;
}
