// The main window on the default skins with a Document: its construction and show,
// the 50 ms tick (a failed recording, files that cannot be played, the display
// time-out) and its view, and the link commands from a second process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_helpers.h"
#include "app/document.h"
#include "app/notices.h"
#include "app/recovery_notes.h"
#include "app/settings_skin.h"
#include "base/file.h"
#include "base/mutex.h"
#include "base/path.h"
#include "base/utf.h"
#include "link/comm_clipboard.h"
#include "link/comm_module.h"
#include "link/comm_requests.h"
#include "link/serializable.h"
#include "platform/audio.h"
#include "platform/audio/fake/fake_audio.h"
#include "platform/run_at_time.h"
#include "platform/screen.h"
#include "platform/system_time.h"
#include "skinner/pocketpc/menu_entry.h"
#include "support/child_process.h"
#include "support/local_time.h"
#include "support/small_card.h"
#include "support/tagged_mp3.h"
#include "support/test_support.h"
#include "ui/app_smoke.h"
#include "ui/file_manager.h"
#include "ui/form_answers.h"
#include "ui/main_form.h"
#include "ui/main_form_fixture.h"

namespace {

using ui_test::documents;
using ui_test::MainFormTest;
using ui_test::ProbeView;
using ui_test::sox_tone;
using ui_test::u16;
namespace fs = std::filesystem;

// The one message of a Record Into that was not inserted: the recording's caption and
// the text of `key` naming the file that keeps the recording.
void expect_insert_told(const std::vector<ui_test::FormAnswers::Shown>& shown, const skinner::Properties& texts,
                        const char16_t* key, const char16_t* kept) {
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, liba::to_utf8(texts.translate(u"on_recording_error_caption")));
    EXPECT_EQ(shown[0].message, liba::to_utf8(make_message(texts.translate(key), {{u"%src%", kept}})));
}

// ---- construction and show --------------------------------------------------------

TEST_F(MainFormTest, ItIsBuiltHiddenWithTheExplorerShownAndTheModeOfTheSettings) {
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        doc->set_play_mode(PlayMode(mode));
        MainForm& f = make_form();
        EXPECT_FALSE(f.is_visible());
        EXPECT_TRUE(f.get_explorer().get_own_visible());
        EXPECT_FALSE(f.get_levels().get_own_visible());
        EXPECT_FALSE(f.get_equalizer().get_own_visible());
        EXPECT_FALSE(f.get_more_controls().get_own_visible());
        EXPECT_EQ(f.btnMode.get_state(), 0);
        EXPECT_FALSE(f.checkVAS.is_enabled());
        EXPECT_FALSE(f.frmSpeed.is_enabled());
        EXPECT_FALSE(f.checkStereo.is_enabled());
        skinner::MenuEntry mode_entry;
        f.get_mode_item().get_menu_entry(mode_entry);
        EXPECT_EQ(mode_entry.image, mode);
        EXPECT_TRUE(mode_entry.separator_after);
        // The form hears each notification before its panels.
        const std::vector<Document::View*> order = {&f, &f.get_explorer(), &f.get_levels(), &f.get_equalizer(),
                                                    &f.get_more_controls()};
        EXPECT_EQ(doc->get_views(), order);
        form.reset();
        EXPECT_TRUE(doc->get_views().empty());
    }
}

TEST_F(MainFormTest, ShowNotifiesOnlyWhenTheWindowAppearsAndLogsItsPlace) {
    MainForm& f = make_form();
    ProbeView probe;
    (void)take_log();
    f.show(true);
    EXPECT_TRUE(f.is_visible());
    EXPECT_EQ(probe.heard, 1);
    f.show(true);
    EXPECT_EQ(probe.heard, 1) << "an already visible window notifies nobody";
    const skinner::Point size = f.get_window_size(), at = f.get_window_position();
    const std::string place = "Size =" + std::to_string(size.x) + " " + std::to_string(size.y) + "\n" +
                              "Position =" + std::to_string(at.x) + " " + std::to_string(at.y) + "\n";
    const std::string log = take_log();
    EXPECT_NE(log.find(place + place), std::string::npos) << log;
    f.show(false);
    EXPECT_FALSE(f.is_visible());
    EXPECT_EQ(probe.heard, 1);
}

TEST_F(MainFormTest, TheWindowMatchesItsReviewedPictures) {
    for (skinner::Point screen : {skinner::Point{240, 320}, skinner::Point{320, 240}, skinner::Point{480, 640},
                                  skinner::Point{640, 480}}) {
        SCOPED_TRACE(screen.x);
        form.reset();
        doc.reset();
        open(screen);
        doc = std::make_unique<Document>();
        // A folder of the test's own, with no file in it. The folder box shows the end
        // of a path, after an ellipsis when it is longer: a name longer than the box
        // at every size is all it shows, the same on every machine.
        const fs::path empty = test::temp_dir() / "pictures" /
                               "An empty folder of this test, named the same on every machine it runs on";
        fs::create_directories(empty);
        doc->get_settings().explorer_folder = u16(empty);
        make_form().show(true);
        pump();
        expect_screen_matches("main_form_" + std::to_string(screen.x) + "x" + std::to_string(screen.y) + ".png");
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    }
}

// ---- the tick -----------------------------------------------------------------------

// A new PCM recording in the documents folder of 4 s of tone from a file, as fast
// as it is taken. With disk_bytes, the disk fills after that many bytes of it: set
// before the recording starts, since its writer opens the file on a thread of its
// own, perhaps at once.
void record_tone(Document& doc, int64_t disk_bytes = -1) {
    AppSettings& s = doc.get_settings();
    s.codec = u"PCM";
    s.samples = 22050;
    platform::use_file_audio(sox_tone(test::temp_dir() / "input.wav", 22050, 1, 4.0), {}, platform::Pacing::unpaced);
    // The name the recording takes: the first free number.
    std::u16string first;
    for (int n = 1; first.empty() || fs::exists(liba::to_utf8(first)); ++n)
        first = u16(documents()) + u"/" + s.prefix + liba::from_utf8(std::to_string(n)) + u".wav";
    if (disk_bytes >= 0) os::inject_short_write(first, disk_bytes);
    ASSERT_TRUE(doc.start_new_recording(u16(documents())));
    if (disk_bytes >= 0) {
        ASSERT_EQ(liba::to_utf8(doc.get_record_path()), liba::to_utf8(first));
    }
}

