// The explorer's file operations with their real forms: bookmark files follow
// their audio files, questions are answered by tapping the forms' buttons, the
// progress form shows each file while the other forms are disabled, Cancel stops
// a copy at its next chunk, and questions and errors name the paths as their
// texts say. The chunks a Record After keeps beside its file go where the file
// goes, and their recovery notes follow, so the next start puts them back.
#include "ui/explorer_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/document_fixture.h"
#include "app/notices.h"
#include "app/recovery_notes.h"
#include "audio/codecs/file_writer_wav.h"
#include "base/path.h"
#include "form_answers.h"
#include "scripted_manager.h"
#include "support/child_process.h"

namespace {

using namespace ui_test;
using Paths = FileManager::Paths;

// src holds a.wav with its bookmark file a.wav.bm; dst is empty.
struct Tree : SrcDst {
    explicit Tree(const std::string& name) : SrcDst(name) {
        make_file(src / "a.wav", 40000, 'a');
        make_file(src / "a.wav.bm", 48, 'm');
    }
};

// An ExplorerManager with its real forms that records, at every progress step,
// what its progress form shows; `before_step` may act first (tap Cancel). The
// clock moves after each step, as it would while files are worked on.
class Observed : public ExplorerManager {
  public:
    using ExplorerManager::ExplorerManager;

    struct Seen {
        std::string caption, message, file;
        bool visible = false, owner_enabled = false;
    };
    std::vector<Seen> seen;
    std::function<void(const std::u16string& source, double file_fraction)> before_step;

    bool on_progress(const std::u16string& source, const std::u16string& target, double file_fraction,
                     double total_fraction) override {
        if (before_step) before_step(source, file_fraction);
        const bool go_on = ExplorerManager::on_progress(source, target, file_fraction, total_fraction);
        platform::advance_clock(10);  // time passes between steps, so the next question is answered
        seen.push_back({fw::narrow(progress_form.frmCaption.get_text()), fw::narrow(progress_form.frmMessage.get_text()),
                        fw::narrow(progress_form.frmFileName.get_text()), progress_form.is_visible(),
                        platform::is_window_enabled(owner->get_hwnd())});
        return go_on;
    }

    // The file names shown, each once in the order first shown.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const Seen& s : seen)
            if (!s.file.empty() && (names.empty() || names.back() != s.file)) names.push_back(s.file);
        return names;
    }
    FileProgressForm& progress() { return progress_form; }
};

std::vector<std::string> forms_of(const FormAnswers& answers) {
    std::vector<std::string> forms;
    for (const auto& s : answers.shown) forms.push_back(s.form);
    return forms;
}

class ExplorerManagerTest : public FormsTest {};

TEST_F(ExplorerManagerTest, BookmarkFilesJoinTheListRightAfterTheirFile) {
    Tree t("companions");
    make_file(t.src / "b.wav", 10);
    fs::create_directories(t.src / "d");
    make_file(t.src / "d.bm", 10);
    fs::create_directories(t.src / "c.wav.bm");  // a folder is no bookmark file
    make_file(t.src / "c.wav", 10);
    ExplorerManager m(owner.get(), settings.get(), u"Confirm5Way");
    EXPECT_EQ(m.add_bookmark_files({u(t.src / "a.wav"), u(t.src / "b.wav"), u(t.src / "d"), u(t.src / "c.wav")}),
              (Paths{u(t.src / "a.wav"), u(t.src / "a.wav.bm"), u(t.src / "b.wav"), u(t.src / "d"),
                     u(t.src / "c.wav")}));
    // Chosen as well, it is not listed twice.
    EXPECT_EQ(m.add_bookmark_files({u(t.src / "a.wav"), u(t.src / "a.wav.bm")}),
              (Paths{u(t.src / "a.wav"), u(t.src / "a.wav.bm")}));
}

TEST_F(ExplorerManagerTest, DeletingAFileDeletesItsBookmarkFileAfterItWhileTheProgressFormShows) {
    Tree t("delete");
    FormAnswers none({});
    Observed m(owner.get(), settings.get(), u"Confirm5Way");
    EXPECT_FALSE(m.progress().is_visible());
    EXPECT_TRUE(m.delete_items({u(t.src / "a.wav")}));
    EXPECT_EQ(m.files(), (std::vector<std::string>{"a.wav", "a.wav.bm"}));
    EXPECT_TRUE(fs::is_empty(t.src));
    for (const auto& s : m.seen) {
        EXPECT_EQ(s.caption, "Delete");
        EXPECT_EQ(s.message, "Deleting files...");
        EXPECT_TRUE(s.visible);
        EXPECT_FALSE(s.owner_enabled);
    }
    EXPECT_EQ(m.seen.back().file, "");  // the last step names no file
    EXPECT_FALSE(m.progress().is_visible());
    EXPECT_TRUE(platform::is_window_enabled(owner->get_hwnd()));
}

