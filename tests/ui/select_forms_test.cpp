// The file and folder pickers on the secondary-forms skin, run modally and driven by
// taps on their buttons: Up at the root and below it, the file-type filter, the
// selected paths given back in row order, Cancel, and the folder tree's choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/path.h"
#include "form_answers.h"
#include "ui/select_forms.h"

namespace {

namespace fs = std::filesystem;

// Goes through the path's narrow string, so a non-ASCII name reaches the form in the same UTF-8
// form the form's tree and frames work with.
std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

// The names in the file list's current row order, narrowed back for comparison, so every
// expectation below also checks the order that the list's sort mode gives.
std::vector<std::string> listed(const SelectFileForm& form) {
    std::vector<std::string> out;
    for (const FileEntry& e : form.lstFiles.get_entries())
        out.push_back(fw::narrow(e.name));
    return out;
}

class SelectFormsTest : public ui_test::FormsTest {
  protected:
    // Each test gets a folder holding Music/song.wav, three sound files and notes.txt, each one
    // byte long; notes.txt is there to be filtered out of the sound-file lists.
    void SetUp() override {
        FormsTest::SetUp();
        dir = test::make_temp_subdir("pick");
        fs::create_directory(dir / "Music");
        for (const char* name : {"a.mp3", "b.wav", "c.ogg", "notes.txt"})
            std::ofstream(dir / name).put('x');
        std::ofstream(dir / "Music" / "song.wav").put('x');
    }

    // As the folder chooser does when the user picks a folder in its drop-down tree.
    static void pick_folder(SelectFileForm& form, const fs::path& folder) {
        // The path goes into the frame before the form hears of the change, the same order the
        // chooser uses; the form then lists the folder named in the frame.
        form.cbTree.get_path_frame().set_text(u16(folder));
        form.on_selection_changed(&form.cbTree);
    }

    // Opens the type filter, moves its list to the row and closes it, as a user does.
    void choose_type(SelectFileForm& form, int32_t row) {
        // The pump after the drop-down opens is what lets the list exist; the ASSERT here returns
        // from this helper only, so a failed open still lets the calling step go on.
        form.cbTypes.drop_down();
        pump();
        ASSERT_NE(form.cbTypes.get_list(), nullptr);
        form.cbTypes.get_list()->set_selected_row(row);
        form.cbTypes.close_dropdown();
        pump();
    }