TEST_F(MainFormTest, AWriterThatFailsWhileRecordingIsStoppedThenToldOnce) {
    MainForm& f = make_form();
    f.show(true);
    ASSERT_NO_FATAL_FAILURE(record_tone(*doc, 30000));
    const std::u16string file = doc->get_record_path();
    ui_test::FormAnswers answers({u"btnClose"}, [&](skinner::Form&) {
        // Told once the file is closed; the ticks inside the message take their step.
        EXPECT_FALSE(doc->is_recording());
        EXPECT_NE(f.get_timer_id(), 0);
    });
    // The recorder and the writer run on threads of their own: wait for the failure by
    // the wall clock, generously, so that a busy machine only makes the test slower.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (doc->is_recording() && std::chrono::steady_clock::now() < give_up) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 20; ++i) tick();  // ticks go on after the stop
    EXPECT_FALSE(doc->is_recording());
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].form, "Error");
    EXPECT_EQ(answers.shown[0].caption, liba::to_utf8(store(smoke::Skin::Main).translate(u"on_recording_error_caption")));
    EXPECT_EQ(answers.shown[0].message, liba::to_utf8(store(smoke::Skin::Main).translate(u"on_recording_error")));
    // What was written before the failure is a whole file.
    const auto info = test::run({"sox", "--i", "-s", liba::to_utf8(file)});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_GT(std::atoi(info.out.c_str()), 0) << info.out;
}

// The input opens in no format at all: the user is told the recording could
// not start, not that the card is full.
TEST_F(MainFormTest, AnInputThatCannotRecordGivesItsOwnErrorForm) {
    MainForm& f = make_form();
    f.show(true);
    platform::use_file_audio({}, {}, platform::Pacing::unpaced);
    ui_test::FormAnswers answers({u"btnClose"});
    EXPECT_FALSE(doc->start_new_recording(u16(documents())));
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_FALSE(doc->is_recording());
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].message,
              liba::to_utf8(store(smoke::Skin::Main).translate(u"on_recording_input_error")));
}

// A recording that cannot begin says why at once: Record with no folder that takes
// a file (the settings' folder under a plain file, the documents gone), and the
// explorer's Record Over of a read-only file, which stays as it was.
TEST_F(MainFormTest, ARecordingThatCannotStartShowsWhy) {
    MainForm& f = make_form();
    f.show(true);
    const fs::path folder = test::make_temp_subdir("record_refused");
    test::write_file(folder / "plain", "x");
    const fs::path locked = sox_tone(folder / "locked.wav", 22050, 1, 0.5);
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto before = test::read_file(locked);
    AppSettings& s = doc->get_settings();
    s.use_default_folder = true;
    s.date_folder = false;
    s.record_folder = u16(folder / "plain" / "sub");
    f.get_explorer().show_folder(u16(folder), false);
    ASSERT_TRUE(f.get_explorer().select_path(u16(locked)));
    struct Case {
        const char16_t* command;
        const char16_t* key;
    } cases[] = {{u"Record", u"on_record_start_error"}, {u"Overwrite", u"on_record_file_error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(liba::to_utf8(c.command));
        ui_test::FormAnswers answers({u"btnClose"});
        const fs::path away = folder / "documents-away";
        fs::rename(documents(), away);
        f.execute_command(c.command);
        fs::rename(away, documents());
        EXPECT_FALSE(doc->is_recording());
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].form, "Error");
        EXPECT_EQ(answers.shown[0].caption,
                  liba::to_utf8(store(smoke::Skin::Main).translate(u"on_recording_error_caption")));
        EXPECT_EQ(answers.shown[0].message, liba::to_utf8(store(smoke::Skin::Main).translate(c.key)));
    }
    EXPECT_TRUE(test::read_file(locked) == before);
}

// A merge that cannot be completed keeps the target and the recording, and says so once.
TEST_F(MainFormTest, AnInsertThatCannotBeMergedIsReportedOnce) {
    MainForm& f = make_form();
    f.show(true);
    const fs::path folder = test::make_temp_subdir("insert_merge");
    const auto target = sox_tone(folder / "target.wav", 22050, 1, 1.0);
    platform::use_file_audio(sox_tone(test::temp_dir() / "insert_input.wav", 22050, 1, 1.0), {},
                             platform::Pacing::unpaced);
    ASSERT_TRUE(doc->insert_recording(u16(target), 1000));
    ASSERT_TRUE(test::wait_until([&] { return doc->get_length_bytes() > 0; }));
    const std::string garbage = "no longer a sound file";
    test::write_file(target, garbage);
    ui_test::FormAnswers answers({u"btnClose"});
    EXPECT_TRUE(doc->stop(nullptr));
    for (int i = 0; i < 20; ++i) tick();
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].message, liba::to_utf8(store(smoke::Skin::Main).translate(u"on_insert_error")));
    EXPECT_EQ(test::read_file(target), std::vector<uint8_t>(garbage.begin(), garbage.end()));
    EXPECT_TRUE(fs::exists(folder / "insert1.wav"));
    fs::remove_all(folder);
}

