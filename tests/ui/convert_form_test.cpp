// The conversion form on the default settings skin, with its worker thread (the
// suite also runs under ThreadSanitizer): the MP3 file judged by ffprobe and
// mpg123, the bookmarks carried over, the free-space check, and every way a
// conversion ends early leaving no output behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_helpers.h"
#include "audio/bookmark_list.h"
#include "base/file.h"
#include "base/file_info.h"
#include "base/utf.h"
#include "form_answers.h"
#include "support/test_support.h"
#include "ui/convert_form.h"

namespace {

namespace fs = std::filesystem;

std::u16string u16(const fs::path& path) {
    return liba::from_utf8(path.string());
}

class ConvertFormConcurrency : public ui_test::FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        folder = test::make_temp_subdir("convert");
        source = folder / "src.wav";
        destination = folder / "src.mp3";
    }
    void TearDown() override {
        os::inject_free_space(-1);
        os::clear_short_writes();
        FormsTest::TearDown();
    }

    // The source: a sine of `seconds` at 22050 Hz, 16-bit mono (44100 bytes a second).
    void make_source(int seconds) {
        ASSERT_TRUE(test::has_tool("sox"));
        auto r = test::run({"sox", "-n", "-r", "22050", "-b", "16", "-c", "1", source.string(), "synth",
                            std::to_string(seconds), "sine", "440"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    // Waits in real time (bounded, generously for slow sanitizer builds) for the
    // worker to end, then moves the clock to the form's next tick.
    static void wait_for_end(ConvertForm& form) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (form.get_outcome() == ConvertForm::RUNNING && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(form.get_outcome(), ConvertForm::RUNNING) << "the conversion did not end";
        platform::advance_clock(100);
    }

    // Runs the conversion as the explorer does and returns its outcome. The form
    // must close itself at the tick after the end; an error form shown first is
    // answered, its caption and message kept in `error_shown`.
    ConvertForm::Outcome convert() {
        ConvertForm form(owner.get(), settings.get(), u16(source), u16(destination));
        EXPECT_TRUE(form.has_enough_space());
        bool closed_by_itself = true;
        run_modal(form,
                  {[&] { wait_for_end(form); },
                   // Runs only while a form is still up: the error form, else the
                   // conversion form that did not close.
                   [&] {
                       error_shown = ui_test::answer_error_form();
                       if (error_shown.empty()) closed_by_itself = false;
                   },
                   [&] { closed_by_itself = false; }},
                  [&] { form.exec(); });
        EXPECT_TRUE(closed_by_itself);
        return form.get_outcome();
    }

    bool output_left() const { return fs::exists(destination) || fs::exists(u16(make_bookmark_path(u16(destination)))); }

    fs::path folder, source, destination;
    std::string error_shown;
};

TEST_F(ConvertFormConcurrency, TheMp3IsWhatFfprobeAndMpg123ExpectAndKeepsTheBookmarks) {
    ASSERT_TRUE(test::has_tool("ffprobe"));
    ASSERT_TRUE(test::has_tool("mpg123"));
    make_source(60);
    // Played in the order Chorus, Verse; Intro unplayed and outside both ranges.
    BookmarkList marks;
    (void)marks.add(20 * 44100, u"Chorus", true);
    (void)marks.add(10 * 44100, u"Verse", true);
    (void)marks.add(5 * 44100, u"Intro", false);
    ASSERT_TRUE(marks.save(make_bookmark_path(u16(source))));

    ASSERT_EQ(convert(), ConvertForm::DONE);

    auto probe = test::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,bit_rate,duration", "-of",
                            "default=noprint_wrappers=1", destination.string()});
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_NE(probe.out.find("codec_name=mp3\n"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("bit_rate=64000\n"), std::string::npos) << probe.out;
    const size_t at = probe.out.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe.out;
    EXPECT_NEAR(std::stod(probe.out.substr(at + 9)), 60.0, 0.2);
    auto decoded = test::run({"mpg123", "-t", "-q", destination.string()});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
    EXPECT_EQ(decoded.err.find("rror"), std::string::npos) << decoded.err;

    // 10 s at 64000 bit/s is byte 80000; names and play order kept.
    const BookmarkList carried(make_bookmark_path(u16(destination)));
    ASSERT_EQ(carried.size(), 3);
    const std::vector<std::pair<std::u16string, int>> by_position = {
        {u"Intro", 40000}, {u"Verse", 80000}, {u"Chorus", 160000}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(carried.item(i).name, by_position[size_t(i)].first);
        EXPECT_EQ(carried.item(i).position, by_position[size_t(i)].second);
    }
    ASSERT_EQ(carried.played_count(), 2);
    EXPECT_EQ(carried.played_item(0).name, u"Chorus");
    EXPECT_EQ(carried.played_item(1).name, u"Verse");
    EXPECT_EQ(carried.item(0).order, -1);
}

// 60 s at 64000 bit/s needs more than 480000 bytes; a form that does not run
// leaves no destination behind.
TEST_F(ConvertFormConcurrency, TheFreeSpaceMustExceedWhatTheMp3Needs) {
    make_source(60);
    for (double free : {480000.0, 480001.0}) {
        SCOPED_TRACE(free);
        os::inject_free_space(free);
        {
            ConvertForm form(owner.get(), settings.get(), u16(source), u16(destination));
            EXPECT_EQ(form.has_enough_space(), free > 480000.0);
        }
        EXPECT_FALSE(output_left());
    }
}

// Closed while the worker runs: it stops, and neither the output nor a ".bm" stays.
TEST_F(ConvertFormConcurrency, ClosingEarlyLeavesNoOutput) {
    make_source(120);
    BookmarkList marks;
    (void)marks.add(44100, u"One", true);
    ASSERT_TRUE(marks.save(make_bookmark_path(u16(source))));
    auto form = std::make_unique<ConvertForm>(owner.get(), settings.get(), u16(source), u16(destination));
    run_modal(*form, {[&] { EXPECT_EQ(form->get_outcome(), ConvertForm::RUNNING); }}, [&] { form->exec(); });
    EXPECT_FALSE(form->is_visible());
    // What the destructor does first, here to see the worker's answer.
    form->request_stop();
    form->join();
    const ConvertForm::Outcome outcome = form->get_outcome();
    form.reset();
    EXPECT_EQ(outcome, ConvertForm::STOPPED);
    EXPECT_FALSE(output_left());
}

// A disk that fills early, or just before the last bytes go out when the file is
// closed: the error form tells the user and no output stays.
TEST_F(ConvertFormConcurrency, AShortWriteShowsTheErrorAndLeavesNoOutput) {
    make_source(10);  // about 80000 bytes of MP3
    for (int64_t room : {int64_t(5000), int64_t(78000)}) {
        SCOPED_TRACE(room);
        os::inject_short_write(u16(destination), room);
        error_shown.clear();
        EXPECT_EQ(convert(), ConvertForm::FAILED);
        EXPECT_EQ(error_shown, "Convert to MP3: The file could not be converted. No MP3 file was kept.");
        EXPECT_FALSE(output_left());
        os::clear_short_writes();
    }
}

// A source that no reader opens: exec shows the error form and runs nothing, and
// no destination is made.
TEST_F(ConvertFormConcurrency, AnUnreadableSourceShowsTheErrorWithoutRunning) {
    test::write_file(source, std::string("not a sound file"));
    ConvertForm form(owner.get(), settings.get(), u16(source), u16(destination));
    EXPECT_FALSE(form.is_source_open());
    EXPECT_TRUE(form.has_enough_space());  // so that the error said is this one
    // exec runs the error form alone; the script answers it.
    run_modal(form, {[&] { error_shown = ui_test::answer_error_form(); }}, [&] { form.exec(); });
    EXPECT_EQ(error_shown, "Convert to MP3: The file could not be converted. No MP3 file was kept.");
    EXPECT_EQ(form.get_outcome(), ConvertForm::NOT_STARTED);
    EXPECT_FALSE(output_left());
}

}  // namespace
