// The explorer's commands and tap-and-hold menus, run in the panel over a real
// Document: the menus as the panel fills them, the clipboard, the one general
// notification, mail, bookmarks, playlist editing, conversion to MP3 (judged by
// ffprobe), route playback (judged in the file audio back end's output), the
// refusals around the file that plays, and what a command acts on when a recording
// selects its file while the command's question, form, edit or menu is open.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/document_fixture.h"
#include "app/list_m3u.h"
#include "audio/bookmark_list.h"
#include "base/file.h"
#include "base/file_info.h"
#include "explorer_fixture.h"
#include "form_answers.h"
#include "platform/window.h"
#include "scripted_manager.h"
#include "ui/bookmarks_form.h"
#include "ui/convert_form.h"
#include "ui/select_forms.h"

namespace {

using namespace ui_test;
using platform::MenuAnswer;

// Every update the Document sends while it lives.
class Notes : public Document::View {
  public:
    void on_document_changed(const ViewUpdate& update) override { seen.push_back(update); }
    // The updates that refresh everything (the Document adds what it still had
    // pending to the flags).
    size_t general() const {
        return size_t(std::count_if(seen.begin(), seen.end(), [](const ViewUpdate& u) { return u.all; }));
    }
    std::vector<ViewUpdate> seen;
};

class ExplorerCommandsTest : public ExplorerFixture {
  protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        open();
        // As the program does at its start.
        ASSERT_TRUE(settings_skin()->load_language(u(app_dir / "English.ln1")));
    }
    void TearDown() override {
        os::inject_free_space(-1);
        os::clear_short_writes();
        ExplorerFixture::TearDown();
    }

    static void wav(const fs::path& path, size_t bytes = 800) {
        test::write_pcm_wav(path, 1, 8, 8000, std::vector<uint8_t>(bytes, 0x80));
    }
    static std::string m3u(const std::vector<fs::path>& entries) {
        std::string text = "#EXTM3U\n";
        for (const fs::path& e : entries) text += "#EXTINF:-1,\n" + e.string() + "\n";
        return text;
    }
    // The paths an M3U reader finds in the file, by file name.
    static std::vector<std::string> m3u_names(const fs::path& file) {
        playlist::ListM3U list(u(file));
        EXPECT_TRUE(list.is_loaded());
        std::vector<std::string> out;
        for (const TrackInfo& t : list.items()) out.push_back(name_of(t.path));
        return out;
    }
    void show_files(bool show_folders = false) {
        build([&](AppSettings& s) {
            s.explorer_folder = u(music);
            s.show_folders = show_folders;
        });
    }
    void select(ControlListFiles& list, const std::vector<std::string>& rows) {
        list.clear_selection();
        for (const std::string& name : rows) list.set_row_selected(row_of(list, name), true);
    }
    bool run(const char16_t* command) {
        const bool known = panel->execute_command(command);
        pump();
        return known;
    }
    // Runs a command whose forms the buttons answer in turn; what they showed.
    // `clock_moves`: time passes meanwhile (file operations between the forms).
    std::vector<FormAnswers::Shown> run_answered(const char16_t* command, std::vector<std::u16string> buttons,
                                                 bool clock_moves = false) {
        FormAnswers answers(std::move(buttons));
        std::optional<ClockMoves> moves;
        if (clock_moves) moves.emplace();
        EXPECT_TRUE(run(command));
        return answers.shown;
    }
    // Deletes the selection as the user would; the forms shown. A refused delete
    // shows its error alone: no question whether to delete comes before it.
    std::vector<FormAnswers::Shown> delete_refused() {
        return run_answered(u"Delete", {u"btnClose"}, true);
    }
    // Runs "Cut" or "Copy" on the selection and pastes into the folder; the forms shown.
    std::vector<FormAnswers::Shown> paste_into(const char16_t* command, const fs::path& folder) {
        EXPECT_TRUE(run(command));
        panel->show_folder(u(folder), false);
        return run_answered(u"Paste", {u"btnClose"}, true);
    }
    // Runs a command while the steps act, one per timer tick, in the form it opens.
    void run_with(const char16_t* command, std::vector<std::function<void()>> steps) {
        fw::TestForm unused(nullptr, main.get(), u"", &journal);  // its closing step comes after the command
        run_modal(unused, std::move(steps), [&] { run(command); });
    }
    // Opens a list's menu with a hold on row 0 as the user would get it, answered by
    // `answer`; the menu as shown: "label" per item, "-" for a grayed one, a
    // sub-menu's items after it indented.
    std::vector<std::string> open_menu(ControlListFiles& list, const MenuAnswer& answer) {
        platform::clear_modal_history();
        platform::script_menu_answers({answer});
        panel->on_cell_context(&list, skinner::GridCellEvent{2, 0, {}, {30, 60}, false});
        pump();
        const auto shown = platform::modal_history();
        EXPECT_EQ(shown.size(), 1u);
        std::vector<std::string> out;
        if (shown.empty()) return out;
        EXPECT_EQ(shown[0].kind, platform::ModalKind::PopupMenu);
        for (const platform::ShownMenuItem& e : shown[0].entries) {
            if (e.flags & platform::MF_SEPARATOR) continue;
            out.push_back(std::string(size_t(e.level) * 2, ' ') + (e.flags & platform::MF_GRAYED ? "-" : "") +
                          fw::narrow(e.label));
        }
        return out;
    }
};