TEST_F(ExplorerManagerTest, OverwritingBothAnswersOnceWithYesToAll) {
    Tree t("overwrite");
    for (auto buttons : {std::vector<std::u16string>{u"btnYesAll"}, std::vector<std::u16string>{u"btnYes", u"btnYes"}}) {
        make_file(t.dst / "a.wav", 10, 'o');
        make_file(t.dst / "a.wav.bm", 10, 'o');
        FormAnswers answers(buttons);
        Observed m(owner.get(), settings.get(), u"Confirm5Way");
        EXPECT_TRUE(m.copy_items({u(t.src / "a.wav")}, u(t.dst)));
        ASSERT_EQ(answers.shown.size(), buttons.size());
        EXPECT_EQ(answers.shown[0].form, "Confirm5Way");
        EXPECT_EQ(answers.shown[0].caption, "Replace file");
        EXPECT_EQ(answers.shown[0].message, "a.wav already exists. Replace it?");
        if (buttons.size() == 2) {
            EXPECT_EQ(answers.shown[1].message, "a.wav.bm already exists. Replace it?");
        }
        EXPECT_TRUE(same_tree(t.src, t.dst));
        EXPECT_EQ(m.seen.front().caption, "Copy");
    }
}

constexpr char kPlaying[] =
    "a.wav is open in the player: it, and every folder that holds it, cannot be deleted, moved or renamed until the "
    "player is stopped.";

TEST_F(ExplorerManagerTest, ABookmarkFileStaysWithAFileThatDoesNotGo) {
    struct Case {
        std::string what;
        std::u16string button;
        bool in_use;
        std::string form, message;
    };
    const Case cases[] = {
        {"move", u"btnNo", false, "Confirm5Way", "a.wav already exists. Replace it?"},
        {"copy", u"btnNoAll", false, "Confirm5Way", "a.wav already exists. Replace it?"},
        // A path in use (the file that plays) is refused with the error form that says so.
        {"move", u"btnClose", true, "Error", kPlaying},
        {"delete", u"btnClose", true, "Error", kPlaying},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what + " " + c.form);
        Tree t("stays" + std::to_string(i++));
        if (!c.in_use) make_file(t.dst / "a.wav", 10, 'o');
        FormAnswers answers({c.button});
        Observed m(owner.get(), settings.get(), u"Confirm5Way");
        if (c.in_use) m.set_paths_in_use({u(t.src / "a.wav")});
        const Paths list{u(t.src / "a.wav")};
        const bool result = c.what == "delete" ? m.delete_items(list)
                            : c.what == "move" ? m.move_items(list, u(t.dst))
                                               : m.copy_items(list, u(t.dst));
        EXPECT_EQ(result, !c.in_use);  // a skip goes on, an error stops
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].form, c.form);
        EXPECT_EQ(answers.shown[0].message, c.message);
        EXPECT_EQ(read(t.src / "a.wav.bm").size(), 48u);
        EXPECT_TRUE(fs::exists(t.src / "a.wav"));
        EXPECT_FALSE(fs::exists(t.dst / "a.wav.bm"));
    }
}

