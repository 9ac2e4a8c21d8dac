/*
 * Builds the file explorer's two tap-and-hold menus as menu trees from an ExplorerMenuState. Each
 * function lists one table of rows, and entry_of turns every row into a child entry whose text
 * comes from text_of. The file list menu then finds its Beam child through menu_child and adds two
 * sub-entries to it.
 */
#include "ui/explorer_menus.h"

#include "app/app_helpers.h"
#include "base/fatal_error.h"
#include "skinner/properties.h"

namespace {

// One row of a menu table; `command` serves both as the entry's name and as its text key.
struct Item {
    std::u16string_view command;
    bool separator_after;
    bool enabled;
};

std::u16string text_of(const skinner::Properties* texts, std::u16string_view key) {
    // With no Properties, the key itself is shown as the text.
    return texts ? texts->translate(key) : std::u16string(key);
}

skinner::MenuEntry entry_of(const Item& item, const skinner::Properties* texts) {
    skinner::MenuEntry entry(item.command, text_of(texts, item.command));
    entry.enabled = item.enabled;
    entry.separator_after = item.separator_after;
    return entry;
}

bool one_with_extension(const ExplorerMenuState& state, std::u16string_view extension) {
    // True only for exactly one selected row, so selecting two mp3 files leaves Id3Tags disabled.
    return state.selected_count == 1 && get_lower_extension(state.selected_name) == extension;
}

}  // namespace

skinner::MenuEntry make_file_list_menu(const ExplorerMenuState& state, const skinner::Properties* texts) {
    const bool any = state.selected_count > 0;
    const bool one = state.selected_count == 1;
    const bool one_file = one && !state.selected_is_folder;
    // Paste is disabled while the clipboard was filled in the folder shown now; the playlist menu
    // checks only for an empty clipboard.
    const Item items[] = {
        {u"Cut", false, any},
        {u"Copy", false, any},
        {u"Paste", false, !state.clipboard_empty && !state.clipboard_from_here},
        {u"Delete", false, any},
        {u"Rename", true, one},
        {u"NewFolder", false, state.show_folders},
        {u"NewPlaylist", true, true},
        {u"Beam", false, one_file},
        {u"Bookmarks", false, one_file},
        {u"Id3Tags", false, one_with_extension(state, u"mp3")},
        {u"WavToMp3", true, one_with_extension(state, u"wav")},
        {u"Route", true, one_file},
        {u"Properties", true, one_file},
        {u"Refresh", true, true},
    };
    skinner::MenuEntry root;
    for (const Item& item : items)
        root.children.add(entry_of(item, texts));
    // The sub-menu is enabled or disabled as a whole; its own entries always are.
    skinner::MenuEntry& beam = menu_child(root, u"Beam");
    // This must follow the loop, since menu_child finds Beam only among root's existing children
    // and a missing id ends the program.
    beam.children.add(entry_of({u"Infrared", false, true}, texts));
    beam.children.add(entry_of({u"Mail", false, true}, texts));
    return root;
}

skinner::MenuEntry make_playlist_menu(const ExplorerMenuState& state, const skinner::Properties* texts) {
    const bool one = state.selected_count == 1;
    const Item items[] = {
        {u"Paste", false, !state.clipboard_empty},
        {u"AddFile", false, true},
        {u"AddFolder", false, true},
        {u"Delete", true, state.selected_count > 0},
        {u"SelectAll", true, true},
        {u"Bookmarks", false, one},
        {u"Id3Tags", false, one_with_extension(state, u"mp3")},
        {u"Properties", true, one && !state.selected_is_folder},
    };
    skinner::MenuEntry root;
    for (const Item& item : items)
        root.children.add(entry_of(item, texts));
    return root;
}

skinner::MenuEntry& menu_child(skinner::MenuEntry& root, std::u16string_view id) {
    // Linear scan; with duplicate names the earliest child is returned.
    for (int32_t i = 0; i < root.children.count(); ++i)
        if (root.children[i].name == id) return root.children[i];
    liba::fatal_error(u"VBCollection::operator[]", u"id is not found");
}