// Record Into on a card that fills: the recording stops, the insert is not
// made, and one message says both and names the file that keeps the recording.
TEST_F(MainFormTest, ARecordIntoStoppedByAFullCardSaysWhereTheRecordingIsKept) {
    MainForm& f = make_form();
    f.show(true);
    const fs::path folder = test::make_temp_subdir("insert_full");
    const fs::path target = folder / "target.mp3";
    const auto made = test::run({"sox", "-n", "-r", "22050", "-c", "1", "-C", "64", target.string(), "synth", "1.0",
                                 "sine", "440", "vol", "0.5"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto target_before = test::read_file(target);
    // In real time: the encoder never falls behind an input that comes at once.
    platform::use_file_audio(sox_tone(test::temp_dir() / "insert_full_input.wav", 22050, 1, 20.0), {},
                             platform::Pacing::paced);
    // The card takes no more of the recording, nor of the merged file its stop makes.
    for (const char* name : {"insert1.tmp", "insert2.tmp"}) os::inject_short_write(u16(folder / name), 4000);
    ASSERT_TRUE(doc->insert_recording(u16(target), 1000));
    ui_test::FormAnswers answers({u"btnClose"});
    // The recorder and the writer run on threads of their own: wait for the failure by
    // the wall clock, generously, so that a busy machine only makes the test slower.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (doc->is_recording() && std::chrono::steady_clock::now() < give_up) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_FALSE(doc->is_recording());
    EXPECT_TRUE(test::read_file(target) == target_before);
    EXPECT_TRUE(fs::exists(folder / "insert1.mp3"));
    expect_insert_told(answers.shown, store(smoke::Skin::Main), u"on_insert_stopped_error", u"insert1.mp3");
    fs::remove_all(folder);
}

// The bench on a real card of 4 MB (a tmpfs), mounted before the Document starts
// the threads that write its recordings, so that they write to the card too.
class MainFormCardTest : public MainFormTest {
  protected:
    void SetUp() override {
        card = std::make_unique<test::SmallCard>("card", 4 << 20);
        ASSERT_TRUE(card->is_mounted()) << card->failure();
        MainFormTest::SetUp();
    }
    void TearDown() override {
        MainFormTest::TearDown();
        card.reset();
    }
    std::unique_ptr<test::SmallCard> card;
};

// Record Into on a card too small for the merged file (filled once the recording
// is in): the file is unchanged, the recording is kept beside it, and the one
// message names the full card and the file that keeps the recording.
TEST_F(MainFormCardTest, ARecordIntoWhoseMergeFindsTheCardFullSaysSoAndWhereTheRecordingIsKept) {
    MainForm& f = make_form();
    f.show(true);
    const fs::path target = sox_tone(card->path() / "target.wav", 22050, 1, 20.0);
    const auto target_before = test::read_file(target);
    // One second of input, all of it in the recording before the card fills.
    platform::use_file_audio(sox_tone(test::temp_dir() / "insert_card_input.wav", 22050, 1, 1.0), {},
                             platform::Pacing::unpaced);
    ASSERT_TRUE(doc->insert_recording(u16(target), 1000));
    ASSERT_TRUE(test::wait_until([&] { return doc->get_length_bytes() >= 40000; }));
    ASSERT_TRUE(card->fill(64 * 1024));
    ui_test::FormAnswers answers({u"btnClose"});
    EXPECT_TRUE(doc->stop(nullptr));
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_TRUE(test::read_file(target) == target_before);
    EXPECT_TRUE(fs::exists(card->path() / "insert1.wav"));
    EXPECT_FALSE(fs::exists(card->path() / "insert2.tmp"));
    expect_insert_told(answers.shown, store(smoke::Skin::Main), u"on_insert_full_error", u"insert1.wav");
}

// The card fills as a recording stops, so its close cannot write the end: the
// user is told once, as a failure while recording is.
TEST_F(MainFormTest, AStopWhoseCloseCannotWriteTheEndIsReportedOnce) {
    MainForm& f = make_form();
    f.show(true);
    const fs::path folder = test::make_temp_subdir("close_full");
    doc->get_settings().codec = u"mp3";
    platform::use_file_audio(sox_tone(test::temp_dir() / "close_input.wav", 22050, 1, 1.0), {},
                             platform::Pacing::unpaced);
    ASSERT_TRUE(doc->start_new_recording(u16(folder)));
    const fs::path file = liba::to_utf8(doc->get_record_path());
    ASSERT_TRUE(test::wait_until([&] { return doc->get_length_bytes() > 0; }));
    ui_test::FormAnswers answers({u"btnClose"});
    {
        // What the encoder and the write cache still hold cannot go in.
        const rlim_t size = fs::file_size(file);
        const auto handler = signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit full = old;
        full.rlim_cur = size;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        f.execute_command(u"Stop");
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, handler);
    }
    EXPECT_FALSE(doc->is_recording());
    for (int i = 0; i < 20; ++i) tick();
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].form, "Error");
    EXPECT_EQ(answers.shown[0].caption,
              liba::to_utf8(store(smoke::Skin::Main).translate(u"on_recording_close_error_caption")));
    EXPECT_EQ(answers.shown[0].message,
              liba::to_utf8(store(smoke::Skin::Main).translate(u"on_recording_close_error")));
    // Its end could not be mended at the stop either: a later start mends it. The
    // file goes with the folder, and so does its note, which would be told.
    EXPECT_TRUE(recovery::is_noted(recovery::Note::recording, u16(file)));
    recovery::forget(recovery::Note::recording, u16(file));
    fs::remove_all(folder);
}

