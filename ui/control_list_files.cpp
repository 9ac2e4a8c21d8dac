/*
 * Builds and shows the rows of a file browser. FileEntry gathers one path's facts once.
 * FilesFinder walks a folder and appends an entry only for folders and files whose lower-case
 * extension has an icon in the list, so the icon map is also the filter for what is shown.
 * ControlListFiles paints the icon, name, date and size columns, reorders rows by the sort mode
 * while keeping the selection on the same entries, and tracks the current row. set_folder clears,
 * lists and sorts, in that order.
 */
#include "ui/control_list_files.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

#include "app/app_helpers.h"
#include "base/file_info.h"
#include "base/log.h"
#include "base/path.h"
#include "base/text.h"
#include "platform/date_format.h"
#include "skinner/canvas.h"

namespace {

// A playlist may name a stream ("http://host/live.mp3"); it is never looked up as a
// file, so no relative path of that spelling is ever touched.
bool is_stream_address(std::u16string_view path) {
    return path.find(u"://") != std::u16string_view::npos;
}

}  // namespace

std::u16string format_entry_date(const os::DateTime& time) {
    if (time.get_year() == 0) return {};
    return platform::format_short_date(time.get_system_time());
}

FileEntry::FileEntry(std::u16string_view path, std::u16string_view icon_key_, const TrackInfo& track_)
    : icon_key(icon_key_), name(os::get_file_name(path)), track(track_) {
    // A stream address gets no file look-up, so its folder, size and date fields keep the entry's
    // defaults.
    if (!is_stream_address(path)) {
        const os::FileInfo info(path);
        // Only a link can lead to a folder that the entry itself is not: one look-up
        // a row for a plain file (a long playlist makes a row per track).
        is_folder = info.is_folder() || (info.is_symbolic_link() && os::leads_to_folder(path));
        // A folder named like a playlist is never one, and the extension is compared in lower
        // case, so "Mix.M3U" counts.
        is_playlist = !is_folder && get_lower_extension(path) == u"m3u";
        // A folder's own size on Linux is its directory table (4K), which says
        // nothing about what it holds: folders show no size, as on the handheld.
        size = is_folder ? 0 : info.get_size();
        size_text = format_size(size);
        time = info.get_time();
        // A file that is gone has no date to show, as it has no size.
        if (info.exists()) date_text = format_entry_date(time);
    }
}

// ---- the finder ----------------------------------------------------------------------

void FilesFinder::list_folder(const std::u16string& folder_) {
    // Keeps the folder, then runs the search over it; on_file and on_folder below decide what is
    // added.
    folder = folder_;
    find(folder, u"*", u"*", false);
}

void FilesFinder::add(const std::u16string& path, std::u16string_view icon_key) {
    // Hidden entries (dot-names, Linux's hidden attribute) are not the user's
    // recordings: settings and caches of other programs stay out of the list.
    if (os::is_hidden_name(os::get_file_name(path))) return;
    // The entry's name is only the file name; the full path is kept in the track, where
    // set_current_path looks for it.
    TrackInfo track;
    track.path = path;
    list->get_entries().emplace_back(path, icon_key, track);
}

bool FilesFinder::on_file(const std::u16string& path) {
    // The key is the lower-case extension, the same key that selects the row's icon, so only
    // registered kinds become rows.
    const std::u16string key = get_lower_extension(os::get_file_name(path));
    if (list->has_extension(key)) add(path, key);
    return true;
}

bool FilesFinder::on_folder(const std::u16string& path) {
    // Folders appear only when the list registered the key "Folder", which also names their icon.
    if (list->has_extension(u"Folder")) add(path, u"Folder");
    return true;
}

// ---- the list ------------------------------------------------------------------------