TEST_F(ExplorerManagerTest, RenameOverAnExistingPairDeletesThatPairFirstAndTakesTheBookmarkFileAlong) {
    Tree t("rename");
    make_file(t.src / "b.wav", 10, 'b');
    make_file(t.src / "b.wav.bm", 10, 'b');
    set_read_only(t.src / "a.wav.bm");
    const std::string audio = read(t.src / "a.wav"), marks = read(t.src / "a.wav.bm");
    {
        FormAnswers answers({u"btnNo"});
        Observed declined(owner.get(), settings.get(), u"ConfirmYesNo");
        EXPECT_TRUE(declined.rename_item(u(t.src / "a.wav"), u"b.wav"));
        EXPECT_EQ(forms_of(answers), std::vector<std::string>{"ConfirmYesNo"});
        EXPECT_EQ(read(t.src / "a.wav.bm"), marks);
        EXPECT_EQ(read(t.src / "b.wav.bm").size(), 10u);
    }
    FormAnswers answers({u"btnYes"});
    Observed m(owner.get(), settings.get(), u"ConfirmYesNo");
    EXPECT_TRUE(m.rename_item(u(t.src / "a.wav"), u"b.wav"));
    EXPECT_EQ(forms_of(answers), std::vector<std::string>{"ConfirmYesNo"});
    EXPECT_EQ(answers.shown[0].message, "b.wav already exists. Replace it?");
    // The old pair was deleted first, with the delete texts showing meanwhile.
    EXPECT_EQ(m.files(), (std::vector<std::string>{"b.wav", "b.wav.bm"}));
    ASSERT_FALSE(m.seen.empty());
    EXPECT_EQ(m.seen.front().caption, "Delete");
    EXPECT_EQ(read(t.src / "b.wav"), audio);
    EXPECT_EQ(read(t.src / "b.wav.bm"), marks);
    EXPECT_FALSE(is_read_only(t.src / "b.wav.bm"));
    EXPECT_FALSE(fs::exists(t.src / "a.wav"));
    EXPECT_FALSE(fs::exists(t.src / "a.wav.bm"));
}

TEST_F(ExplorerManagerTest, QuestionsAndErrorsNameThePathsAsTheirTextsSay) {
    Tree t("texts");
    set_read_only(t.src / "a.wav");
    {
        // The read-only question shows the whole path; the item stays when declined.
        FormAnswers answers({u"btnNo"});
        Observed m(owner.get(), settings.get(), u"Confirm5Way");
        EXPECT_TRUE(m.delete_items({u(t.src / "a.wav")}));
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].caption, "Delete read-only file");
        EXPECT_EQ(answers.shown[0].message, (t.src / "a.wav").string() + " is read-only. Delete it anyway?");
        EXPECT_TRUE(fs::exists(t.src / "a.wav"));
    }
    {
        // The error of a file open in the player shows the file's name only.
        FormAnswers answers({u"btnClose"});
        Observed m(owner.get(), settings.get(), u"Confirm5Way");
        m.set_paths_in_use({u(t.src / "a.wav")});
        EXPECT_FALSE(m.delete_items({u(t.src / "a.wav")}));
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].caption, "In the player");
        EXPECT_EQ(answers.shown[0].message, kPlaying);
    }
    {
        // The self error shows both whole paths.
        FormAnswers answers({u"btnClose"});
        Observed m(owner.get(), settings.get(), u"Confirm5Way");
        EXPECT_FALSE(m.copy_items({u(t.src / "a.wav")}, u(t.src)));
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].message, (t.src / "a.wav").string() + " cannot be copied or moved onto itself.");
    }
    {
        // Without a language file every key shows itself.
        skinner::Properties bare(fw::default_skin("Settings.skin"), skinner::Point{240, 320});
        fw::TestForm bare_owner(nullptr, &bare, u"", &journal);
        FormAnswers answers({u"btnClose"});
        Observed m(&bare_owner, &bare, u"Confirm5Way");
        m.set_paths_in_use({u(t.dst / "a.wav")});
        EXPECT_FALSE(m.copy_items({u(t.src / "a.wav")}, u(t.dst)));
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].caption, "on_held_by_player_caption");
        EXPECT_EQ(answers.shown[0].message, "on_held_by_player");
        EXPECT_EQ(m.seen.front().caption, "on_progress_copy_caption");
    }
}