TEST_F(ExplorerCommandsTest, MenusAreFilledFromTheSelectionClipboardAndSettingsAndRunTheChoice) {
    wav(music / "A.WAV");
    wav(music / "b.wav");
    test::write_file(music / "x.MP3", "no audio");
    test::write_file(music / "list.m3u", m3u({music / "b.wav", music / "x.MP3"}));
    show_files(true);
    ControlListFiles& files = panel->get_file_list();
    select(files, {"A.WAV"});
    EXPECT_EQ(open_menu(files, MenuAnswer::path({u"Copy"})),
              (std::vector<std::string>{"Cut", "Copy", "-Paste", "Delete", "Rename", "New Folder", "New Playlist",
                                        "Send", "  Infrared", "  E-mail", "Bookmarks...", "-ID3 Tag...",
                                        "Convert to MP3", "Play Route", "Properties...", "Refresh"}))
        << "texts by key from the main skin";
    EXPECT_EQ(panel->clipboard_paths, std::vector<std::u16string>{u(music / "A.WAV")}) << "the choice ran";
    EXPECT_EQ(panel->clipboard_folder, u(music));

    // Copied here: no paste here. An mp3 offers its tags but no conversion.
    select(files, {"x.MP3"});
    const std::vector<std::string> mp3 = open_menu(files, MenuAnswer::dismiss());
    for (const char* item : {"-Paste", "ID3 Tag...", "-Convert to MP3"})
        EXPECT_NE(std::find(mp3.begin(), mp3.end(), item), mp3.end()) << item;

    panel->show_folder(u(music / "list.m3u"), true);
    ControlListFiles& rows = panel->get_playlist_list();
    select(rows, {"x.MP3"});
    EXPECT_EQ(open_menu(rows, MenuAnswer::path({u"Select All"})),
              (std::vector<std::string>{"Paste", "Add Files...", "Add Folder...", "Delete", "Select All",
                                        "Bookmarks...", "ID3 Tag...", "Properties..."}));
    EXPECT_EQ(rows.get_selected_rows(), (std::set<int32_t>{0, 1}));

    // Another control's hold opens nothing.
    platform::clear_modal_history();
    panel->on_cell_context(&panel->get_folder_combo(), skinner::GridCellEvent{});
    EXPECT_TRUE(platform::modal_history().empty());
}

TEST_F(ExplorerCommandsTest, TheClipboardPastesElsewhereAndIntoPlaylistsAgainAndAgain) {
    const fs::path other = dir / "other";
    fs::create_directories(other);
    wav(music / "a.wav");
    test::write_file(music / "a.wav.bm", "marks");
    test::write_file(other / "list.m3u", m3u({}));
    show_files();
    ControlListFiles& files = panel->get_file_list();
    select(files, {"a.wav"});
    ASSERT_TRUE(run(u"Copy"));
    panel->layout_buttons();
    EXPECT_FALSE(panel->get_soft_key(u"Paste")->is_enabled()) << "nothing to paste where it came from";

    panel->show_folder(u(other), false);
    panel->layout_buttons();
    EXPECT_TRUE(panel->get_soft_key(u"Paste")->is_enabled());
    ASSERT_TRUE(run(u"Paste"));
    EXPECT_TRUE(same_file(music / "a.wav", other / "a.wav"));
    EXPECT_EQ(read(other / "a.wav.bm"), "marks") << "the bookmarks come along";
    EXPECT_TRUE(fs::exists(music / "a.wav")) << "copied, not moved";
    EXPECT_TRUE(panel->clipboard_paths.empty()) << "a paste in folder view empties the clipboard";
    EXPECT_EQ(names(files), (std::vector<std::string>{"a.wav", "list.m3u"}));

    // Into a playlist the clipboard stays: a second paste adds the files again. A
    // playlist is pasted as a row too, as every file the list shows.
    test::write_file(music / "mix.m3u", m3u({music / "a.wav"}));
    panel->show_folder(u(music), false);
    select(files, {"a.wav", "mix.m3u"});
    ASSERT_TRUE(run(u"Copy"));
    panel->show_folder(u(other / "list.m3u"), true);
    ASSERT_TRUE(run(u"Paste"));
    ASSERT_TRUE(run(u"Paste"));
    const std::vector<std::string> twice = {"a.wav", "mix.m3u", "a.wav", "mix.m3u"};
    EXPECT_EQ(names(panel->get_playlist_list()), twice);
    EXPECT_EQ(m3u_names(other / "list.m3u"), twice) << "saved at once";
    EXPECT_EQ(panel->clipboard_paths.size(), 2u);

    // A delete answered No deletes nothing but forgets where the clipboard was
    // filled, so it can now be pasted here.
    panel->show_folder(u(music), false);
    select(files, {"a.wav"});
    ASSERT_TRUE(run(u"Copy"));
    {
        const auto shown = run_answered(u"Delete", {u"btnNo"});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].form, "ConfirmYesNo");
        EXPECT_EQ(shown[0].message, "Delete the selected files and their bookmarks?");
    }
    EXPECT_TRUE(fs::exists(music / "a.wav"));
    EXPECT_TRUE(panel->clipboard_folder.empty());
    panel->layout_buttons();
    EXPECT_TRUE(panel->get_soft_key(u"Paste")->is_enabled());
}

// A file named "..\\Precious.wav" in Old would read as Precious.wav beside Old:
// deleting Old answered Yes deletes what is in it, never that file.
TEST_F(ExplorerCommandsTest, DeletingAFolderNeverReachesAFileOutsideIt) {
    fs::create_directories(music / "Old");
    wav(music / "Precious.wav");
    wav(music / "Old" / "..\\Precious.wav");
    wav(music / "Old" / "inside.wav");
    show_files(true);
    ControlListFiles& files = panel->get_file_list();
    EXPECT_EQ(names(files), (std::vector<std::string>{"Old", "Precious.wav"}));
    select(files, {"Old"});
    // The entry no path reaches is left, and the user is told which and why.
    const auto shown = run_answered(u"Delete", {u"btnYes", u"btnClose"}, true);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].form, "ConfirmYesNo");
    EXPECT_EQ(shown[1].form, "Error");
    EXPECT_EQ(shown[1].caption + ": " + shown[1].message,
              "Left in place: " + (music / "Old").string() +
                  " still holds \"..\\Precious.wav\": this program cannot delete, copy or move an entry whose name "
                  "holds \"\\\" or is not UTF-8 text.");
    EXPECT_TRUE(fs::exists(music / "Precious.wav"));
    EXPECT_FALSE(fs::exists(music / "Old" / "inside.wav"));
    EXPECT_TRUE(fs::exists(music / "Old" / "..\\Precious.wav"));
}