ControlListFiles::ControlListFiles(skinner::Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlListGeneric(parent_, name_or_kind, mode_),
      inplace_editor(&panel_container, get_string(u"EditInListKind", u""), skinner::MODE_KIND_ONLY),
      icon_width(get_scaled_int(u"IconWidth", 0)) {
    // Hidden until a row is edited in place.
    inplace_editor.set_visible(false);
}

ControlListFiles::~ControlListFiles() = default;

// Even columns carry content (0 icon, 2 name, 4 date, 6 size); every other column is a gap of the
// indent width.
int32_t ControlListFiles::get_column_width(int32_t column) {
    switch (column) {
        case 0: return icon_width;
        case 2: return name_width;
        case 4: return date_width;
        case 6: return size_width;
        default: return gap_width;
    }
}

void ControlListFiles::paint_cell(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& at,
                                  const skinner::Point& cell, bool selected, bool highlighted) {
    if (row < 0 || size_t(row) >= items.size()) return;
    const FileEntry& entry = items[size_t(row)];
    const skinner::Look& look = get_item_look(selected, highlighted);
    // The row's background is drawn in every column, gaps included.
    look.picture.draw(canvas, at, cell);
    if (column == 0) {
        auto icon = icons.find(entry.icon_key);
        if (icon == icons.end()) return;
        const skinner::Point own = icon->second.get_size();
        // Centred at the icon's own size: a 16 x 16 icon in a 32 x 20 cell sits at offset (8, 2);
        // a key without a picture entry leaves only the background.
        icon->second.draw(canvas, at + (cell - own) / 2, own);
        return;
    }
    if (column != 2 && column != 4 && column != 6) return;
    // A skin without "ItemCurrent" draws the current row in the look's font.
    const skinner::Font& font = row == current_index && current_font.get_handle() ? current_font : look.font;
    // A name cut in its middle keeps its end: "Interview 2026-12-01.wav" and
    // "…-02.wav" stay apart however narrow the column.
    if (column == 2)
        font.draw_text_middle_ellipsis(canvas, look.colour, entry.name, at, cell, skinner::HAlignment::LEFT,
                                    skinner::VAlignment::VCENTER);
    else
        font.draw_text(canvas, look.colour, column == 4 ? entry.date_text : entry.size_text, at, cell,
                       skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
}

void ControlListFiles::reload_skin() {
    current_font = get_font(u"ItemCurrent", current_font);
    icon_width = get_scaled_int(u"IconWidth", icon_width);
    date_width = get_scaled_int(u"DateWidth", date_width);
    name_width = get_scaled_int(u"NameWidth", name_width);
    size_width = get_scaled_int(u"SizeWidth", size_width);
    gap_width = get_scaled_int(u"IndentWidth", gap_width);
    // Emptied first because add_extension skips keys it already holds; re-adding each key fetches
    // its picture from the new skin and keeps the same set of shown kinds.
    const auto keys = std::exchange(icons, {});
    for (const auto& [key, picture] : keys)
        add_extension(key);
    ControlListGeneric::reload_skin();
}

void ControlListFiles::add_extension(std::u16string_view extension) {
    const std::u16string key(extension);
    // A duplicate registration keeps the existing picture.
    if (icons.count(key)) return;
    icons.emplace(key, get_picture(u"Icon" + key, skinner::Picture()));
}

void ControlListFiles::remove_extension(std::u16string_view extension) {
    icons.erase(std::u16string(extension));
}

bool ControlListFiles::has_extension(std::u16string_view extension) const {
    return icons.count(std::u16string(extension)) != 0;
}

void ControlListFiles::set_folder(std::u16string_view folder_) {
    clear_selection();
    current_index = -1;
    folder = folder_;
    // The rows are cleared here because find_files only appends.
    items.clear();
    find_files(folder);
    sort();
}

void ControlListFiles::find_files(std::u16string_view folder_) {
    FilesFinder(this).list_folder(std::u16string(folder_));
    clear_selection();
    entries_changed();
}

void ControlListFiles::entries_changed() {
    set_rect(position, size);
    invalidate();
}

void ControlListFiles::set_sort_mode(int mode) {
    // Stored even when out of range; sort then leaves the order untouched.
    sort_mode = mode;
    sort();
}

void ControlListFiles::sort() {
    if (sort_mode < 0 || sort_mode > 6) return;
    // Each entry carries its selected flag through the reorder, because the selection is kept by
    // row number.
    for (size_t i = 0; i < items.size(); ++i)
        items[i].selected = is_row_selected(int32_t(i));

    // Every comparison ends in the names, so it is a strict weak ordering for each mode.
    std::vector<std::u16string> lower(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        lower[i] = liba::to_lower(items[i].name);
    auto by_name = [&](size_t a, size_t b) {
        if (lower[a] != lower[b]) return lower[a] < lower[b];
        return items[a].name < items[b].name;
    };
    auto less = [&](size_t a, size_t b) {
        const FileEntry& x = items[a];
        const FileEntry& y = items[b];
        // Folders come before files in every mode, ahead of the mode's own key.
        if (x.is_folder != y.is_folder) return x.is_folder;
        switch (sort_mode) {
            // Modes: 1 name ascending, 4 descending; 2 and 5 time ascending and descending; 3 and
            // 6 size likewise; 0 keeps folders first and otherwise leaves the stable order as it
            // is.
            case 1: return by_name(a, b);
            case 4: return by_name(b, a);
            case 2:
            case 5:
                // The times differ here, so the equality gives x before y for earlier times in
                // mode 2 and for later times in mode 5.
                if (!(x.time == y.time)) return (x.time < y.time) == (sort_mode == 2);
                return by_name(a, b);
            case 3:
            case 6:
                if (x.size != y.size) return (x.size < y.size) == (sort_mode == 3);
                return by_name(a, b);
            default: return false;
        }
    };
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorts the indices, then moves each entry once into its new place.
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<FileEntry> sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);

    std::set<int32_t> rows;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].selected) rows.insert(int32_t(i));
    // Example: rows b.wav (selected), folder A, a.wav under mode 1 become A, a.wav, b.wav, so the
    // selection moves from row 0 to row 2 and listeners are told; an unchanged set raises nothing.
    if (rows != selected_rows) {
        selected_rows = std::move(rows);
        selection_changed();
    }
    invalidate();
}

