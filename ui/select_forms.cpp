/*
 * Implements both pickers. A shared base runs a form modally and records whether btnOk closed it.
 * The file picker lists the folder its chooser shows: the chooser, the type filter and the Up
 * button each change the chooser or the filter and then relist that folder. The folder picker
 * echoes the tree's selected folder into a name frame.
 */
#include "ui/select_forms.h"

#include "app/document.h"
#include "app/settings.h"
#include "base/path.h"
#include "skinner/canvas.h"
#include "skinner/properties.h"

void ControlListFilesWithHeader::paint_header(int32_t column, skinner::Canvas& canvas, const skinner::Point& at,
                                              const skinner::Point& cell) {
    const skinner::Look& look = get_header_look();
    look.picture.draw(canvas, at, cell);
    // Any other column gets only the picture; for example, column 3 yields a null key and returns
    // before drawing text.
    const char16_t* key = column == 2   ? u"ControlListFilesHeaderName"
                          : column == 4 ? u"ControlListFilesHeaderDate"
                          : column == 6 ? u"ControlListFilesHeaderSize"
                                        : nullptr;
    if (!key) return;
    look.font.draw_text(canvas, look.colour, get_properties()->translate(key), at, cell, skinner::HAlignment::LEFT,
                        skinner::VAlignment::VCENTER);
}

// ---- both pickers ----------------------------------------------------------------------

namespace {

// Where both pickers open: the documents folder, as the folder tree spells it.
std::u16string documents_folder() {
    // Removing the trailing separator lets find_node in the folder picker match this path against
    // the tree's nodes.
    return os::remove_trailing_separator(os::expand_path_macros(u"%my_documents%"));
}

}  // namespace

SelectFormBase::SelectFormBase(skinner::Form* parent, skinner::Properties* properties, std::u16string_view name)
    : Form(parent, properties, name, nullptr) {}

bool SelectFormBase::exec() {
    // run returns once the form is closed. confirmed holds the last btnOk or btnCancel click, and
    // stays false if neither was clicked.
    run();
    return confirmed;
}

void SelectFormBase::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (!sender) return;
    // Buttons are matched by skin name, not by pointer. confirmed is set before close, so exec
    // reads it after run returns.
    if (sender->get_name() == u"btnOk" || sender->get_name() == u"btnCancel") {
        confirmed = sender->get_name() == u"btnOk";
        close();
    }
}

// ---- the file picker -------------------------------------------------------------------

void SelectFileForm::TypeCombo::paint_item(int32_t, int32_t row, skinner::Canvas& canvas, const skinner::Point& at,
                                           const skinner::Point& cell, bool selected, bool highlighted) {
    // Without list there is no item look. A row outside items, such as -1 or items.size(), would
    // index past the vector.
    if (!list || row < 0 || row >= int32_t(items.size())) return;
    const skinner::Look& look = list->get_item_look(selected, highlighted);
    look.picture.draw(canvas, at, cell);
    look.font.draw_text(canvas, look.colour, items[size_t(row)].name, at, cell, skinner::HAlignment::CENTER,
                        skinner::VAlignment::VCENTER);
}

void SelectFileForm::TypeCombo::on_selection_changed(skinner::Control*) {
    // selected_index can be -1 when nothing is selected. The frame is then cleared rather than
    // indexing items.
    const bool shown = selected_index >= 0 && selected_index < int32_t(items.size());
    frame.set_text(shown ? items[size_t(selected_index)].name : std::u16string());
}

SelectFileForm::SelectFileForm(skinner::Form* parent, skinner::Properties* properties)
    : SelectFormBase(parent, properties, u"SelectFiles"),
      cbTree(this, u"cbTree"),
      cbTypes(this, u"cbTypes"),
      lstFiles(this, u"lstFiles") {
    // The tree keeps the device root (btnUp and the drop-down still reach it), but
    // the user's sound files are in the documents folder: the picker opens there.
    cbTree.set_path(u"/");
    cbTree.get_path_frame().set_text(documents_folder());
    cbTypes.items = make_sound_file_types();
    // By the constructor's header this first type admits all sound types, matching the unfiltered
    // extensions that add_sound_extensions gives the list.
    cbTypes.set_selection(0);
    add_sound_extensions(lstFiles);
    lstFiles.set_sort_mode(int(SortMode::NAME));
    // Listing comes last, so the first listing already uses the extensions and the name sort.
    lstFiles.set_folder(get_shown_folder());
}