TEST_F(ExplorerCommandsTest, EveryKnownCommandNotifiesOnceAndOtherNamesNotAtAll) {
    wav(music / "a.wav");
    show_files();
    struct Case {
        const char16_t* command;
        std::vector<std::u16string> answers;  // the forms it opens
        size_t notified = 1;
    } cases[] = {
        {u"Cut", {}},       {u"Copy", {}},           {u"Paste", {}},      {u"Delete", {u"btnNo"}},
        {u"Rename", {}},    {u"NewFolder", {}},      {u"Infrared", {}},   {u"Mail", {}},
        {u"Bookmarks", {}}, {u"WavToMp3", {}},       {u"Refresh", {}},    {u"Route", {}},
        {u"AddFile", {u"btnCancel"}},                {u"AddFolder", {}},  {u"SelectAll", {}},
        {u"Id3Tags", {}},   {u"Overwrite", {}},      {u"Append", {}},     {u"Insert", {}},
        {u"ShowFolder", {}}, {u"RecordOperation", {}}, {u"MoveUp", {}},   {u"MoveDown", {}},
        {u"Properties", {}},
        // Selecting its new row tells the views too.
        {u"NewPlaylist", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.command));
        panel->get_file_list().clear_selection();  // nothing selected: most do nothing more
        FormAnswers answers(c.answers);
        Notes notes;
        EXPECT_TRUE(run(c.command));
        EXPECT_EQ(notes.general(), c.notified);
    }
    EXPECT_EQ(panel->edit_purpose, 2) << "the last one started its edit";
    panel->get_file_list().end_inplace_edit(false);

    for (const char16_t* other : {u"", u"cut", u"Beam", u"Cut "}) {
        Notes notes;
        EXPECT_FALSE(run(other)) << fw::narrow(other);
        EXPECT_TRUE(notes.seen.empty()) << fw::narrow(other);
    }
}