void ControlListFiles::set_current_index(int index) {
    // No repaint when the row is already current.
    if (index == current_index) return;
    current_index = index;
    invalidate();
}

void ControlListFiles::set_current_path(std::u16string_view path) {
    int found = -1;
    for (size_t i = 0; i < items.size() && found < 0; ++i)
        if (os::is_same_path(items[i].track.path, path)) found = int(i);
    // A second pass compares normalised paths without regard to case; with no match the current
    // row becomes -1.
    if (found < 0) {
        const std::u16string wanted = liba::to_lower(os::normalize_path(path));
        for (size_t i = 0; i < items.size() && found < 0; ++i)
            if (liba::to_lower(os::normalize_path(items[i].track.path)) == wanted) found = int(i);
    }
    set_current_index(found);
}

std::vector<std::u16string> ControlListFiles::get_selected_paths() const {
    std::vector<std::u16string> paths;
    // Rows come in ascending order from the set, and each path joins the list's folder with the
    // entry's name, not the track path.
    for (int32_t row : selected_rows)
        if (row >= 0 && size_t(row) < items.size()) paths.push_back(os::combine_path(folder, items[size_t(row)].name));
    return paths;
}

FileEntry ControlListFiles::get_selected_entry() const {
    // The lowest valid selected row, copied; a default entry when there is none.
    for (int32_t row : selected_rows)
        if (row >= 0 && size_t(row) < items.size()) return items[size_t(row)];
    return FileEntry();
}

namespace {
// Lower case, so is_sound_extension matches only lower-case keys, such as those
// get_lower_extension gives.
constexpr std::u16string_view kSoundExtensions[] = {u"wav", u"mp3", u"ogg", u"wma"};
}  // namespace

void add_sound_extensions(ControlListFiles& list) {
    for (std::u16string_view extension : kSoundExtensions)
        list.add_extension(extension);
}

bool is_sound_extension(std::u16string_view extension) {
    return std::find(std::begin(kSoundExtensions), std::end(kSoundExtensions), extension) !=
           std::end(kSoundExtensions);
}

bool name_before(const FileEntry& a, const FileEntry& b) {
    const std::u16string x = liba::to_lower(a.name), y = liba::to_lower(b.name);
    // Case-insensitive order with the exact names as the tie-break, as in sort's name modes.
    return x != y ? x < y : a.name < b.name;
}

void add_playlist_extension(ControlListFiles& list) {
    // Registering m3u lists playlists as rows, which FileEntry marks with is_playlist.
    list.add_extension(u"m3u");
}