// Entries that no path reaches (a name holding "\\" or not UTF-8) are left where
// they are; however many a walk meets, the user is told once, after the
// operation: the first three by name as seen from the folder holding them all,
// then how many more.
TEST_F(ExplorerManagerTest, EntriesAWalkLeftAreToldInOneMessageAfterTheOperation) {
    for (const std::string operation : {"delete", "copy", "move"}) {
        SCOPED_TRACE(operation);
        SrcDst t("left_" + operation);
        const fs::path old = t.src / "Old";
        fs::create_directories(old / "sub");
        for (int i = 11; i >= 1; --i) make_file(old / ("..\\Precious" + std::to_string(100 + i) + ".wav"), 10);
        make_file(old / "sub" / "bad\xFFname.wav", 10);
        make_file(old / "inside.wav", 10);
        // Two left in two folders: each named from the folder holding both.
        const fs::path few = t.src / "Few";
        fs::create_directories(few / "sub");
        make_file(few / "a\\b.wav", 10);
        make_file(few / "sub" / "bad\xFFname.wav", 10);
        for (const fs::path& folder : {old, few}) {
            Observed m(owner.get(), settings.get(), u"Confirm5Way");
            FormAnswers answers({u"btnClose"}, [&](skinner::Form&) {
                EXPECT_FALSE(m.progress().is_visible()) << "told once the operation is over";
            });
            const Paths list{u(folder)};
            const bool done = operation == "delete" ? m.delete_items(list)
                              : operation == "copy" ? m.copy_items(list, u(t.dst))
                                                    : m.move_items(list, u(t.dst));
            EXPECT_TRUE(done);
            ASSERT_EQ(forms_of(answers), std::vector<std::string>{"Error"});
            EXPECT_EQ(answers.shown[0].caption, "Left in place");
            const std::string held = folder == old ? "\"..\\Precious101.wav\", \"..\\Precious102.wav\", "
                                                     "\"..\\Precious103.wav\" and 9 more"
                                                   : "\"a\\b.wav\", \"sub/bad\xEF\xBF\xBDname.wav\"";
            EXPECT_EQ(answers.shown[0].message,
                      folder.string() + " still holds " + held +
                          ": this program cannot delete, copy or move an entry whose name holds \"\\\" or is not "
                          "UTF-8 text.");
            EXPECT_TRUE(fs::exists(folder / "sub" / "bad\xFFname.wav"));
        }
        EXPECT_TRUE(fs::exists(old / "..\\Precious111.wav"));
        EXPECT_EQ(fs::exists(old / "inside.wav"), operation == "copy");
        EXPECT_EQ(fs::exists(t.dst / "Old" / "inside.wav"), operation != "delete");
    }
}

// A name or path put into a question or an error shows as it is: a backslash and
// "n" in it is no line break, a "%src%" or "%dst%" in it stays; the language file's
// own line breaks (a backslash and "n" in its text) still break.
TEST_F(ExplorerManagerTest, NamesInQuestionsAndErrorsShowAsTheyAre) {
    const fs::path texts = test::make_temp_subdir("names_texts") / "Lines.ln1";
    test::write_file(texts,
                     "on_delete_read_only Delete?\\n%src%\n"
                     "on_overwrite Replace?\\n%dst%\n"
                     "on_copy_error Not copied:\\n%src%\n"
                     "on_recursive_operation_error Into itself:\\n%src%\\ninto\\n%dst%\n"
                     "on_unreachable_entry In %dst%:\\n%src%\\nleft.\n"
                     "on_unreachable_entry_more and\\n%src% more\n");
    ASSERT_TRUE(settings->load_language(u(texts)));  // over the English texts
    using Lines = std::vector<std::string>;
    // What follows the path's last separator (a backslash is one too).
    auto file_name = [](const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); };
    struct Kind {
        const char* what;
        std::u16string button;
        std::function<void(ExplorerManager&, const std::u16string& name)> show;
        std::function<Lines(const std::string& name)> lines;  // shown for a name under "/m/"
    };
    const Kind kinds[] = {
        {"question with a path", u"btnNo",
         [](ExplorerManager& m, const std::u16string& name) { (void)m.on_delete_read_only(u"/m/" + name); },
         [](const std::string& name) {
             return Lines{"Delete?", "/m/" + name};
         }},
        {"question with a name", u"btnNo",
         [](ExplorerManager& m, const std::u16string& name) { (void)m.on_overwrite(u"/s/x", u"/m/" + name); },
         [&](const std::string& name) {
             return Lines{"Replace?", file_name(name)};
         }},
        {"error with a name", u"btnClose",
         [](ExplorerManager& m, const std::u16string& name) {
             (void)m.on_copy_error(u"/m/" + name, u"/d/x");
         },
         [&](const std::string& name) {
             return Lines{"Not copied:", file_name(name)};
         }},
        {"error with two paths", u"btnClose",
         [](ExplorerManager& m, const std::u16string& name) {
             m.on_recursive_operation_error(u"/m/" + name, u"/m/" + name + u"/s");
         },
         [](const std::string& name) {
             return Lines{"Into itself:", "/m/" + name, "into", "/m/" + name + "/s"};
         }},
        {"entries left in place", u"btnClose",
         [](ExplorerManager& m, const std::u16string& name) {
             (void)m.on_unreachable_entry(u"/m", name);
             EXPECT_TRUE(m.delete_items({}));  // told once the list operation ends
         },
         [](const std::string& name) {
             return Lines{"In /m:", "\"" + name + "\"", "left."};
         }},
        {"more entries left in place", u"btnClose",
         [](ExplorerManager& m, const std::u16string& name) {
             for (const char16_t* other : {u"x\\1", u"x\\2", u"x\\3"})
                 (void)m.on_unreachable_entry(u"/m", other);
             (void)m.on_unreachable_entry(u"/m/y", name);
             EXPECT_TRUE(m.delete_items({}));
         },
         [](const std::string&) {
             return Lines{"In /m:", "\"x\\1\", \"x\\2\", \"x\\3\" and", "1 more", "left."};
         }},
    };
    // Names that hold a backslash and "n", a backslash alone, the placeholders.
    for (const std::string name : {"odd\\name.wav", "a\\b.wav", "%dst%\\%src%.wav"}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.what) + ": " + name);
            FormAnswers answers({kind.button});
            Observed m(owner.get(), settings.get(), u"Confirm5Way");
            kind.show(m, liba::from_utf8(name));
            ASSERT_EQ(answers.shown.size(), 1u);
            EXPECT_EQ(answers.shown[0].lines, kind.lines(name));
        }
    }
}