TEST_F(ExplorerCommandsTest, MailHandsTheSelectedFileToTheMailProgram) {
    ASSERT_TRUE(test::has_tool("xdg-email"));
    const fs::path file = music / "rec 1\"q.wav";
    wav(file);
    // No desktop: xdg-email hands the address to the program MAILER names, a stub
    // that notes it.
    const fs::path noted = dir / "mailed.txt";
    const fs::path stub = dir / "mailer";
    test::write_file(stub, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + noted.string() + ".part'\nmv '" +
                               noted.string() + ".part' '" + noted.string() + "'\n");
    fs::permissions(stub, fs::perms::owner_all);
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"MAILER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) {
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    setenv("MAILER", stub.c_str(), 1);
    show_files();

    ASSERT_TRUE(run(u"Mail"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(noted)) << "nothing selected, nothing started";

    select(panel->get_file_list(), {"rec 1\"q.wav"});
    ASSERT_TRUE(run(u"Mail"));
    for (int i = 0; i < 400 && !fs::exists(noted); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // xdg-email's encoding of the path: all but letters, digits, "@.-\/" as %XX.
    std::string encoded;
    for (const unsigned char c : fs::absolute(file).string()) {
        if (std::isalnum(c) || std::string("@.-\\/").find(char(c)) != std::string::npos) {
            encoded += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    EXPECT_EQ(read(noted), "mailto:?attach=" + encoded + "\n");

    unsetenv("MAILER");
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

// xdg-email that finds no mail program ends with 3, seconds later on a real system:
// the error form names the file once it has ended. Without xdg-email it says so at
// once. A stub on PATH stands in for it, so no mail program ever starts.
TEST_F(ExplorerCommandsTest, MailWithoutAMailProgramSaysWhy) {
    wav(music / "a.wav");
    show_files();
    select(panel->get_file_list(), {"a.wav"});
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    test::write_file(bin / "xdg-email", "#!/bin/sh\nsleep 0.2\nexit 3\n");
    fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    test::ScopedVariable path("PATH", bin.string());
    const std::string said = "Cannot send: \"a.wav\" could not be sent: no e-mail program is set up to take it "
                             "(xdg-email found none)";
    {
        FormAnswers answers({u"btnClose"});
        ASSERT_TRUE(run(u"Mail"));
        EXPECT_TRUE(answers.shown.empty()) << "nobody waits for xdg-email";
        ClockMoves moves;  // the panel's timer, and the answers inside the error form's loop
        ASSERT_TRUE(test::wait_until([&] {
            pump();
            return !answers.shown.empty();
        }));
        EXPECT_EQ(answers.shown[0].form, "Error");
        EXPECT_EQ(answers.shown[0].caption + ": " + answers.shown[0].message, said);
    }

    fs::remove(bin / "xdg-email");
    FormAnswers answers({u"btnClose"});
    ASSERT_TRUE(run(u"Mail"));
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].caption + ": " + answers.shown[0].message, said);
}

// A file whose first half is one value and second half another, with a bookmark
// "Mid" at the half whose range alone is played.
void two_halves(const fs::path& file) {
    std::vector<uint8_t> data(800, 0x20);
    std::fill(data.begin() + 400, data.end(), uint8_t(0xE0));
    test::write_pcm_wav(file, 1, 8, 8000, data);
    BookmarkList marks;
    marks.add(0, u"Start", false);
    marks.add(400, u"Mid", true);
    ASSERT_TRUE(marks.save(u(file) + u".bm"));
}

std::string names_of(const BookmarkList& list) {
    std::string out;
    for (int i = 0; i < list.size(); ++i) out += liba::to_utf8(list.item(i).name) + " ";
    return out;
}

TEST_F(ExplorerCommandsTest, BookmarksAreSavedHoweverTheFormClosesAndGoPlaysFromTheChosenRange) {
    wav(music / "a.wav");
    wav(music / "b.wav");
    show_files();
    ControlListFiles& files = panel->get_file_list();

    // Closed without Go: the list the form made is written, nothing plays.
    select(files, {"a.wav"});
    {
        const auto shown = run_answered(u"Bookmarks", {u"btnOk"});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].form, "Bookmarks");
    }
    EXPECT_EQ(names_of(BookmarkList(u(music / "a.wav.bm"))), "Start ");
    EXPECT_FALSE(doc->is_playing());

    // The file that plays: the Document takes the new bookmarks at once.
    hold_playback();
    ASSERT_TRUE(doc->play_queue(u(music), {track(music / "b.wav")}, 0, false, 0));
    ASSERT_EQ(doc->get_bookmarks().size(), 0);
    select(files, {"b.wav"});
    (void)run_answered(u"Bookmarks", {u"btnOk"});
    EXPECT_EQ(names_of(doc->get_bookmarks()), "Start ");
    (void)doc->stop(nullptr);

    // A file that is no audio gives no form.
    test::write_file(music / "c.wav", "not a wave");
    panel->list_folder();
    select(files, {"c.wav"});
    ASSERT_TRUE(run(u"Bookmarks"));
    EXPECT_FALSE(fs::exists(music / "c.wav.bm"));

    // Go on the "Mid" range plays from there: only the second half is heard.
    const fs::path alone = dir / "alone";
    fs::create_directories(alone);
    two_halves(alone / "h.wav");
    panel->show_folder(u(alone), false);
    select(files, {"h.wav"});
    const fs::path speaker = dir / "speaker.wav";
    platform::use_file_audio({}, speaker, platform::Pacing::unpaced);
    run_with(u"Bookmarks",
             {[] {
                  auto* form = dynamic_cast<BookmarksForm*>(skinner::running_form());
                  ASSERT_NE(form, nullptr);
                  form->get_grid().select_only_row(0);  // the played range comes first
              },
              [] { dynamic_cast<BookmarksForm*>(skinner::running_form())->get_button(u"btnGo").click_centre(); }});
    ASSERT_TRUE(test::wait_until([&] { return !doc->get_player().is_active(); }));
    EXPECT_EQ(test::wav_data(speaker), std::vector<uint8_t>(400, 0xE0));
}

TEST_F(ExplorerCommandsTest, EditsStartWithAProposedNameAndFoldersOnlyWhileShown) {
    wav(music / "a.wav");
    fs::create_directories(music / "NewFolder1");
    show_files();
    ControlListFiles& files = panel->get_file_list();
    ASSERT_TRUE(run(u"NewFolder"));
    EXPECT_EQ(files.get_editor(), nullptr) << "folders are hidden";
    EXPECT_EQ(names(files), std::vector<std::string>{"a.wav"});

    ASSERT_TRUE(run(u"ShowFolder"));
    EXPECT_TRUE(doc->get_settings().show_folders);
    EXPECT_EQ(names(files), (std::vector<std::string>{"NewFolder1", "a.wav"}));

    struct Case {
        const char16_t* command;
        const char* proposed;
        int purpose;
        const char16_t* typed;  // over the proposal: nothing typed keeps it
        const char* made;       // by the accepted edit
    } cases[] = {
        {u"NewFolder", "NewFolder2", 1, u"", "NewFolder2"},
        {u"NewPlaylist", "NewPlaylist1", 2, u"", "NewPlaylist1.m3u"},
        {u"NewFolder", "NewFolder3", 1, u"Takes", "Takes"},
        {u"NewPlaylist", "NewPlaylist2", 2, u"Mix", "Mix.m3u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.command));
        ASSERT_TRUE(run(c.command));
        const int32_t last = int32_t(files.get_entries().size()) - 1;
        EXPECT_EQ(files.get_editor(), &files.get_inplace_editor());
        EXPECT_EQ(files.get_edit_row(), last);
        EXPECT_EQ(files.get_selected_rows(), std::set<int32_t>{last});
        EXPECT_EQ(fw::narrow(files.get_inplace_editor().get_text()), c.proposed);
        EXPECT_EQ(panel->edit_purpose, c.purpose);
        // The proposal is selected: typing replaces it.
        if (*c.typed) files.get_inplace_editor().on_text(c.typed);
        files.end_inplace_edit(true);
        pump();
        EXPECT_TRUE(fs::exists(music / c.made));
    }

    files.select_only_row(row_of(files, "a.wav"));
    ASSERT_TRUE(run(u"Rename"));
    EXPECT_EQ(files.get_edit_row(), row_of(files, "a.wav"));
    EXPECT_EQ(fw::narrow(files.get_inplace_editor().get_text()), "a") << "the name without its extension";
    EXPECT_EQ(panel->edit_purpose, 0);
    // The old name is selected too: typing replaces it, and the renamed file is the
    // selected row wherever the sort now puts it.
    files.get_inplace_editor().on_text(u"zz");
    files.end_inplace_edit(true);
    pump();
    EXPECT_TRUE(fs::exists(music / "zz.wav"));
    EXPECT_FALSE(fs::exists(music / "a.wav"));
    EXPECT_EQ(names(files).back(), "zz.wav");
    EXPECT_EQ(files.get_selected_rows(), std::set<int32_t>{row_of(files, "zz.wav")});
}

TEST_F(ExplorerCommandsTest, FileFormsOpenOnlyForAFileOfTheirKind) {
    wav(music / "a.wav");
    test::write_file(music / "x.MP3", std::string(300, 'm'));
    const fs::path list = music / "list.m3u";
    test::write_file(list, "#EXTM3U\n#EXTINF:-1,\n" + (music / "a.wav").string() + "\n#EXTINF:-1,\n" +
                               (music / "gone.mp3").string() + "\n#EXTINF:-1,\nhttp://radio.example/live.mp3\n" +
                               "#EXTINF:-1,\n" + (music / "x.MP3").string() + "\n");
    build([&](AppSettings& s) { s.explorer_folder = u(list); });
    ControlListPlaylist& rows = panel->get_playlist_list();
    ASSERT_EQ(names(rows), (std::vector<std::string>{"a.wav", "gone.mp3", "live.mp3", "x.MP3"}));
    struct Case {
        int32_t row;
        const char16_t* command;
        const char* form;  // "": none
    } cases[] = {
        {0, u"Bookmarks", "Bookmarks"}, {0, u"Properties", "Properties"}, {0, u"Id3Tags", ""},
        // A missing file or an address still shows its name in the properties.
        {1, u"Bookmarks", ""},          {1, u"Properties", "Properties"}, {1, u"Id3Tags", ""},
        {2, u"Bookmarks", ""},          {2, u"Properties", "Properties"}, {2, u"Id3Tags", ""},
        {3, u"Id3Tags", "Id3Tags"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + fw::narrow(c.command));
        rows.select_only_row(c.row);
        std::vector<std::u16string> buttons;
        if (*c.form) buttons.push_back(u"btnOk");
        const auto shown = run_answered(c.command, buttons);
        ASSERT_EQ(shown.size(), *c.form ? 1u : 0u);
        if (*c.form) {
            EXPECT_EQ(shown[0].form, c.form);
        }
    }
    EXPECT_EQ(read(music / "x.MP3").substr(300, 3), "TAG") << "the confirmed tag is written";
    EXPECT_FALSE(fs::exists(music / "gone.mp3"));
}

TEST_F(ExplorerCommandsTest, RoutePlaysOnlyThePlayedRanges) {
    two_halves(music / "h.wav");
    show_files();
    const fs::path speaker = dir / "speaker.wav";
    platform::use_file_audio({}, speaker, platform::Pacing::unpaced);
    ASSERT_TRUE(run(u"Route"));
    EXPECT_FALSE(doc->is_playing()) << "nothing selected";
    select(panel->get_file_list(), {"h.wav"});
    ASSERT_TRUE(run(u"Route"));
    ASSERT_TRUE(test::wait_until([&] { return !doc->get_player().is_active(); }));
    EXPECT_EQ(test::wav_data(speaker), std::vector<uint8_t>(400, 0xE0));
}

TEST_F(ExplorerCommandsTest, MoveUpAndDownReorderThePlaylistAndSaveItAtOnce) {
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) wav(music / name);
    const fs::path list = music / "list.m3u";
    test::write_file(list, m3u({music / "a.wav", music / "b.wav", music / "c.wav"}));
    build([&](AppSettings& s) { s.explorer_folder = u(list); });
    ControlListPlaylist& rows = panel->get_playlist_list();
    struct Case {
        const char16_t* command;
        int32_t row;
        std::vector<std::string> order;
        int32_t selected;
    } cases[] = {
        {u"MoveUp", 1, {"b.wav", "a.wav", "c.wav"}, 0},
        {u"MoveUp", 0, {"b.wav", "a.wav", "c.wav"}, 0},  // already at the top
        {u"MoveDown", 0, {"a.wav", "b.wav", "c.wav"}, 1},
        {u"MoveDown", 2, {"a.wav", "b.wav", "c.wav"}, 2},  // already at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.command) + " " + std::to_string(c.row));
        rows.select_only_row(c.row);
        ASSERT_TRUE(run(c.command));
        EXPECT_EQ(names(rows), c.order);
        EXPECT_EQ(rows.get_selected_rows(), std::set<int32_t>{c.selected});
        EXPECT_EQ(m3u_names(list), c.order);
    }
    // Two rows selected: nothing moves.
    rows.select_rows(0, 1);
    ASSERT_TRUE(run(u"MoveDown"));
    EXPECT_EQ(m3u_names(list), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
}

// A playlist file that cannot be written (a full disk) is reported and keeps what it
// held; an edit's rows go back to the file's order, a list left for a folder is
// left all the same.
TEST_F(ExplorerCommandsTest, APlaylistThatCannotBeSavedIsReportedAndKeepsItsFile) {
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        wav(music / name);
    const fs::path list = music / "list.m3u";
    const std::string text = m3u({music / "a.wav", music / "b.wav", music / "c.wav"});
    test::write_file(list, text);
    build([&](AppSettings& s) { s.explorer_folder = u(list); });
    ControlListPlaylist& rows = panel->get_playlist_list();
    const std::vector<std::string> file_order = {"a.wav", "b.wav", "c.wav"};
    const std::string error =
        "Cannot save: The playlist \"list.m3u\" could not be written (is the disk full or "
        "the folder read-only?). The file keeps what it held.";
    os::inject_short_write(u(list), 10);

    rows.select_only_row(1);
    auto shown = run_answered(u"MoveUp", {u"btnClose"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].form, "Error");
    EXPECT_EQ(shown[0].caption + ": " + shown[0].message, error);
    EXPECT_EQ(read(list), text);
    EXPECT_EQ(names(rows), file_order);
    EXPECT_FALSE(rows.is_changed());

    rows.select_only_row(2);
    shown = run_answered(u"Delete", {u"btnClose"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(read(list), text);
    EXPECT_EQ(names(rows), file_order);

    // Rows added and not yet saved: leaving the list says it could not be saved.
    rows.get_entries().pop_back();
    rows.mark_changed();
    {
        FormAnswers answers({u"btnClose"});
        panel->show_folder(u(music), false);
        pump();
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].caption, "Cannot save");
    }
    EXPECT_FALSE(panel->is_showing_playlist());
    EXPECT_EQ(read(list), text);
    os::clear_short_writes();
}

TEST_F(ExplorerCommandsTest, AddFolderConfirmedWithoutAFolderAddsNothing) {
    wav(music / "a.wav");
    const fs::path list = music / "list.m3u";
    const std::string text = m3u({music / "a.wav"});
    test::write_file(list, text);
    build([&](AppSettings& s) { s.explorer_folder = u(list); });
    {
        // It opens with the documents folder selected: the user takes that away.
        FormAnswers answers({u"btnOk"}, [](skinner::Form& form) {
            dynamic_cast<SelectFolderForm&>(form).treeFolders.set_selected_row(-1);
        });
        ASSERT_TRUE(run(u"AddFolder"));
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].form, "SelectFolder");
    }
    EXPECT_EQ(names(panel->get_playlist_list()), std::vector<std::string>{"a.wav"});
    EXPECT_FALSE(panel->get_playlist_list().is_changed());
    panel->show_folder(u(music), false);
    EXPECT_EQ(read(list), text);
}

