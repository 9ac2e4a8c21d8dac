// The skinned list of the file explorer and of the file picker: one row per file or
// folder of one folder, each with an icon, the name, a date and a size, sorted by one
// of seven orders, several rows selectable (the handheld's conventions), one current
// row drawn in its own font, and an in-place editor that the owner uses to rename
// entries and to name new folders and playlists.
//
// Which files appear is decided by the registered extensions: only files whose
// lower-case extension has an icon are listed, folders only while "Folder" is
// registered. The list raises the grid's events (cell click, cell context, selection
// changed, in-place edit end) to its parent, which decides what they mean.
// Interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/track_info.h"
#include "base/date_time.h"
#include "base/finder.h"
#include "skinner/controls/control_edit_skinned.h"
#include "skinner/controls/grid_selection.h"
#include "skinner/controls/list.h"
#include "skinner/font.h"
#include "skinner/picture.h"

// One row: what the list shows of a file or folder, read once when the row is made.
struct FileEntry {
    // An empty row (no file behind it).
    FileEntry() = default;
    // A row for the full path: the name is the path's last component, the flags, the
    // size and the time come from the file system (a folder has size 0). A path that does not exist (or a
    // stream address, which is never looked up as a file) has size 0, the empty time
    // (1 January 1601) and empty size and date texts: it shows neither. The track is
    // copied as given; its path is the caller's (normally the same full path).
    FileEntry(std::u16string_view path, std::u16string_view icon_key, const TrackInfo& track);

    std::u16string icon_key;   // the lower-case extension, or "Folder"
    std::u16string name;       // the path's last component
    std::u16string date_text;  // the locale's short date; empty without a file
    std::u16string size_text;  // format_size of the size; empty for 0
    bool is_folder = false;
    bool is_playlist = false;  // a file whose lower-case extension is "m3u"
    TrackInfo track;           // the track record; its path is the full path
    int64_t size = 0;          // bytes
    os::DateTime time;         // birth time where the file system keeps it, else the last change
    bool selected = false;     // carries the selection across a sort
    int source = -1;           // a playlist row's place among the rows loaded; -1 for rows added since
};

// The locale's short date of the time, as the schedule writes it; empty for a time
// whose year is 0.
std::u16string format_entry_date(const os::DateTime& time);

class ControlListFiles;

// Appends a row to the list for each file of a folder whose extension is registered,
// then for each sub-folder while "Folder" is registered; hidden ones (dot-names) are
// left out (names holding "\" or not in UTF-8 never come: no path this program
// builds would reach them).
class FilesFinder : public os::Finder {
  public:
    explicit FilesFinder(ControlListFiles* list) : list(list) {}

    // Walks the folder (not recursive); false never ends the walk early.
    void list_folder(const std::u16string& folder);

    bool on_file(const std::u16string& path) override;
    bool on_folder(const std::u16string& path) override;

  private:
    void add(const std::u16string& path, std::u16string_view icon_key);

    ControlListFiles* list;
    std::u16string folder;
};

class ControlListFiles : public skinner::ControlListGeneric<std::vector<FileEntry>>,
                         public skinner::GridSelectionStrategyMultiRowCE {
  public:
    // The in-place editor is of the kind named by "EditInListKind" and stays hidden
    // until the owner starts an edit; the icon column's width is "IconWidth".
    ControlListFiles(skinner::Container* parent, std::u16string_view name_or_kind,
                     int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlListFiles() override;

    // ---- the grid ----
    int32_t get_column_count() override { return 7; }
    // 0 icon, 1 / 3 / 5 gaps, 2 name, 4 date, 6 size; a negative width shares what the
    // fixed ones leave.
    int32_t get_column_width(int32_t column) override;
    // The item look's picture; the icon centred in column 0; the name (with "…" in
    // its middle when too wide, keeping its end), the date or the size text in columns 2, 4 and 6, in the current
    // row's font on the current row. A row past the entries draws nothing.
    void paint_cell(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                    const skinner::Point& size, bool selected, bool highlighted) override;
    // "ItemCurrent" (the current row's font), the column widths ("IconWidth",
    // "DateWidth", "NameWidth", "SizeWidth", "IndentWidth"; each keeps its width when
    // the skin has none), every registered icon read again, then the grid's values.
    void reload_skin() override;

    // ---- extensions and icons ----
    // Registers the icon key with the picture "Icon" + key (an empty picture when the
    // skin has none); a registered key keeps its picture.
    void add_extension(std::u16string_view extension);
    void remove_extension(std::u16string_view extension);
    void clear_extensions() { icons.clear(); }
    bool has_extension(std::u16string_view extension) const;

    // ---- contents ----
    // Clears the selection and the current row, then lists the folder and sorts.
    void set_folder(std::u16string_view folder);
    // Appends the folder's rows (neither clearing nor sorting), clears the selection
    // and repaints. A folder that cannot be read adds nothing.
    void find_files(std::u16string_view folder);
    // Lays the grid out for the entries it now has and repaints it; owners call it
    // after changing the entries.
    void entries_changed();

    // A SortMode value (0..6): every order puts folders first; inside each group names
    // compare lower-cased, code unit by code unit, and break the ties of the other keys.
    void set_sort_mode(int mode);
    int get_sort_mode() const { return sort_mode; }
    // Sorts by the current mode (one outside 0..6 leaves the order); each selected
    // entry stays selected at its new row. The current index keeps its row number.
    void sort();

    // The row drawn in the current row's font; -1 for none.
    void set_current_index(int index);
    int get_current_index() const { return current_index; }
    // The row of the first entry whose track path is the path; when none is, the first
    // whose path differs only in letter case (a playlist written on a system that
    // ignores case); else -1.
    void set_current_path(std::u16string_view path);

    // The folder joined with the name of each selected row, in row order (bare names
    // when the folder is empty).
    std::vector<std::u16string> get_selected_paths() const;
    // The entry of the lowest selected row; an empty row when none is selected.
    FileEntry get_selected_entry() const;

    std::vector<FileEntry>& get_entries() { return items; }
    const std::vector<FileEntry>& get_entries() const { return items; }
    const std::u16string& get_folder() const { return folder; }
    skinner::ControlEdit& get_inplace_editor() { return inplace_editor; }
    const std::map<std::u16string, skinner::Picture>& get_icons() const { return icons; }

  protected:
    skinner::ControlEdit inplace_editor;
    std::map<std::u16string, skinner::Picture> icons;
    int32_t icon_width = 0;
    int32_t name_width = 0;
    int32_t date_width = 0;
    int32_t size_width = -1;
    int32_t gap_width = 4;
    std::u16string folder;
    skinner::Font current_font;
    int current_index = -1;
    int sort_mode = 0;
};

// Registers "wav", "mp3", "ogg" and "wma", in this order.
void add_sound_extensions(ControlListFiles& list);
// True for a lower-case extension that add_sound_extensions registers: the files
// a playlist's rows play.
bool is_sound_extension(std::u16string_view extension);
// Orders rows by name as the list's name order does: lower-cased first, then as
// written.
bool name_before(const FileEntry& a, const FileEntry& b);
// Registers "m3u".
void add_playlist_extension(ControlListFiles& list);