TEST_F(ExplorerManagerTest, CancelTappedDuringACopyEndsItAtTheNextChunk) {
    SrcDst t("cancel");
    make_file(t.src / "first.wav", 1000);
    make_file(t.src / "big.wav", 4 * 32768 + 17);
    make_file(t.src / "last.wav", 10);
    FormAnswers none({});  // no error is shown for a cancel
    Observed m(owner.get(), settings.get(), u"Confirm5Way");
    int chunks = 0;
    m.before_step = [&](const std::u16string& source, double file) {
        if (name_of(source) != "big.wav" || file <= 0 || file >= 1) return;
        if (++chunks == 1) {
            // A second tap changes nothing.
            EXPECT_TRUE(tap_control(m.progress(), u"btnCancel"));
            EXPECT_TRUE(tap_control(m.progress(), u"btnCancel"));
        }
    };
    EXPECT_FALSE(m.copy_items({u(t.src / "first.wav"), u(t.src / "big.wav"), u(t.src / "last.wav")}, u(t.dst)));
    EXPECT_EQ(chunks, 1);
    EXPECT_TRUE(m.progress().is_cancelled());
    EXPECT_TRUE(same_file(t.src / "first.wav", t.dst / "first.wav"));
    EXPECT_FALSE(fs::exists(t.dst / "big.wav"));
    EXPECT_FALSE(fs::exists(t.dst / "last.wav"));
    EXPECT_FALSE(m.progress().is_visible());
}

// ---- Kept chunks ----

const std::vector<uint8_t> kTitle = {'L', 'I', 'S', 'T', 10, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 0, 0};
const std::vector<uint8_t> kOldAudio = test::ramp_bytes(2000, 5);

fs::path kept_of(const fs::path& file) {
    return liba::to_utf8(audio::kept_chunks_path(u(file)));
}

// A PCM file of old audio followed by a title, as other programs lay it out.
void write_titled_wav(const fs::path& file) {
    fs::create_directories(file.parent_path());
    test::write_pcm_wav(file, 1, 16, 11025, kOldAudio);
    auto bytes = test::read_file(file);
    bytes.insert(bytes.end(), kTitle.begin(), kTitle.end());
    const uint32_t riff = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[size_t(4 + i)] = uint8_t(riff >> (8 * i));
    test::write_file(file, bytes);
}

// The file holds its old audio, then the new, then its title again.
void expect_whole(const fs::path& file) {
    const auto bytes = test::read_file(file), data = test::wav_data(file);
    ASSERT_GT(bytes.size(), kTitle.size());
    EXPECT_TRUE(std::equal(kTitle.begin(), kTitle.end(), bytes.end() - long(kTitle.size())));
    EXPECT_EQ(data.size(), kOldAudio.size() + 600);
    EXPECT_TRUE(std::equal(kOldAudio.begin(), kOldAudio.end(), data.begin()));
}