// Add Folder on the folder that holds a new list: the folder's sound files in name
// order, neither the list itself nor another playlist nor a file of another kind;
// the list then starts with its marker. The picker reaches a record folder kept
// under a hidden folder. A playlist's row that is a playlist says it cannot play.
TEST_F(ExplorerCommandsTest, AddFolderAddsTheSoundFilesOfTheFolderByName) {
    const fs::path list = music / "NewPlaylist1.m3u";
    ASSERT_TRUE(playlist::ListM3U().save(u(list)));  // as New Playlist makes it
    test::write_file(music / "other.m3u", m3u({}));
    for (const char* name : {"b.wav", "A.wav", "c.wav"})
        wav(music / name);
    test::write_file(music / "notes.txt", "text");
    fs::create_directories(music / "sub.wav");
    const fs::path records = dir / ".hidden" / "records";
    fs::create_directories(records);
    build([&](AppSettings& s) {
        s.explorer_folder = u(list);
        s.record_folder = u(records);
    });
    ControlListPlaylist& rows = panel->get_playlist_list();
    {
        FormAnswers answers({u"btnOk"}, [&](skinner::Form& form) {
            auto& tree = dynamic_cast<SelectFolderForm&>(form).treeFolders;
            EXPECT_TRUE(tree.find_node(u(records))) << "reached under a hidden folder";
            skinner::ControlTreeFolderNode* folder = tree.find_node(u(music));
            ASSERT_TRUE(folder);
            tree.set_selected_row(folder->get_row());
        });
        ASSERT_TRUE(run(u"AddFolder"));
    }
    const std::vector<std::string> sounds = {"A.wav", "b.wav", "c.wav"};
    EXPECT_EQ(names(rows), sounds);
    panel->show_folder(u(music), false);  // leaving the list saves it
    EXPECT_TRUE(read(list).starts_with("#EXTM3U\n#EXTINF:"));
    EXPECT_EQ(m3u_names(list), sounds);

    test::write_file(list, m3u({music / "other.m3u", music / "A.wav"}));
    panel->show_folder(u(list), true);
    rows.select_only_row(0);
    {
        FormAnswers answers({u"btnClose"});
        EXPECT_FALSE(panel->play(false, 0));
        pump();
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].caption + ": " + answers.shown[0].message,
                  "Cannot play: \"other.m3u\" is a playlist or a folder, not a sound file: it cannot be played.");
    }
    EXPECT_FALSE(Document::instance()->is_playing());
}

