// The pickers with which the explorer lets the user choose what to add to a playlist:
// SelectFileForm shows one folder's sound files with a folder chooser, a file-type
// filter and an Up button and gives the paths selected in its list; SelectFolderForm
// shows the device's folder tree and gives the folder selected in it. Both reach
// everything from the device root "/" but open at the documents folder, list no
// hidden entries (dot-names) but the folders on the way to the documents folder
// (and, in the folder picker, to the record folder), run modally once and tell
// whether the user confirmed.
// Typical use: construct on the stack, exec, and when it returns true read the result.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_helpers.h"
#include "skinner/controls/combo_box.h"
#include "skinner/controls/folder_tree.h"
#include "skinner/controls/path_frame.h"
#include "skinner/form.h"
#include "ui/control_list_files.h"

// The file list with a header row (the grid's row height): "Name", "Date" and "Size"
// over their columns, translated from "ControlListFilesHeaderName", "…Date" and
// "…Size".
class ControlListFilesWithHeader : public ControlListFiles {
  public:
    using ControlListFiles::ControlListFiles;

    int32_t get_header_height() override { return get_item_height(); }
    // The header look's picture over the cell; columns 2, 4 and 6 add their text in
    // the look's font and colour, left-aligned and vertically centred.
    void paint_header(int32_t column, skinner::Canvas& canvas, const skinner::Point& position,
                      const skinner::Point& size) override;
};

// What both pickers share: the confirmed flag, btnOk and btnCancel.
class SelectFormBase : public skinner::Form {
  public:
    SelectFormBase(skinner::Form* parent, skinner::Properties* properties, std::u16string_view name);

    // Runs the form modally; true when it was closed with btnOk.
    bool exec();

    // btnOk confirms and closes, btnCancel closes; other clicks are ignored.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;

  protected:
    bool confirmed = false;
};

class SelectFileForm : public SelectFormBase {
  public:
    // The file-type filter: a read-only combo box over the picker's file types.
    class TypeCombo : public skinner::ControlComboBoxGenericReadonly<std::vector<FileType>> {
      public:
        using ControlComboBoxGenericReadonly::ControlComboBoxGenericReadonly;

        // The item look's picture, then the type's name centred both ways.
        void paint_item(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                        const skinner::Point& size, bool selected, bool highlighted) override;
        // Shows the selected type's name (nothing for an index outside the types). The
        // form is not told: it acts when the drop-down closes.
        void on_selection_changed(skinner::Control* sender) override;
    };

    // The skin form "SelectFiles" showing the sound files of the documents folder by
    // name, all types admitted; cbTree's drop-down is rooted at "/".
    SelectFileForm(skinner::Form* parent, skinner::Properties* properties);
    ~SelectFileForm() override;

    // The shown folder joined with each selected name, in row order.
    std::vector<std::u16string> get_selected_paths() const;
    // The folder the list shows (the folder chooser's text).
    const std::u16string& get_shown_folder() const { return cbTree.get_path(); }

    // btnUp shows the parent folder (nothing at the root); btnOk and btnCancel close.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    // A folder picked in cbTree is listed.
    void on_selection_changed(skinner::Control* sender) override;
    // cbTypes closing with a type selected lists the shown folder with that type's
    // extensions only.
    void on_dropdown_closed(skinner::Control* sender) override;

    skinner::ControlComboBoxFolderTree cbTree;
    TypeCombo cbTypes;
    ControlListFilesWithHeader lstFiles;
};

class SelectFolderForm : public SelectFormBase {
  public:
    // The skin form "SelectFolder": the tree rooted at "/", opened down to the
    // documents folder, which is selected and shown in frmName ("/" when the tree
    // has no such folder, and nothing is selected).
    SelectFolderForm(skinner::Form* parent, skinner::Properties* properties);
    ~SelectFolderForm() override;

    // The path of the folder at the selected row; empty when no row is selected,
    // which callers take as a cancel.
    std::u16string get_selected_folder();

    // A folder selected in the tree is shown in frmName.
    void on_selection_changed(skinner::Control* sender) override;

    skinner::ControlPathFrame frmName;
    skinner::ControlTreeFolderSelectionStrategySingleRow treeFolders;
};