// A Record After as a copy of the program runs it: the file locked and noted,
// 300 frames of new audio written over its title, which is kept beside it until
// the stop puts it back (into the file wherever it then is) and forgets the note.
class RecordAfter {
  public:
    explicit RecordAfter(const fs::path& file)
        : path_(u(file)), lock_(recovery::lock_file(path_)), writer_(path_, true) {
        EXPECT_GE(lock_, 0);
        EXPECT_TRUE(recovery::note(recovery::Note::kept_chunks, path_));
        const std::vector<int16_t> frames(300, 1234);
        writer_.on_data(audio::PCMData(SharedBuffer(int(frames.size() * 2), frames.data()),
                                       audio::PCMFormat(1, 16, 11025)));
        EXPECT_TRUE(writer_.is_ok());
        EXPECT_TRUE(fs::exists(kept_of(file)));
    }
    ~RecordAfter() { stop(); }
    void stop() {
        if (lock_ < 0) return;
        EXPECT_TRUE(writer_.close());
        if (!os::FileInfo(audio::kept_chunks_path(path_)).exists())
            recovery::forget(recovery::Note::kept_chunks, path_);
        recovery::unlock_file(lock_);
    }

  private:
    std::u16string path_;
    int lock_;
    audio::FileWriterWAVPCM writer_;
};

// The forms shown, each as "form caption: message".
std::vector<std::string> shown(const FormAnswers& answers) {
    std::vector<std::string> texts;
    for (const FormAnswers::Shown& form : answers.shown)
        texts.push_back(form.form + " " + form.caption + ": " + form.message);
    return texts;
}

// The error that a recording holds a file, which the error names `name`.
std::string held_error(const std::string& name) {
    return "Error Being recorded: A recording holds " + name +
           ": it, and every folder that holds it, cannot be deleted, moved or renamed while that recording runs.";
}