TEST_F(ExplorerCommandsTest, WavToMp3AsksBeforeReplacingNeedsSpaceAndSelectsTheResult) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("ffprobe"));
    const fs::path source = music / "A.WAV", target = music / "A.mp3";
    auto made = test::run({"sox", "-n", "-r", "22050", "-b", "16", "-c", "1", source.string(), "synth", "1",
                           "sine", "440"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    test::write_file(target, "old");
    show_files();
    ControlListFiles& files = panel->get_file_list();

    select(files, {"A.WAV"});
    {
        const auto shown = run_answered(u"WavToMp3", {u"btnNo"});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].form, "ConfirmYesNo");
    }
    EXPECT_EQ(read(target), "old") << "answered No";

    fs::remove(target);
    os::inject_free_space(10);
    select(files, {"A.WAV"});
    {
        const auto shown = run_answered(u"WavToMp3", {u"btnClose"});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].form, "Error");
        EXPECT_EQ(shown[0].caption, "Convert to MP3");
        EXPECT_EQ(shown[0].message, "There is not enough free space for the MP3 file.");
    }
    EXPECT_FALSE(fs::exists(target));

    os::inject_free_space(-1);
    select(files, {"A.WAV"});
    run_with(u"WavToMp3", {[] {
                 auto* form = dynamic_cast<ConvertForm*>(skinner::running_form());
                 ASSERT_NE(form, nullptr);
                 for (int i = 0; i < 24000 && form->get_outcome() == ConvertForm::RUNNING; ++i)
                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
                 EXPECT_EQ(form->get_outcome(), ConvertForm::DONE);
                 platform::advance_clock(100);  // the form closes at its next tick
             }});
    const auto probed = test::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                                   "default=nw=1:nk=1", target.string()});
    EXPECT_EQ(probed.exit_code, 0) << probed.err;
    EXPECT_EQ(probed.out, "mp3\n");
    EXPECT_EQ(files.get_selected_rows(), std::set<int32_t>{row_of(files, "A.mp3")}) << "the result is selected";

    // A target that plays is neither deleted nor written over.
    const std::string converted = read(target);
    hold_playback();
    ASSERT_TRUE(doc->play_queue(u(music), {track(target)}, 0, false, 0));
    select(files, {"A.WAV"});
    {
        const auto shown = run_answered(u"WavToMp3", {u"btnYes", u"btnClose"}, true);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].caption, "In the player");
    }
    EXPECT_EQ(read(target), converted);
    (void)doc->stop(nullptr);

    // A file no reader opens: the conversion's error, and no target.
    test::write_file(music / "bad.wav", "not a wave");
    panel->list_folder();
    select(files, {"bad.wav"});
    {
        const auto shown = run_answered(u"WavToMp3", {u"btnClose"});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].form, "Error");
    }
    EXPECT_FALSE(fs::exists(music / "bad.mp3"));
}

// Delete, Cut and Paste of the file open in the player, playing or paused, or of
// the folder that holds it, and a copy onto it: each is refused, a delete before
// its question, and the error says that the file is open in the player. The
// selection stays on what was refused.
TEST_F(ExplorerCommandsTest, TheFileInThePlayerIsNeitherDeletedNorMovedAndTheErrorSaysSo) {
    const fs::path other = dir / "other", old = music / "Old";
    fs::create_directories(other);
    fs::create_directories(old);
    wav(old / "a.wav");
    wav(other / "a.wav");
    show_files(true);
    hold_playback();
    ASSERT_TRUE(doc->play_queue(u(old), {track(old / "a.wav")}, 0, false, 0));
    const std::string before = listing(dir);
    ControlListFiles& files = panel->get_file_list();
    struct Case {
        const char16_t* command;
        fs::path from, to;  // the folder the entry is chosen in, and the one it is pasted into
        std::string item, playing;  // the entry chosen; the name the error gives
    };
    const Case cases[] = {
        {u"Delete", old, {}, "a.wav", "a.wav"}, {u"Delete", music, {}, "Old", "Old/a.wav"},
        {u"Cut", old, other, "a.wav", "a.wav"}, {u"Cut", music, other, "Old", "Old/a.wav"},
        {u"Copy", other, old, "a.wav", "a.wav"},
    };
    for (const bool paused : {false, true}) {
        if (paused) {
            ASSERT_TRUE(doc->pause());
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(fw::narrow(c.command) + " " + c.item + (paused ? " paused" : ""));
            panel->show_folder(u(c.from), false);
            select(files, {c.item});
            // A copy onto the file is refused before the question whether to replace it.
            const bool deleting = std::u16string_view(c.command) == u"Delete";
            const std::vector<FormAnswers::Shown> shown = deleting ? delete_refused() : paste_into(c.command, c.to);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].caption + ": " + shown[0].message,
                      "In the player: " + c.playing +
                          " is open in the player: it, and every folder that holds it, cannot be deleted, moved or "
                          "renamed until the player is stopped.");
            EXPECT_EQ(listing(dir), before);
            if (deleting) {
                EXPECT_EQ(files.get_selected_rows(), (std::set<int32_t>{row_of(files, c.item)}));
            }
        }
    }
    (void)doc->stop(nullptr);
}