// A bookmark that cannot be saved (a full disk) is said, while playing and while
// recording, once; it stays in the list for the session.
TEST_F(MainFormTest, ABookmarkThatCannotBeSavedIsSaid) {
    MainForm& f = make_form();
    f.show(true);
    const fs::path played = sox_tone(test::temp_dir() / "marked.wav", 22050, 1, 1.0);
    const skinner::Properties& texts = store(smoke::Skin::Main);
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "playing");
        if (recording) {
            ASSERT_NO_FATAL_FAILURE(record_tone(*doc));
        } else {
            ASSERT_TRUE(play_held({played}, 0));
        }
        const std::u16string audio = recording ? doc->get_record_path() : u16(played);
        const fs::path marks = liba::to_utf8(audio) + ".bm";
        os::inject_short_write(audio + u".bm", 10);
        {
            ui_test::FormAnswers answers({u"btnClose"});
            f.execute_command(u"NewBookmark");
            for (int i = 0; i < 5; ++i) tick();
            ASSERT_EQ(answers.shown.size(), 1u);
            EXPECT_EQ(answers.shown[0].form, "Error");
            EXPECT_EQ(answers.shown[0].caption, liba::to_utf8(texts.translate(u"on_save_bookmark_error_caption")));
            const std::string name = fs::path(liba::to_utf8(audio)).filename().string();
            EXPECT_NE(answers.shown[0].message.find("\"" + name + "\""), std::string::npos) << answers.shown[0].message;
        }
        EXPECT_EQ(doc->get_bookmarks().size(), 1);
        EXPECT_FALSE(fs::exists(marks));
        EXPECT_EQ(doc->is_recording(), recording);
        os::clear_short_writes();
        EXPECT_TRUE(doc->stop(nullptr));
    }
}

// A path or name that a message of the tick names shows as it is: a backslash and
// "n" in it is no line break, a "%src%" in it stays; the language file's own line
// breaks still break.
TEST_F(MainFormTest, NamesInTheTicksMessagesShowAsTheyAre) {
    MainForm& f = make_form();
    f.show(true);
    const fs::path dir = test::make_temp_subdir("tick_names");
    test::write_file(dir / "Lines.ln1",
                     "on_chunks_waiting Kept\\nbeside:\non_save_bookmark_error Not saved:\\n%src%\n");
    ASSERT_TRUE(store(smoke::Skin::Main).load_language(u16(dir / "Lines.ln1")));  // over the English texts
    {
        // A notice with the path after it.
        add_notice(u"on_chunks_waiting", u" /m/new\\notes.wav", u"on_recording_error_caption");
        ui_test::FormAnswers answers({u"btnClose"});
        tick();
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].lines, (std::vector<std::string>{"Kept", "beside: /m/new\\notes.wav"}));
    }
    // The bookmark error with the file's name put in.
    ASSERT_TRUE(play_held({sox_tone(dir / "%src%.wav", 22050, 1, 1.0)}, 0));
    os::inject_short_write(u16(dir / "%src%.wav.bm"), 10);
    ui_test::FormAnswers answers({u"btnClose"});
    f.execute_command(u"NewBookmark");
    for (int i = 0; i < 5; ++i)
        tick();
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].lines, (std::vector<std::string>{"Not saved:", "%src%.wav"}));
    EXPECT_TRUE(doc->stop(nullptr));
}

// Files that a start's recovery kept are named in one message: the first three,
// then how many more. An insert that a crash interrupted may have been done
// before the program stopped, so the message never says it was not.
TEST_F(MainFormTest, FilesKeptAfterACrashAreNamedInOneMessage) {
    MainForm& f = make_form();
    f.show(true);
    std::vector<std::u16string> kept;
    for (int i = 1; i <= 5; ++i) kept.push_back(u"/m/Memo" + u16(std::to_string(i)) + u".wav");
    add_notice_of_files(u"on_insert_recovered", kept, u"on_files_more", u"on_recording_error_caption");
    ui_test::FormAnswers answers({u"btnClose"});
    for (int i = 0; i < 3; ++i) tick();
    ASSERT_EQ(answers.shown.size(), 1u);
    const std::string text = liba::to_utf8(store(smoke::Skin::Main).translate(u"on_insert_recovered"));
    EXPECT_EQ(answers.shown[0].message, text + " \"/m/Memo1.wav\", \"/m/Memo2.wav\", \"/m/Memo3.wav\" and 2 more");
    EXPECT_EQ(text.find("could not be inserted"), std::string::npos) << text;
}

// A failure met by the Document's own tick (voice activation's pause mark) is said
// after the tick, with the timer running, so the ticks go on under the message;
// a failure meanwhile waits for that message to close.
TEST_F(MainFormTest, ABookmarkFailureOfTheTickIsSaidWhileTheTicksGoOn) {
    MainForm& f = make_form();
    f.show(true);
    ASSERT_NO_FATAL_FAILURE(record_tone(*doc));
    os::inject_short_write(doc->get_record_path() + u".bm", 10);
    EXPECT_FALSE(doc->add_bookmark());
    int opened = 0;
    ui_test::FormAnswers answers({u"btnClose", u"btnClose"}, [&](skinner::Form&) {
        if (opened++ > 0) return;
        EXPECT_NE(f.get_timer_id(), 0);
        EXPECT_FALSE(doc->add_bookmark());
        f.on_timer_broadcast(f.get_timer_id());  // a tick under the message opens no other
    });
    tick();
    // The failure met under the first form is said once that one closes, and only once.
    EXPECT_EQ(answers.shown.size(), 2u);
    EXPECT_TRUE(doc->is_recording());
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(answers.shown.size(), 2u);
    EXPECT_TRUE(doc->is_recording());
    EXPECT_TRUE(doc->stop(nullptr));
}