SelectFileForm::~SelectFileForm() = default;

std::vector<std::u16string> SelectFileForm::get_selected_paths() const {
    return lstFiles.get_selected_paths();
}

void SelectFileForm::on_click(skinner::Control* sender, const skinner::ClickEvent& event) {
    // A null sender and every button but btnUp go to the base, which ignores null senders.
    if (!sender || sender->get_name() != u"btnUp") {
        SelectFormBase::on_click(sender, event);
        return;
    }
    const std::u16string parent = os::get_parent_folder(get_shown_folder());
    // An empty parent means there is nothing above the shown folder, as at the root. Up then
    // leaves the frame and the list unchanged.
    if (parent.empty()) return;
    // The frame is set before listing, so get_shown_folder and the list name the same folder.
    cbTree.get_path_frame().set_text(parent);
    lstFiles.set_folder(parent);
}

void SelectFileForm::on_selection_changed(skinner::Control* sender) {
    // cbTypes changes are not handled here: the filter applies only when its drop-down closes.
    if (sender == &cbTree) lstFiles.set_folder(get_shown_folder());
}

void SelectFileForm::on_dropdown_closed(skinner::Control* sender) {
    if (sender != &cbTypes) return;
    const int32_t index = cbTypes.get_selected_index();
    // Closing with no type selected (index -1) keeps the current filter and listing.
    if (index < 0 || index >= int32_t(cbTypes.items.size())) return;
    // The extensions are replaced, not appended, so switching types drops the previous type's
    // extensions.
    lstFiles.clear_extensions();
    for (const std::u16string& extension : cbTypes.items[size_t(index)].extensions)
        lstFiles.add_extension(extension);
    // Relisting the same folder applies the new filter at once.
    lstFiles.set_folder(get_shown_folder());
}

// ---- the folder picker -----------------------------------------------------------------

SelectFolderForm::SelectFolderForm(skinner::Form* parent, skinner::Properties* properties)
    : SelectFormBase(parent, properties, u"SelectFolder"), frmName(this, u"frmName"), treeFolders(this, u"treeFolders") {
    // Rooted at the device root, opened on the documents folder, which is selected.
    // The documents and record folders stay in reach when they lie under a hidden
    // folder.
    treeFolders.keep_reachable(documents_folder());
    // Without a Document, only the documents folder is kept reachable.
    if (Document* doc = Document::instance()) treeFolders.keep_reachable(doc->get_settings().record_folder);
    treeFolders.set_root_folder(u"/");
    // When the tree has no documents folder, find_node gives null. No row is then selected, and
    // frmName falls back to "/".
    if (skinner::ControlTreeFolderNode* node = treeFolders.find_node(documents_folder())) {
        treeFolders.set_selected_row(node->get_row());
        treeFolders.request_row_visible(node->get_row());
    }
    const std::u16string shown = get_selected_folder();
    // This "/" fallback holds only here. Later, on_selection_changed writes the result as it is,
    // even when it is empty.
    frmName.set_text(shown.empty() ? u"/" : shown);
}

SelectFolderForm::~SelectFolderForm() = default;

std::u16string SelectFolderForm::get_selected_folder() {
    // A negative row means no selection, so there is no node to ask.
    if (treeFolders.get_selected_row() < 0) return {};
    const skinner::ControlTreeFolderNode* node = treeFolders.get_selected_node();
    return node ? node->get_path() : std::u16string();
}

void SelectFolderForm::on_selection_changed(skinner::Control* sender) {
    if (sender == &treeFolders) frmName.set_text(get_selected_folder());
}