// src and dst in the test's own folders and registry, where a Document starts.
class ExplorerKeptChunks : public FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        // The documents folder is looked up once a process: looked up before the
        // test's own folders move it, it stays the program's for the tests after
        // this one, whose folder this test removes.
        (void)os::get_special_folder(os::CSIDL_PERSONAL);
        own = std::make_unique<test::OwnFolders>(::testing::UnitTest::GetInstance()->current_test_info()->name());
        (void)take_notices();
    }
    void TearDown() override {
        own.reset();
        FormsTest::TearDown();
    }

    // Fresh src and dst folders.
    void clear() {
        for (const fs::path& folder : {src(), dst()}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
    }
    fs::path src() const { return own->root / "src"; }
    fs::path dst() const { return own->root / "dst"; }

    // What a crash during a Record After on `file` leaves (new audio over its
    // title, the title kept beside it, the file noted), with a.wav.bm beside it:
    // the recording ran on a copy, taken mid-way.
    void crash_leftover(const fs::path& file) {
        const fs::path work = own->root / "work.wav";
        write_titled_wav(work);
        fs::create_directories(file.parent_path());
        {
            RecordAfter recording(work);
            fs::copy_file(work, file);
            fs::copy_file(kept_of(work), kept_of(file));
        }
        fs::remove(work);
        ASSERT_TRUE(recovery::note(recovery::Note::kept_chunks, u(file)));
        make_file(file.string() + ".bm", 48, 'm');
    }

    static std::vector<std::u16string> noted() {
        std::vector<std::u16string> paths = recovery::notes(recovery::Note::kept_chunks);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // The kept files anywhere in src and dst.
    std::vector<fs::path> kept_files() const {
        std::vector<fs::path> found;
        for (const fs::path& folder : {src(), dst()})
            for (const auto& e : fs::recursive_directory_iterator(folder))
                if (e.path().string().ends_with(".chunks")) found.push_back(e.path());
        std::sort(found.begin(), found.end());
        return found;
    }

    // A start of the program, and what it told.
    std::vector<std::u16string> start() {
        { Document doc; }
        std::vector<std::u16string> keys;
        for (const Notice& n : take_notices()) keys.push_back(n.key);
        return keys;
    }

    // Deletes `item`, moves it into dst or renames it to "b", by `what`; expects
    // that refused with the one error that a recording holds the file the error
    // names `held`. The files the progress form showed.
    std::vector<std::string> refused(const std::string& what, const fs::path& item, const std::string& held) {
        FormAnswers answers({u"btnClose"});
        Observed m(owner.get(), settings.get(), u"Confirm5Way");
        const Paths items{u(item)};
        EXPECT_FALSE(what == "delete"   ? m.delete_items(items)
                     : what == "rename" ? m.rename_item(items[0], u"b")
                                        : m.move_items(items, u(dst())));
        EXPECT_EQ(shown(answers), std::vector<std::string>{held_error(held)});
        return m.files();
    }

    std::unique_ptr<test::OwnFolders> own;
};

// Delete, rename, move and copy, of the file or of a folder that holds it: its
// kept chunks go or follow it with its bookmarks, its note
// goes or follows, a copy gets a note of its own, and the next start puts the
// chunks back wherever the file now is without a word.
TEST_F(ExplorerKeptChunks, KeptChunksAndTheirNoteGoWhereTheFileGoes) {
    struct Case {
        std::string what;
        bool folder;
        std::vector<std::string> now;  // where the file is afterwards, below the test's folder
    };
    const Case cases[] = {
        {"delete", false, {}},
        {"rename", false, {"src/b.wav"}},
        {"move", false, {"dst/a.wav"}},
        {"copy", false, {"dst/a.wav", "src/a.wav"}},
        {"delete", true, {}},
        {"move", true, {"dst/F/a.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + (c.folder ? " folder" : " file"));
        clear();
        const fs::path file = c.folder ? src() / "F" / "a.wav" : src() / "a.wav";
        crash_leftover(file);
        // Made writable on its way, as the bookmark file is.
        if (c.what == "rename") set_read_only(kept_of(file));
        FormAnswers none({});
        Observed m(owner.get(), settings.get(), u"Confirm5Way");
        const Paths item{u(c.folder ? file.parent_path() : file)};
        EXPECT_TRUE(c.what == "delete"   ? m.delete_items(item)
                    : c.what == "rename" ? m.rename_item(item[0], u"b.wav")
                    : c.what == "move"   ? m.move_items(item, u(dst()))
                                         : m.copy_items(item, u(dst())));
        std::vector<fs::path> kept;
        std::vector<std::u16string> notes;
        for (const std::string& at : c.now) {
            const fs::path now = own->root / at;
            EXPECT_TRUE(fs::exists(now.string() + ".bm")) << at;
            kept.push_back(kept_of(now));
            notes.push_back(u(now));
        }
        EXPECT_EQ(kept_files(), kept);
        EXPECT_EQ(noted(), notes);
        EXPECT_EQ(start(), std::vector<std::u16string>{});
        for (const std::string& at : c.now) expect_whole(own->root / at);
        EXPECT_EQ(kept_files(), std::vector<fs::path>{});
        EXPECT_EQ(noted(), std::vector<std::u16string>{});
    }
}

// A Record After of another copy of the program holds the file: the explorer
// refuses to delete, move or rename it, alone or in its folder, with the error
// that a recording holds it. The file stays where that recording writes, with
// its kept chunks, and its stop puts them back.
TEST_F(ExplorerKeptChunks, AFileAnotherCopyRecordsIntoIsNeitherDeletedNorMovedNorRenamed) {
    struct Case {
        std::string what;
        bool folder;
        std::string held;  // the name the error gives
    };
    const Case cases[] = {
        {"delete", false, "a.wav"}, {"rename", false, "a.wav"}, {"move", false, "a.wav"},
        {"delete", true, "F/a.wav"}, {"rename", true, "F/a.wav"}, {"move", true, "F/a.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + (c.folder ? " folder" : " file"));
        clear();
        const fs::path file = c.folder ? src() / "F" / "a.wav" : src() / "a.wav";
        write_titled_wav(file);
        {
            RecordAfter recording(file);
            (void)refused(c.what, c.folder ? file.parent_path() : file, c.held);
            EXPECT_EQ(kept_files(), std::vector<fs::path>{kept_of(file)});
            EXPECT_EQ(noted(), std::vector<std::u16string>{u(file)});
        }
        expect_whole(file);
        EXPECT_EQ(kept_files(), std::vector<fs::path>{});
        EXPECT_EQ(noted(), std::vector<std::u16string>{});
        EXPECT_EQ(start(), std::vector<std::u16string>{});
    }
}

// A file that a recording holds is not replaced by a copy or move of another
// file of its name, nor deleted when its recording started after the delete
// did: each is refused with the error that the recording holds it, and the
// bookmarks of the file not taken along stay.
TEST_F(ExplorerKeptChunks, AFileARecordingHoldsIsNeitherReplacedNorDeletedOnceTheOperationRuns) {
    for (const std::string what : {"copy onto", "move onto", "delete"}) {
        SCOPED_TRACE(what);
        clear();
        const fs::path held = dst() / "a.wav", other = src() / "a.wav";
        write_titled_wav(held);
        make_file(other, 3000, 'o');
        make_file(other.string() + ".bm", 48, 'm');
        make_file(src() / "first.wav", 100, 'f');
        std::optional<RecordAfter> recording;
        FormAnswers answers({u"btnClose"});
        Observed m(owner.get(), settings.get(), u"Confirm5Way");
        if (what == "delete") {
            // The recording starts while the delete runs, after its first file.
            m.before_step = [&](const std::u16string& source, double) {
                if (name_of(source) == "first.wav" && !recording) recording.emplace(held);
            };
            EXPECT_FALSE(m.delete_items({u(src() / "first.wav"), u(held)}));
            EXPECT_FALSE(fs::exists(src() / "first.wav"));
        } else {
            recording.emplace(held);
            const Paths items{u(other)};
            EXPECT_FALSE(what == "copy onto" ? m.copy_items(items, u(dst())) : m.move_items(items, u(dst())));
            EXPECT_EQ(fs::file_size(other), 3000u);
            EXPECT_TRUE(fs::exists(other.string() + ".bm"));
            EXPECT_FALSE(fs::exists(held.string() + ".bm"));
        }
        EXPECT_EQ(shown(answers), std::vector<std::string>{held_error("a.wav")});
        recording.reset();
        expect_whole(held);
    }
}

// Another copy of the program records after Old03/a.wav, among 19 other files: a
// delete, move or rename of the folder, or of the file, is refused before anything
// is touched, with one message naming the file the recording holds. The recording
// keeps its bookmarks and kept chunks beside it and its stop puts the chunks back.
TEST_F(ExplorerKeptChunks, WhatARecordingOfAnotherCopyHoldsIsRefusedBeforeAnythingIsTouched) {
    clear();
    const fs::path folder = src() / "Old03", file = folder / "a.wav";
    write_titled_wav(file);
    for (int i = 1; i <= 19; ++i) {
        std::string name = "n";
        name += std::to_string(i);
        make_file(folder / (name + ".wav"), 100, char('a' + i));
    }
    test::ChildProcess copy({std::string(TOLVANE_BIN_DIR) + "/record_after_helper", file.string()});
    ASSERT_EQ(copy.read_line(120000), "recording");
    const fs::path bookmarks = file.string() + ".bm";
    ASSERT_TRUE(fs::exists(bookmarks));
    ASSERT_TRUE(fs::exists(kept_of(file)));
    const auto entries = [&] {
        std::vector<fs::path> all;
        for (const fs::path& top : {src(), dst()})
            for (const auto& e : fs::recursive_directory_iterator(top)) all.push_back(e.path());
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<fs::path> before = entries();
    ASSERT_EQ(before.size(), 23u);  // Old03 and its 22 entries

    struct Case {
        std::string what;
        fs::path item;
        std::string held;  // the name the error gives
    };
    const Case cases[] = {
        {"delete", folder, "Old03/a.wav"}, {"move", folder, "Old03/a.wav"}, {"rename", folder, "Old03/a.wav"},
        {"delete", file, "a.wav"},         {"move", file, "a.wav"},         {"rename", file, "a.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + " " + c.item.filename().string());
        // Refused up front: not a step of the operation was taken.
        EXPECT_EQ(refused(c.what, c.item, c.held), std::vector<std::string>{});
        EXPECT_EQ(entries(), before);
    }

    copy.close_input();
    EXPECT_EQ(copy.wait(60000), 0);
    EXPECT_TRUE(fs::exists(bookmarks));
    EXPECT_EQ(kept_files(), std::vector<fs::path>{});
    const auto bytes = test::read_file(file);
    EXPECT_TRUE(std::equal(kTitle.begin(), kTitle.end(), bytes.end() - long(kTitle.size())));
    EXPECT_GT(test::wav_data(file).size(), kOldAudio.size());
    EXPECT_EQ(noted(), std::vector<std::u16string>{});
}

}  // namespace