    fs::path dir;
};

TEST_F(SelectFormsTest, UpStopsAtTheRootAndOtherwiseShowsTheParentWithItsSeparator) {
    SelectFileForm form(owner.get(), settings.get());
    // Starts true, so the check after exec proves that Cancel made exec return false rather than
    // leaving the value untouched.
    bool confirmed = true;
    run_modal(form,
              {[&] {
                   EXPECT_EQ(form.cbTypes.get_frame().get_text(), u"Sound Files(*.mp3,*.wav,*.ogg,*.wma)");
                   pick_folder(form, "/");
                   ASSERT_TRUE(ui_test::tap_control(form, u"btnUp"));
               },
               [&] {
                   // Up at the root leaves the root shown: the folder stays "/" after the tap in
                   // the previous step.
                   EXPECT_EQ(form.get_shown_folder(), u"/");
                   pick_folder(form, dir / "Music");
                   EXPECT_EQ(listed(form), (std::vector<std::string>{"song.wav"}));
                   ASSERT_TRUE(ui_test::tap_control(form, u"btnUp"));
               },
               [&] {
                   // From Music, Up shows its parent with a trailing separator, so the path is
                   // compared as dir plus "/".
                   EXPECT_EQ(form.get_shown_folder(), u16(dir) + u"/");
                   // Three is a.mp3, b.wav and c.ogg: notes.txt fails the sound-file filter and
                   // the Music subfolder is not a row.
                   EXPECT_EQ(listed(form).size(), 3u) << "the sound files of the parent, no folder";
                   ASSERT_TRUE(ui_test::tap_control(form, u"btnCancel"));
               }},
              [&] { confirmed = form.exec(); });
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(form.is_visible());
}

// Both pickers open at the documents folder, the root still above it; the files by
// name, hidden ones (dot-names) left out of the list and of the tree.
TEST_F(SelectFormsTest, PickersOpenAtTheDocumentsFolderByNameWithoutHiddenEntries) {
    // The documents folder is found by expanding the macro and dropping its trailing separator, so
    // it compares equal to the form's shown folder.
    const fs::path documents = liba::to_utf8(os::remove_trailing_separator(os::expand_path_macros(u"%my_documents%")));
    fs::create_directories(documents / ".config");
    fs::create_directories(documents / "Takes");
    for (const char* name : {"b.wav", "C.mp3", "a.ogg", ".hidden.wav"})
        std::ofstream(documents / name).put('x');
    {
        SelectFileForm form(owner.get(), settings.get());
        EXPECT_EQ(form.get_shown_folder(), u16(documents));
        EXPECT_EQ(form.cbTree.get_root_path(), u"/");
        // The documents folder is the process's own: earlier tests may have left
        // recordings there, so only this test's files are looked at, in their order.
        std::vector<std::string> ours;
        for (const std::string& name : listed(form))
            if (name == "a.ogg" || name == "b.wav" || name == "C.mp3" || name == ".hidden.wav") ours.push_back(name);
        // Byte order would put "C.mp3" before "a.ogg"; this order is by name with case ignored,
        // and ".hidden.wav" is absent even though it is a sound file.
        EXPECT_EQ(ours, (std::vector<std::string>{"a.ogg", "b.wav", "C.mp3"}));
    }
    {
        SelectFolderForm form(owner.get(), settings.get());
        EXPECT_EQ(form.get_selected_folder(), u16(documents));
        EXPECT_EQ(form.frmName.get_text(), u16(documents));
        EXPECT_NE(form.treeFolders.find_node(u16(documents / "Takes")), nullptr);
        EXPECT_EQ(form.treeFolders.find_node(u16(documents / ".config")), nullptr);
        EXPECT_NE(form.treeFolders.find_node(u"/"), nullptr);
    }
    // Removed by hand because the documents folder outlives this test; any entry left here would
    // show up in later tests that list it.
    for (const char* name : {".config", "Takes", "b.wav", "C.mp3", "a.ogg", ".hidden.wav"})
        fs::remove_all(documents / name);
}

TEST_F(SelectFormsTest, TheTypeFilterActsWhenItsDropDownCloses) {
    SelectFileForm form(owner.get(), settings.get());
    run_modal(form, {[&] {
                  pick_folder(form, dir);
                  // With sort mode 1 the rows come out as a.mp3, b.wav, c.ogg, so the lists below
                  // can be compared in that order.
                  form.lstFiles.set_sort_mode(1);
                  EXPECT_EQ(listed(form), (std::vector<std::string>{"a.mp3", "b.wav", "c.ogg"}));
                  choose_type(form, 1);
                  EXPECT_EQ(form.cbTypes.get_frame().get_text(), u"Mp3 files (*.mp3)");
                  EXPECT_EQ(listed(form), (std::vector<std::string>{"a.mp3"}));

                  // Closed unchanged: the folder is listed again with the same filter.
                  std::ofstream(dir / "d.mp3").put('x');
                  std::ofstream(dir / "e.wav").put('x');
                  // Row 1 is already chosen, yet closing the drop-down again lists the folder
                  // anew: d.mp3, made after the last listing, now shows, and e.wav stays hidden.
                  choose_type(form, 1);
                  EXPECT_EQ(listed(form), (std::vector<std::string>{"a.mp3", "d.mp3"}));

                  choose_type(form, 2);
                  EXPECT_EQ(listed(form), (std::vector<std::string>{"b.wav", "e.wav"}));
              }});
}

TEST_F(SelectFormsTest, OkGivesTheSelectedPathsInRowOrder) {
    SelectFileForm form(owner.get(), settings.get());
    bool confirmed = false;
    run_modal(form,
              {[&] {
                   pick_folder(form, dir);
                   form.lstFiles.set_sort_mode(1);
                   // Row 2 is selected before row 0, yet the paths come back as a.mp3 and then
                   // c.ogg, in row order, not in the order of selection.
                   form.lstFiles.set_row_selected(2, true);
                   form.lstFiles.set_row_selected(0, true);
                   ASSERT_TRUE(ui_test::tap_control(form, u"btnOk"));
               }},
              [&] { confirmed = form.exec(); });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(form.get_selected_paths(),
              (std::vector<std::u16string>{os::combine_path(u16(dir), u"a.mp3"), os::combine_path(u16(dir), u"c.ogg")}));
}

TEST_F(SelectFormsTest, TheFolderPickerShowsThePickedFolderAndNothingWithoutASelection) {
    SelectFolderForm form(owner.get(), settings.get());
    bool confirmed = false;
    // Starts as a marker value, so the final check proves it was really taken from the form while
    // the Music row was selected.
    std::u16string chosen = u"unset";
    run_modal(form,
              {[&] {
                   skinner::ControlTreeFolderNode* node = form.treeFolders.find_node(u16(dir / "Music"));
                   ASSERT_NE(node, nullptr);
                   form.treeFolders.set_selected_row(node->get_row());
                   EXPECT_EQ(form.frmName.get_text(), u16(dir / "Music"));
                   chosen = form.get_selected_folder();
                   // Row -1 clears the selection; both the selected folder and the name frame then
                   // become empty, and the row is selected again before OK.
                   form.treeFolders.set_selected_row(-1);
                   EXPECT_EQ(form.get_selected_folder(), u"");
                   EXPECT_EQ(form.frmName.get_text(), u"");
                   form.treeFolders.set_selected_row(node->get_row());
                   ASSERT_TRUE(ui_test::tap_control(form, u"btnOk"));
               }},
              [&] { confirmed = form.exec(); });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(chosen, u16(dir / "Music"));
    EXPECT_EQ(form.get_selected_folder(), u16(dir / "Music"));

    // A second, fresh picker closed by Cancel makes exec return false.
    SelectFolderForm cancelled(owner.get(), settings.get());
    run_modal(cancelled, {[&] { ASSERT_TRUE(ui_test::tap_control(cancelled, u"btnCancel")); }},
              [&] { confirmed = cancelled.exec(); });
    EXPECT_FALSE(confirmed);
}

}  // namespace