// This copy records after Old/a.wav: Delete, Cut and Paste, and Rename of the
// folder or of the file are refused before anything in the folder is touched,
// with the error that the recording holds the file. The recording's bookmarks
// stay beside it.
TEST_F(ExplorerCommandsTest, WhatThisCopyRecordsIsRefusedBeforeAnythingIsTouched) {
    const fs::path other = dir / "other", old = music / "Old";
    fs::create_directories(other);
    fs::create_directories(old);
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) wav(old / name);
    show_files(true);
    doc->set_input_enabled(true);
    ASSERT_TRUE(doc->append_recording(u(old / "a.wav")));
    ASSERT_TRUE(fs::exists(old / "a.wav.bm"));
    const std::string before = listing(music);
    struct Case {
        const char16_t* command;
        std::string item, held;  // the entry chosen in music or Old; the name the error gives
    };
    const Case cases[] = {
        {u"Delete", "Old", "Old/a.wav"}, {u"Paste", "Old", "Old/a.wav"}, {u"Rename", "Old", "Old/a.wav"},
        {u"Delete", "a.wav", "a.wav"},   {u"Paste", "a.wav", "a.wav"},   {u"Rename", "a.wav", "a.wav"},
    };
    ControlListFiles& files = panel->get_file_list();
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.command) + " " + c.item);
        panel->show_folder(u(c.item == "Old" ? music : old), false);
        select(files, {c.item});
        std::vector<FormAnswers::Shown> shown;
        if (std::u16string_view(c.command) == u"Delete") {
            shown = delete_refused();
        } else if (std::u16string_view(c.command) == u"Paste") {
            shown = paste_into(u"Cut", other);
        } else {
            FormAnswers answers({u"btnClose"});
            edit(0, row_of(files, c.item), u"renamed");
            shown = answers.shown;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption + ": " + shown[0].message,
                  "Being recorded: A recording holds " + c.held +
                      ": it, and every folder that holds it, cannot be deleted, moved or renamed while that "
                      "recording runs.");
        EXPECT_EQ(listing(music), before);
        EXPECT_EQ(listing(other), "");
    }
    EXPECT_TRUE(doc->stop(nullptr));
}

// ---- what a command acts on ---------------------------------------------------------
// A timed recording starts on a timer tick, and the timer goes on inside the
// questions, forms and menus the commands open; the main window then selects the
// recording's new file in its folder. Here that is a file made in another folder and
// selected the way the main window selects it.

class ChoiceTest : public ExplorerCommandsTest {
  protected:
    void SetUp() override {
        ExplorerCommandsTest::SetUp();
        records = dir / "records";
        fs::create_directories(records);
    }
    // A new file in the records folder becomes the explorer's selection.
    void recording_selected() {
        wav(records / "new.wav");
        ASSERT_TRUE(panel->select_path(u(records / "new.wav")));
    }
    fs::path records;
};