TEST_F(MainFormTest, AWmaFileThatCannotBePlayedIsReportedOnce) {
    struct Case {
        const char* name;
        bool reported;
    } cases[] = {{"x.WMA", true}, {"x.wma", true}, {"x.mp3", false}};
    MainForm& f = make_form();
    f.show(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = test::temp_dir() / c.name;
        test::write_file(file, std::string(4000, 'x'));  // no format at all
        std::vector<std::u16string> buttons;
        if (c.reported) buttons.push_back(u"btnClose");
        ui_test::FormAnswers answers(buttons, [&](skinner::Form&) {
            EXPECT_FALSE(doc->is_playing());
            EXPECT_NE(f.get_timer_id(), 0);
        });
        EXPECT_FALSE(play_held({file}, 0));
        for (int i = 0; i < 10; ++i) tick();
        ASSERT_EQ(answers.shown.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(answers.shown[0].message, liba::to_utf8(settings_skin()->translate(u"NO_WMA")));
            EXPECT_EQ(answers.shown[0].caption, liba::to_utf8(settings_skin()->translate(u"NO_WMA_CAPTION")));
        }
        EXPECT_FALSE(doc->is_playing());
        EXPECT_TRUE(doc->is_ok()) << "the failed attempt has ended";
    }
}

// An entry that cannot be played is passed over by the play mode, as the end of
// a file is: a list plays on past it and Next still works; a single file
// repeated, or a list of which nothing plays, ends after one try or one round.
TEST_F(MainFormTest, ABadEntryIsPassedOverByThePlayMode) {
    const fs::path good = sox_tone(test::temp_dir() / "a.wav", 8000, 1, 1.0);
    const fs::path bad = test::temp_dir() / "gone.wav";
    const fs::path after = sox_tone(test::temp_dir() / "c.wav", 8000, 1, 1.0);
    make_form();
    struct Case {
        PlayMode mode;
        int plays;  // the entry that plays after the ticks; -1: none
    } cases[] = {{PlayMode::SingleOnce, -1},
                 {PlayMode::SingleRepeat, -1},
                 {PlayMode::PlaylistOnce, 2},
                 {PlayMode::PlaylistRepeat, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        doc->set_play_mode(c.mode);
        EXPECT_FALSE(play_held({good, bad, after}, 1));
        for (int i = 0; i < 5; ++i) tick();
        EXPECT_EQ(doc->is_playing(), c.plays != -1);
        EXPECT_TRUE(doc->is_ok());
        if (c.plays != -1) {
            EXPECT_EQ(doc->get_current_index(), c.plays);
            // The list is still there: back to its first entry.
            EXPECT_TRUE(doc->play_relative(-2));
            EXPECT_EQ(doc->get_current_index(), 0);
        }
        (void)doc->stop(nullptr);
    }
    doc->set_play_mode(PlayMode::PlaylistRepeat);
    EXPECT_FALSE(play_held({bad, bad, bad}, 0));
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_FALSE(doc->is_playing());
    EXPECT_TRUE(doc->is_ok());
}

// The Previous button steps back past an entry that cannot be played: one.wav
// plays, not three.wav again; back past the first entry a repeated list goes on
// from its last and a list played once stops.
TEST_F(MainFormTest, PreviousStepsBackPastABadEntry) {
    const fs::path one = sox_tone(test::temp_dir() / "one.wav", 8000, 1, 1.0);
    const fs::path gone = test::temp_dir() / "gone.wav";
    const fs::path three = sox_tone(test::temp_dir() / "three.wav", 8000, 1, 1.0);
    MainForm& f = make_form();
    f.show(true);
    pump();
    struct Case {
        PlayMode mode;
        std::vector<fs::path> list;
        int from;
        int plays;  // the entry that plays after the ticks; -1: none
    } cases[] = {{PlayMode::PlaylistOnce, {one, gone, three}, 2, 0},
                 {PlayMode::PlaylistRepeat, {one, gone, three}, 2, 0},
                 {PlayMode::PlaylistOnce, {gone, three}, 1, -1},
                 {PlayMode::PlaylistRepeat, {gone, three}, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        doc->set_play_mode(c.mode);
        ASSERT_TRUE(play_held(c.list, c.from));
        tick();  // the view enables Previous
        ASSERT_TRUE(ui_test::tap_control(f, u"btnRewind"));
        for (int i = 0; i < 5; ++i) tick();
        EXPECT_EQ(doc->is_playing(), c.plays != -1);
        EXPECT_TRUE(doc->is_ok());
        if (c.plays != -1) {
            EXPECT_EQ(doc->get_current_index(), c.plays);
        }
        (void)doc->stop(nullptr);
    }
}

TEST_F(MainFormTest, TheViewRefreshesByTheFlagsOfTheUpdate) {
    MainForm& f = make_form();
    const fs::path tone = sox_tone(test::temp_dir() / "stereo.wav", 22050, 2, 2.0);
    ASSERT_TRUE(play_held({tone}, 0));
    // Only the position: the buttons stay as they were.
    f.btnStop.set_enabled(false);
    f.on_document_changed(ViewUpdate(false, true, false));
    EXPECT_FALSE(f.btnStop.is_enabled());
    EXPECT_EQ(f.frmInfo.get_text(), doc->format_sample_rate() + u" " + doc->format_bits() + u" " + doc->format_bitrate());
    EXPECT_FALSE(f.frmInfo.get_text().empty());
    EXPECT_EQ(f.pbPosition.get_length(), doc->get_length_bytes());
    EXPECT_EQ(f.pbPosition.get_bookmarks(), &doc->get_bookmarks());
    // The state: buttons and lamps follow.
    f.on_document_changed(ViewUpdate(false, false, true));
    EXPECT_TRUE(f.btnStop.is_enabled());
    EXPECT_TRUE(f.btnNewMark.is_enabled());
    EXPECT_EQ(f.btnPlay.get_state(), 1);
    EXPECT_TRUE(f.checkStereo.is_checked());
    // Idle: no format text and the clock at zero.
    ASSERT_TRUE(doc->stop(nullptr));
    f.on_document_changed(ViewUpdate(false, false, true));
    EXPECT_TRUE(f.frmInfo.get_text().empty());
    EXPECT_EQ(f.Clock.get_lcd().get_text(), u"00:00");
    EXPECT_FALSE(f.btnStop.is_enabled());
    EXPECT_EQ(f.btnPlay.get_state(), 0);
    EXPECT_EQ(f.pbPosition.get_bookmarks(), nullptr);
}

// Over an MP3 file whose picture tag is much of the file, the position bar shows
// the audio's time as the clock does: the knob stands at the clock's share of the
// duration, a tap on the bar's middle goes to the middle of the audio, and each
// bookmark is marked where the knob stood when it was made.
TEST_F(MainFormTest, ThePositionBarOfATaggedMp3ShowsTheClocksTime) {
    for (const char* tool : {"sox", "lame", "ffmpeg"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    MainForm& f = make_form();
    f.show(true);
    const fs::path folder = test::make_temp_subdir("tagged_bar"), file = folder / "tagged.mp3";
    ASSERT_TRUE(test::make_tagged_mp3(file, test::TaggedMp3::lame, 10.0));
    ASSERT_TRUE(play_held({file}, 0));
    const auto update = [&] { f.on_document_changed(ViewUpdate(false, true, false)); };
    update();
    const double duration = doc->get_position() + doc->get_remaining_time();
    ASSERT_NEAR(duration, 10.0, 0.1);
    // Near 0:00 (the player's one pull read a few frames).
    EXPECT_LT(doc->get_position(), 0.2);
    EXPECT_NEAR(f.pbPosition.get_value(), doc->get_position() / duration, 1e-9);

    const skinner::ProgressRect middle = f.pbPosition.get_track_rect(0.5, f.pbPosition.get_orientation());
    tap(f, middle.position + middle.size / 2);
    EXPECT_NEAR(doc->get_position(), duration / 2, duration * 0.01);
    EXPECT_NEAR(f.pbPosition.get_value(), doc->get_position() / duration, 1e-9);

    std::vector<double> made;  // the clock's share when each bookmark was made
    for (double by : {0.0, -2.5, 4.0}) {
        ASSERT_TRUE(doc->seek_by(by));
        ASSERT_TRUE(doc->add_bookmark());
        made.push_back(doc->get_position() / duration);
    }
    update();
    std::vector<double> marks = f.pbPosition.get_marks();
    std::sort(made.begin(), made.end());
    std::sort(marks.begin(), marks.end());
    ASSERT_EQ(marks.size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) EXPECT_NEAR(marks[i], made[i], 1e-9) << i;
    ASSERT_TRUE(doc->stop(nullptr));
    fs::remove_all(folder);
}

TEST_F(MainFormTest, TicksKeepTheDisplayAwakeOnlyWhileSomethingPlays) {
    make_form();
    tick();
    EXPECT_FALSE(platform::is_kept_awake());
    const fs::path tone = sox_tone(test::temp_dir() / "awake.wav", 8000, 1, 1.0);
    ASSERT_TRUE(play_held({tone}, 0));
    tick();
    EXPECT_TRUE(platform::is_kept_awake());
    EXPECT_TRUE(form->get_display_time_out().is_play_time_out());
    ASSERT_TRUE(doc->stop(nullptr));
    for (uint32_t t = 0; t <= platform::kKeepAwakeHoldMs; t += 50) tick();
    EXPECT_FALSE(platform::is_kept_awake());
    EXPECT_FALSE(form->get_display_time_out().is_play_time_out());
}

// The local time the Document and the schedule see, in 100-ns units: the next
// test's ticks move it.
uint64_t g_local_time = 0;

platform::SystemTime local_time_now() {
    platform::SystemTime t;
    EXPECT_TRUE(platform::file_time_to_system_time(platform::FileTime::from_count(g_local_time), t));
    return t;
}

constexpr uint64_t kMs = 10'000;  // 100-ns units

// While it lives the Document and the schedule see g_local_time; `ten` is 10:00:00
// of the tests' day in its units.
struct LocalTimeOfTest {
    LocalTimeOfTest() {
        platform::FileTime t;
        EXPECT_TRUE(platform::system_time_to_file_time(test::local_time(2006, 3, 7, 10, 0, 0), t));
        ten = t.count();
        platform::set_local_time_source(local_time_now);
    }
    ~LocalTimeOfTest() { platform::set_local_time_source(nullptr); }
    uint64_t ten = 0;
};

// The settings' one task: from 10:00:00 for `seconds`, recording into `folder`.
void schedule_task(Document& doc, const fs::path& folder, int seconds) {
    AppSettings s = doc.get_settings();
    s.record_folder = u16(folder);
    s.schedule.clear();
    ASSERT_EQ(s.schedule.insert(Schedule::Task(os::DateTime(test::local_time(2006, 3, 7, 10, 0, 0)),
                                               os::DateTime(test::local_time(2006, 3, 7, 10, 0, seconds)))),
              0);
    ASSERT_TRUE(doc.save_settings(s));
}

// A message left open does not hold the tick up: a task that falls due while the
// schedule's notice waits for the user starts and ends on time, whether the program
// claims its own timed start or a launch hands "AppRunAtTime" over (as the timer
// service and the home screen start it).
TEST_F(MainFormTest, ATaskFallsDueAndEndsOnTimeWhileANoticeIsOpen) {
    const LocalTimeOfTest time;
    MainForm& f = make_form();
    f.show(true);
    const fs::path folder = test::make_temp_subdir("notice_open");
    // Paced, so the input never floods the recording while the ticks run on the virtual clock.
    platform::use_file_audio(sox_tone(test::temp_dir() / "notice_input.wav", 22050, 1, 30.0), {},
                             platform::Pacing::paced);
    const std::u16string self = os::expand_path_macros(u"%app_full_name%");
    const struct Case {
        const char* name;
        bool launch;  // only a launch starts it: the program's own request is withdrawn
    } cases[] = {{"claimed", false}, {"launched", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_local_time = time.ten - 2000 * kMs;
        schedule_task(*doc, folder, 6);
        if (c.launch) {
            ASSERT_TRUE(platform::run_app_at_time(self, nullptr));
        }
        add_notice(u"on_schedule_missed", u" earlier");
        // When the recording began and ended, in ms after 10:00:00.
        int64_t began = -1, ended = -1;
        std::u16string file;
        ui_test::FormAnswers answers({u"btnClose"}, [&](skinner::Form&) {
            // Ten seconds of ticks, as the form's timer gives them inside the notice.
            for (int i = 0; i < 200; ++i) {
                const int64_t at = (int64_t(g_local_time) - int64_t(time.ten)) / int64_t(kMs);
                if (c.launch && at == 0) f.on_command_line(u"AppRunAtTime");
                f.on_timer_broadcast(f.get_timer_id());
                if (doc->is_recording() && began < 0) {
                    began = at;
                    file = doc->get_record_path();
                }
                if (!doc->is_recording() && began >= 0 && ended < 0) ended = at;
                g_local_time += 50 * kMs;
            }
        });
        tick();
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].message,
                  liba::to_utf8(store(smoke::Skin::Main).translate(u"on_schedule_missed")) + " earlier");
        EXPECT_GE(began, 0);
        EXPECT_LE(began, 1000);  // the program looks for its due start once a second
        EXPECT_GT(ended, 6000);
        EXPECT_LE(ended, 6050);  // the first tick after the end
        EXPECT_EQ(fs::path(file).parent_path(), folder);
        EXPECT_TRUE(doc->get_settings().schedule.empty());
    }
}

// The case seen: beta.wav chosen, Delete, and while its question is open a task of
// 9 s falls due, whose recording the main window selects in the explorer. Yes,
// answered while the recording runs or after it has ended, deletes beta.wav; the
// recording stays.
TEST_F(MainFormTest, DeleteAnsweredAfterATimedRecordingStartedDeletesTheFileChosen) {
    const LocalTimeOfTest time;
    MainForm& f = make_form();
    f.show(true);
    const fs::path chosen = test::make_temp_subdir("chosen"), records = test::make_temp_subdir("timed");
    platform::use_file_audio(sox_tone(test::temp_dir() / "timed_input.wav", 22050, 1, 30.0), {},
                             platform::Pacing::paced);
    ControlListFiles& files = f.get_explorer().get_file_list();
    std::vector<std::u16string> recordings;
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "answered after the recording" : "answered while it records");
        g_local_time = time.ten - 1000 * kMs;
        schedule_task(*doc, records, 9);
        sox_tone(chosen / "beta.wav", 8000, 1, 0.5);
        f.get_explorer().show_folder(u16(chosen), false);
        files.select_only_row(0);
        std::u16string recorded, selected;
        ui_test::FormAnswers answers({u"btnYes"}, [&](skinner::Form&) {
            // The form's timer ticks inside the question.
            for (int i = 0; i < 400; ++i) {
                f.on_timer_broadcast(f.get_timer_id());
                if (doc->is_recording() && recorded.empty()) {
                    // The paced input reaches the recording on a thread of its own; a
                    // stop before that leaves no file to select. The test's clock waits.
                    EXPECT_TRUE(test::wait_until([&] { return doc->get_position() > 0; }));
                }
                if (doc->is_recording()) recorded = doc->get_record_path();
                if (!recorded.empty() && (!ended || !doc->is_recording())) break;
                g_local_time += 50 * kMs;
            }
            selected = files.get_selected_entry().track.path;
        });
        {
            // A message the delete shows comes after a dispatch of the progress.
            ui_test::ClockMoves moves;
            f.execute_command(u"Delete");
            pump();
        }
        ASSERT_FALSE(answers.shown.empty());
        EXPECT_EQ(answers.shown[0].form, "ConfirmYesNo");
        EXPECT_EQ(answers.shown.size(), 1u) << "nothing more to tell";
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(doc->is_recording(), !ended);
        EXPECT_EQ(selected, recorded) << "the explorer selected the recording";
        EXPECT_FALSE(fs::exists(chosen / "beta.wav"));
        recordings.push_back(recorded);
        (void)doc->stop(nullptr);
        // The views hear of the file recorded (the explorer selects it), as at a tick.
        doc->notify_views(ViewUpdate());
        for (const std::u16string& r : recordings)
            EXPECT_TRUE(fs::exists(liba::to_utf8(r))) << liba::to_utf8(r);
    }
}

// ---- the link -----------------------------------------------------------------------

// The link client in a second process; its replies come while this process serves.
class LinkClient {
  public:
    LinkClient() : child_({std::string(TOLVANE_BIN_DIR) + "/link_client_helper"}) {
        EXPECT_EQ(next(), "ready");
    }
    ~LinkClient() { child_.close_input(); }

    // Sends one line and serves the form until the reply comes.
    std::string ask(const std::string& line) {
        child_.write(line + "\n");
        return next();
    }

  private:
    std::string next() {
        std::string line;
        const bool replied = test::wait_until([&] {
            MainFormTest::pump();
            line = child_.read_line(10);
            return !line.empty();
        });
        return replied ? line : "<no reply>";
    }
    test::ChildProcess child_;
};

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

TEST_F(MainFormTest, TheItemsRecordButtonRecordsANewFileInTheDocumentsFolder) {
    ASSERT_TRUE(test::has_tool("mpg123"));
    make_form();
    platform::use_file_audio(sox_tone(test::temp_dir() / "voice.wav", 22050, 1, 2.0), {}, platform::Pacing::unpaced);
    LinkClient client;
    EXPECT_EQ(client.ask("status"), "status 1 -1 -1 2 0 0 2 0 0 ");
    EXPECT_EQ(client.ask("record - 0"), "reply 1");
    ASSERT_TRUE(doc->is_recording());
    const std::u16string file = doc->get_record_path();
    EXPECT_EQ(os::get_folder_part(file), os::get_folder_part(u16(documents() / "x")));
    const std::vector<std::string> status = words(client.ask("status"));
    ASSERT_EQ(status.size(), 11u);
    EXPECT_EQ(status[1], "3");
    EXPECT_EQ(status[4], "0");  // mp3
    EXPECT_EQ(status[10], liba::to_utf8(file));
    // The input runs on a thread of its own: stopped before any audio had passed
    // the recorder, the recording would leave no file. A busy machine only waits longer.
    EXPECT_TRUE(test::wait_until([&] { return doc->get_position() > 0; }));
    EXPECT_EQ(client.ask("stop"), "reply 1");
    EXPECT_FALSE(doc->is_recording());
    // The default settings: MP3, mono, 22050 Hz.
    const auto decoded = test::run({"mpg123", "-t", liba::to_utf8(file)});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
    const auto info = test::run({"sox", "--i", "-r", liba::to_utf8(file)});
    EXPECT_EQ(info.out, "22050\n");
}

// The player takes a pause or a resume on its own thread whenever it gets to it;
// here only after the link's reply has gone, as the test holds the player's stage
// lock (which its thread takes to handle a request) until then. The Play button
// shows what the player does once it does it.
TEST_F(MainFormTest, ThePlayButtonFollowsTheLinksPauseAndResumeWhenThePlayerTakesThem) {
    MainForm& f = make_form();
    const fs::path tone = sox_tone(test::temp_dir() / "t.wav", 8000, 1, 5.0);
    ASSERT_TRUE(play_held({tone}, 0));
    doc->notify_views(ViewUpdate());
    ASSERT_EQ(f.btnPlay.get_state(), 1);
    LinkClient client;
    struct Step {
        bool paused;
        int play_state;
    } steps[] = {{true, 0}, {false, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.paused ? "pause" : "resume");
        {
            liba::MutexLock hold(doc->get_player().get_mutex());
            ASSERT_EQ(client.ask("raw 5 n"), "reply 1");
            ASSERT_NE(doc->is_paused(), step.paused);
        }
        ASSERT_TRUE(test::wait_until([&] { return doc->is_paused() == step.paused; }));
        tick();
        EXPECT_EQ(f.btnPlay.get_state(), step.play_state);
    }
}

TEST_F(MainFormTest, RequestsWithFieldsOverTheirMaximumOrOutOfRangeAreRefused) {
    make_form();
    // A device that never finishes a buffer, so the tone still plays when the last
    // requests arrive, however slowly they come.
    (void)platform::use_fake_audio();
    // Alone in its folder: the explorer plays the shown folder as the queue.
    const fs::path tone = sox_tone(test::make_temp_subdir("refusals") / "t.wav", 8000, 1, 1.0);
    LinkClient client;
    struct Case {
        int id;
        std::string text;
        const char* reply;
    } cases[] = {
        {0, std::string(250, 'a'), "reply 0"},                       // a path is not cut to 200
        {0, (tone.parent_path() / "gone.wav").string() + ",n", "reply 0"},  // not t.wav in its place
        {0, tone.string() + ",n", "reply 1"},                        // plays it
        {8, "000000000000000000000,n", "reply 0"},                   // 21 digits
        {8, "2,n", "reply 0"},                                       // beyond the queue
        {8, "-1,n", "reply 0"},
        {8, "0,n", "reply 1"},                                       // the same entry again
        {1, ",9,n", "reply 0"},                                      // no such preset
        {4, tone.string() + ",-5,n", "reply 0"},                     // before the file
        {6, "n", "reply 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.ask("raw " + std::to_string(c.id) + " " + c.text), c.reply) << c.id << " " << c.text;
    }
    EXPECT_FALSE(doc->is_recording());
}

// A file operation whose progress step lets a link request in.
class LinkDuringOperation : public FileManager {
  public:
    bool on_progress(const std::u16string&, const std::u16string&, double, double) override {
        if (!done) {
            done = true;
            CSerializableString request(u"n");
            EXPECT_TRUE(comm_write(comm_get_clipboard(), &request));
            const platform::Hwnd link = static_cast<CWindowCommModule*>(comm_find_module(kCommModuleName))->get_window();
            EXPECT_NE(platform::send_message(link, kCommMessage, COMM_CMD_STOP, 0), 0);
            CSerializableBool reply(true);
            EXPECT_TRUE(comm_read(comm_get_clipboard(), &reply));
            refused = !reply.get_value();
        }
        return true;
    }
    bool done = false, refused = false;
};

TEST_F(MainFormTest, CommandsAreRefusedWhileAFileOperationRuns) {
    make_form();
    const fs::path tone = sox_tone(test::temp_dir() / "copied.wav", 8000, 1, 1.0);
    ASSERT_TRUE(play_held({tone}, 0));
    LinkDuringOperation manager;
    // An empty target: the copy runs without asking about a file already there.
    EXPECT_TRUE(manager.copy_items({u16(tone)}, u16(test::make_temp_subdir("copy_target"))));
    EXPECT_TRUE(manager.done);
    EXPECT_TRUE(manager.refused);
    EXPECT_TRUE(doc->is_playing()) << "the stop was not carried out";
}

TEST_F(MainFormTest, ALinkMessageAfterTheFormIsGoneIsLeftUnanswered) {
    make_form();
    const platform::Hwnd link = static_cast<CWindowCommModule*>(comm_find_module(kCommModuleName))->get_window();
    form.reset();
    CSerializableBool show(false);
    ASSERT_TRUE(comm_write(comm_get_clipboard(), &show));
    EXPECT_EQ(platform::send_message(link, kCommMessage, COMM_CMD_STATUS, 0), 0);
    unsigned used = 0;
    ASSERT_TRUE(comm_get_clipboard()->get_used(&used));
    EXPECT_EQ(used, 1u) << "the request stays as it was";
    comm_get_clipboard()->clear();
}

}  // namespace