TEST_F(ChoiceTest, AQuestionOrFormActsOnWhatWasChosenThoughANewFileIsSelectedMeanwhile) {
    const fs::path list = music / "list.m3u";
    struct Case {
        const char16_t* command;
        bool in_playlist;
        const char16_t* button;
        std::function<void(skinner::Form&)> in_form;  // what the user does there
        std::function<void()> check;
    } cases[] = {
        {u"Delete",
         false,
         u"btnYes",
         {},
         [&] {
             EXPECT_FALSE(fs::exists(music / "beta.wav"));
             EXPECT_TRUE(fs::exists(music / "alpha.wav"));
         }},
        // Go on a bookmark plays the file whose bookmarks they are.
        {u"Bookmarks", false, u"btnGo",
         [](skinner::Form& form) { dynamic_cast<BookmarksForm&>(form).get_grid().select_only_row(0); },
         [&] {
             EXPECT_EQ(doc->get_current_path(), u(music / "beta.wav"));
             (void)doc->stop(nullptr);
         }},
        // The files picked go into the playlist the command was given in.
        {u"AddFile", true, u"btnOk",
         [&](skinner::Form& form) {
             auto& picker = dynamic_cast<SelectFileForm&>(form);
             picker.cbTree.get_path_frame().set_text(u(music));
             picker.on_selection_changed(&picker.cbTree);
             picker.lstFiles.select_only_row(row_of(picker.lstFiles, "beta.wav"));
         },
         [&] {
             EXPECT_EQ(m3u_names(list), (std::vector<std::string>{"alpha.wav", "beta.wav"}));
         }},
        {u"AddFolder", true, u"btnOk",
         [&](skinner::Form& form) {
             auto& tree = dynamic_cast<SelectFolderForm&>(form).treeFolders;
             skinner::ControlTreeFolderNode* folder = tree.find_node(u(music));
             ASSERT_TRUE(folder);
             tree.set_selected_row(folder->get_row());
         },
         [&] {
             EXPECT_EQ(m3u_names(list), (std::vector<std::string>{"alpha.wav", "alpha.wav", "beta.wav"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.command));
        wav(music / "alpha.wav");
        two_halves(music / "beta.wav");
        test::write_file(list, m3u({music / "alpha.wav"}));
        build([&](AppSettings& s) { s.explorer_folder = u(c.in_playlist ? list : music); });
        hold_playback();
        if (!c.in_playlist) select(panel->get_file_list(), {"beta.wav"});
        bool recorded = false;
        {
            FormAnswers answers({c.button}, [&](skinner::Form& form) {
                if (!std::exchange(recorded, true)) recording_selected();
                if (c.in_form) c.in_form(form);
            });
            ASSERT_TRUE(run(c.command));
        }
        EXPECT_TRUE(recorded);
        // A list the command changed is saved when it is left.
        panel->show_folder(u(music), false);
        c.check();
        EXPECT_TRUE(fs::exists(records / "new.wav")) << "the new file is left alone";
        close();
        fs::remove_all(music);
        fs::create_directories(music);
    }
}

// An in-place edit is no modal form: a recording may list its folder and select its
// file while the name is typed. The edit ends on the file or in the folder it was
// started on; a file that has gone meanwhile is renamed by nobody, and the user is
// told.
TEST_F(ChoiceTest, AnEditEndsOnWhatItWasStartedOnThoughTheListChangedMeanwhile) {
    wav(music / "beta.wav");
    show_files(true);
    ControlListFiles& files = panel->get_file_list();
    struct Case {
        const char16_t* command;
        const char16_t* typed;
        fs::path made;
    } cases[] = {
        {u"Rename", u"Tune", music / "Tune.wav"},
        {u"NewFolder", u"Takes", music / "Takes"},
        {u"NewPlaylist", u"Mix", music / "Mix.m3u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.command));
        panel->show_folder(u(music), false);
        select(files, {"beta.wav"});  // the only file: row 0, as new.wav's in its folder
        ASSERT_TRUE(run(c.command));
        recording_selected();
        files.get_inplace_editor().set_text(c.typed);
        files.end_inplace_edit(true);
        pump();
        EXPECT_TRUE(fs::exists(c.made));
        EXPECT_EQ(listing(records), "new.wav ");
    }

    panel->show_folder(u(music), false);
    select(files, {"Tune.wav"});
    ASSERT_TRUE(run(u"Rename"));
    fs::remove(music / "Tune.wav");
    recording_selected();
    FormAnswers answers({u"btnClose"});
    files.get_inplace_editor().set_text(u"Other");
    files.end_inplace_edit(true);
    pump();
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].caption + ": " + answers.shown[0].message,
              "Cannot move or rename: Tune.wav could not be moved or renamed.");
    EXPECT_EQ(listing(records), "new.wav ");
    EXPECT_FALSE(fs::exists(music / "Other.wav"));
}

// The tap-and-hold menu runs a message loop of its own: the choice made in it acts
// on the rows held, though a recording selected its file meanwhile or the playlist's
// rows moved.
std::function<void()> g_while_menu_open;
std::u16string g_menu_choice;

int32_t choose_after_act(platform::Hmenu menu, uint32_t, int32_t, int32_t, platform::Hwnd) {
    g_while_menu_open();
    for (const platform::MenuItemInfo& item : platform::get_menu_items(menu))
        if (item.label == g_menu_choice) return int32_t(item.id);
    ADD_FAILURE() << "no menu item " << fw::narrow(g_menu_choice);
    return 0;
}

TEST_F(ChoiceTest, TheHoldMenuActsOnTheRowsHeld) {
    struct ActInMenu {
        ActInMenu() { platform::set_popup_menu_runner(choose_after_act); }
        ~ActInMenu() { platform::set_popup_menu_runner(nullptr); }
    } act_in_menu;
    // A form the choice opens unasked for fails the test and is closed.
    const auto hold = [&](ControlListFiles& list, std::u16string choice, std::function<void()> meanwhile,
                          std::vector<std::u16string> buttons = {}, FormAnswers::Action in_form = {}) {
        FormAnswers answers(std::move(buttons), std::move(in_form));
        g_menu_choice = std::move(choice);
        g_while_menu_open = std::move(meanwhile);
        panel->on_cell_context(&list, skinner::GridCellEvent{2, 0, {}, {30, 60}, false});
        pump();
    };
    wav(music / "alpha.wav");
    wav(music / "beta.wav");
    show_files();
    ControlListFiles& files = panel->get_file_list();
    std::string shown_name;
    struct Case {
        const char16_t* item;
        std::vector<std::u16string> buttons;
        std::function<void()> check;
    } cases[] = {
        {u"Copy",
         {},
         [&] { EXPECT_EQ(panel->clipboard_paths, std::vector<std::u16string>{u(music / "beta.wav")}); }},
        {u"Properties...", {u"btnOk"}, [&] { EXPECT_EQ(shown_name, "beta.wav"); }},
        {u"Rename",
         {},
         [&] {
             EXPECT_EQ(panel->get_folder(), u(music)) << "the edit shows where it works";
             EXPECT_EQ(files.get_edit_row(), row_of(files, "beta.wav"));
             files.end_inplace_edit(false);
         }},
        {u"Delete", {u"btnYes"}, [&] { EXPECT_EQ(listing(music), "alpha.wav "); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.item));
        panel->show_folder(u(music), false);
        select(files, {"beta.wav"});
        hold(
            files, c.item, [&] { recording_selected(); }, c.buttons,
            [&](skinner::Form& form) { shown_name = frame_text(form, u"frmFileName"); });
        c.check();
        EXPECT_EQ(listing(records), "new.wav ");
    }
    // A file gone meanwhile is no file to rename, and the user is told.
    panel->show_folder(u(music), false);
    select(files, {"alpha.wav"});
    hold(
        files, u"Rename",
        [&] {
            recording_selected();
            fs::remove(music / "alpha.wav");
        },
        {u"btnClose"}, [&](skinner::Form& form) { shown_name = frame_text(form, u"frmMessage"); });
    EXPECT_EQ(shown_name, "alpha.wav could not be moved or renamed.");
    EXPECT_EQ(files.get_editor(), nullptr);
    EXPECT_EQ(listing(records), "new.wav ");

    // A playlist's rows: the rows held go though the list was left for the
    // recording's folder, or though its rows moved.
    const fs::path list = music / "list.m3u";
    ControlListPlaylist& rows = panel->get_playlist_list();
    test::write_file(list, m3u({music / "alpha.wav", music / "beta.wav", music / "alpha.wav"}));
    panel->show_folder(u(list), true);
    select(rows, {"beta.wav"});
    hold(rows, u"Delete", [&] { recording_selected(); });
    EXPECT_TRUE(panel->is_showing_playlist()) << "shown again";
    EXPECT_EQ(m3u_names(list), (std::vector<std::string>{"alpha.wav", "alpha.wav"}));

    test::write_file(list, m3u({music / "alpha.wav", music / "beta.wav", music / "records.wav"}));
    panel->show_folder(u(list), true);
    rows.select_rows(1, 2);
    hold(rows, u"Delete", [&] {
        std::reverse(rows.get_entries().begin(), rows.get_entries().end());
        rows.entries_changed();
        rows.select_only_row(0);
    });
    EXPECT_EQ(names(rows), std::vector<std::string>{"alpha.wav"});
    EXPECT_EQ(m3u_names(list), std::vector<std::string>{"alpha.wav"});
    EXPECT_EQ(listing(records), "new.wav ");
}

}  // namespace
