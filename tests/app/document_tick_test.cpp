#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/notices.h"
#include "audio/bookmark_list.h"
#include "audio/chain_factory.h"
#include "audio/codecs/file_writer.h"
#include "base/file.h"
#include "base/path.h"
#include "document_record_fixture.h"
#include "platform/audio/fake/fake_audio.h"
#include "support/local_time.h"
#include "platform/run_at_time.h"
#include "platform/system_time.h"

namespace {

// The local time the Document sees; the tests step it.
platform::SystemTime g_now;

platform::SystemTime at(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return test::local_time(year, month, day, hour, minute, second, ms);
}

Schedule::Task task(const platform::SystemTime& begin, const platform::SystemTime& end) {
    return Schedule::Task(os::DateTime(begin), os::DateTime(end));
}

// This program's start-at-time request, if any.
std::optional<std::u16string> own_request() {
    const std::u16string self = os::expand_path_macros(u"%app_full_name%");
    for (const auto& r : platform::run_at_time_requests())
        if (r.program == self) return r.time;
    return std::nullopt;
}

// Remembers what the views were told.
struct RecordingView : Document::View {
    void on_document_changed(const ViewUpdate& u) override { updates.push_back(u); }
    std::vector<ViewUpdate> updates;
};

class DocumentTick : public test::DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        g_now = at(2006, 3, 7, 7, 0, 0);
        platform::set_local_time_source([] { return g_now; });
    }
    void TearDown() override {
        DocumentFixture::TearDown();
        platform::set_local_time_source(nullptr);
    }

    // Short files that play out at once on the unpaced output.
    std::vector<std::filesystem::path> make_files(int n) {
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < n; ++i) {
            files.push_back(dir / std::string("f").append(std::to_string(i)).append(".wav"));
            test::write_pcm_wav(files.back(), 1, 8, 8000, test::ramp_bytes(800, uint32_t(i + 1)));
        }
        return files;
    }

};

TEST_F(DocumentTick, EndOfFileMovesOnByPlayMode) {
    make_document();
    RecordingView view;
    const auto files = make_files(3);
    struct Case {
        const char* name;
        PlayMode mode;
        bool route;
        int start;
        int next;  // -1: stopped
    } cases[] = {
        {"PlaylistOnce, last entry", PlayMode::PlaylistOnce, false, 2, -1},
        {"PlaylistOnce, first entry", PlayMode::PlaylistOnce, false, 0, 1},
        {"PlaylistRepeat, last entry", PlayMode::PlaylistRepeat, false, 2, 0},
        {"PlaylistRepeat, middle entry", PlayMode::PlaylistRepeat, false, 1, 2},
        {"SingleRepeat", PlayMode::SingleRepeat, false, 1, 1},
        {"route in PlaylistRepeat", PlayMode::PlaylistRepeat, true, 0, -1},
        {"SingleOnce", PlayMode::SingleOnce, false, 0, -1},
        {"unknown mode", PlayMode(9), false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->set_play_mode(c.mode);
        std::vector<TrackInfo> tracks;
        for (const auto& f : files) tracks.push_back(track(f));
        ASSERT_TRUE(doc->play_queue(test::u16(dir), tracks, c.start, c.route, 0));
        wait_played_out();
        view.updates.clear();
        doc->on_tick();
        EXPECT_EQ(doc->is_playing(), c.next != -1);
        EXPECT_EQ(doc->get_current_index(), c.next);
        ASSERT_FALSE(view.updates.empty());
        EXPECT_TRUE(view.updates.front().position && view.updates.front().state);
        doc->stop(nullptr);
    }
}

// A file read to its end still has its last buffers with the device: the end of
// the file comes once they have played, so nothing of it is cut off.
TEST_F(DocumentTick, TheEndOfAFileWaitsForItsLastBuffersToPlay) {
    auto fake = platform::use_fake_audio();
    make_document();
    const auto file = dir / "short.wav";
    const std::vector<uint8_t> data = test::ramp_bytes(800);
    test::write_pcm_wav(file, 1, 8, 8000, data);
    ASSERT_TRUE(play({file}));
    ASSERT_TRUE(test::wait_until([&] { return doc->get_position_bytes() == doc->get_length_bytes(); }));
    // Read whole, half played.
    ASSERT_TRUE(test::wait_until([&] { return fake->play_output(400) > 0 || fake->played().size() >= 400; }));
    doc->on_tick();
    EXPECT_TRUE(doc->is_playing());
    ASSERT_TRUE(test::wait_until([&] {
        (void)fake->play_output(data.size());
        return !doc->get_player().is_active();
    }));
    doc->on_tick();
    EXPECT_FALSE(doc->is_playing());
    EXPECT_EQ(fake->played(), data);
}

// An entry that cannot be opened is passed over by the play mode as if it had
// ended; one that would only be tried again (a single file repeated, a round of
// the list of which nothing opened) ends playback, so no mode goes round for ever.
TEST_F(DocumentTick, AnEntryThatCannotBeOpenedIsPassedOverByPlayMode) {
    make_document();
    auto files = make_files(3);
    const auto gone = dir / "gone.wav";
    files[1] = gone;
    struct Case {
        const char* name;
        PlayMode mode;
        int next;  // -1: stopped
    } cases[] = {
        {"PlaylistOnce", PlayMode::PlaylistOnce, 2},
        {"PlaylistRepeat", PlayMode::PlaylistRepeat, 2},
        {"SingleRepeat", PlayMode::SingleRepeat, -1},
        {"SingleOnce", PlayMode::SingleOnce, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->set_play_mode(c.mode);
        EXPECT_FALSE(play(files, 1));
        EXPECT_FALSE(doc->is_ok());
        doc->on_tick();
        EXPECT_EQ(doc->is_playing(), c.next != -1);
        if (c.next != -1) {
            EXPECT_EQ(doc->get_current_index(), c.next);
        }
        for (int i = 0; i < 3 && c.next == -1; ++i) doc->on_tick();
        EXPECT_TRUE(doc->is_ok());
        EXPECT_EQ(doc->is_playing(), c.next != -1);
        doc->stop(nullptr);
    }

    // The list plays on from the end of the first file past the gap; on the gap
    // itself Next goes on at once.
    doc->set_play_mode(PlayMode::PlaylistOnce);
    ASSERT_TRUE(play(files, 0));
    wait_played_out();
    doc->on_tick();
    EXPECT_FALSE(doc->is_playing());
    EXPECT_EQ(doc->get_current_path(), test::u16(gone));
    EXPECT_TRUE(doc->play_next());
    EXPECT_EQ(doc->get_current_index(), 2);
    doc->stop(nullptr);

    // A repeated list of which nothing opens ends after one round; one entry
    // that opens keeps the list going round.
    doc->set_play_mode(PlayMode::PlaylistRepeat);
    const std::vector<std::filesystem::path> none = {dir / "x.wav", dir / "y.wav", dir / "z.wav"};
    EXPECT_FALSE(play(none, 1));
    int ticks = 0;
    while (!doc->is_ok() && ticks < 10) {
        doc->on_tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(doc->is_playing());
    EXPECT_FALSE(play({files[1], files[0]}, 0));
    doc->on_tick();
    EXPECT_EQ(doc->get_current_index(), 1);
    wait_played_out();
    doc->on_tick();
    EXPECT_EQ(doc->get_current_index(), 0);
    EXPECT_FALSE(doc->is_ok());
    doc->on_tick();
    EXPECT_EQ(doc->get_current_index(), 1);
    EXPECT_TRUE(doc->is_playing());
    doc->stop(nullptr);
}

// Previous passes over an entry that cannot be opened the way it stepped, to the
// entry before; back past the first, a repeated list goes on from its last and a
// list played once stops, as after its last. A file's end goes on again.
TEST_F(DocumentTick, PreviousStepsBackPastAnEntryThatCannotBeOpened) {
    make_document();
    auto files = make_files(3);
    files[1] = dir / "gone.wav";
    const std::vector<std::filesystem::path> gap_first = {files[1], files[2]};
    struct Case {
        const char* name;
        PlayMode mode;
        const std::vector<std::filesystem::path>& list;
        int from;
        int next;  // -1: stopped
    } cases[] = {
        {"once, to the first", PlayMode::PlaylistOnce, files, 2, 0},
        {"repeat, to the first", PlayMode::PlaylistRepeat, files, 2, 0},
        {"once, past the first", PlayMode::PlaylistOnce, gap_first, 1, -1},
        {"repeat, past the first", PlayMode::PlaylistRepeat, gap_first, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->set_play_mode(c.mode);
        ASSERT_TRUE(play(c.list, c.from));
        EXPECT_FALSE(doc->play_previous());
        doc->on_tick();
        EXPECT_EQ(doc->is_playing(), c.next != -1);
        if (c.next != -1) {
            EXPECT_EQ(doc->get_current_index(), c.next);
        }
        doc->stop(nullptr);
    }

    doc->set_play_mode(PlayMode::PlaylistOnce);
    ASSERT_TRUE(play(files, 2));
    EXPECT_FALSE(doc->play_previous());
    doc->on_tick();
    ASSERT_EQ(doc->get_current_index(), 0);
    wait_played_out();
    doc->on_tick();
    EXPECT_EQ(doc->get_current_index(), 1);
    doc->on_tick();
    EXPECT_EQ(doc->get_current_index(), 2);
    EXPECT_TRUE(doc->is_playing());
    doc->stop(nullptr);
}

TEST_F(DocumentTick, PlayingTicksRefreshThePositionOnly) {
    auto fake = platform::use_fake_audio();
    make_document();
    RecordingView view;
    const auto file = dir / "long.wav";
    test::write_pcm_wav(file, 1, 8, 8000, test::ramp_bytes(80000));
    ASSERT_TRUE(play({file}));
    doc->notify_views(ViewUpdate());
    view.updates.clear();
    doc->on_tick();
    ASSERT_EQ(view.updates.size(), 1u);
    EXPECT_TRUE(view.updates[0].position);
    EXPECT_FALSE(view.updates[0].state);
    doc->stop(nullptr);
    view.updates.clear();
    doc->on_tick();  // idle: nothing to tell
    EXPECT_TRUE(view.updates.empty());
}

TEST_F(DocumentTick, SavingSettingsArmsTheNextTaskOrDeletesTheRequest) {
    make_document();
    AppSettings s = doc->get_settings();
    s.schedule.clear();
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 6, 8, 0, 0), at(2006, 3, 6, 9, 0, 0))), 0);   // passed
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 7, 7, 0, 0), at(2006, 3, 7, 7, 30, 0))), 1);  // begins now
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 7, 8, 0, 0), at(2006, 3, 7, 9, 0, 0))), 2);
    ASSERT_TRUE(doc->save_settings(s));
    // A task that begins now is under way: its request is due at once.
    EXPECT_EQ(own_request(), u"2006 03 07 07 00 00");

    g_now = at(2006, 3, 7, 7, 30, 0);
    doc->arm_schedule();
    EXPECT_EQ(own_request(), u"2006 03 07 08 00 00");  // the next one

    g_now = at(2006, 3, 7, 9, 0, 0);
    doc->arm_schedule();
    EXPECT_FALSE(own_request());  // nothing lies ahead

    g_now = at(2006, 3, 7, 7, 0, 0);
    doc->arm_schedule();
    ASSERT_TRUE(own_request());
    s.schedule.clear();
    ASSERT_TRUE(doc->save_settings(s));
    EXPECT_FALSE(own_request());
}

// At start-up, tasks that passed without a recording are told and dropped (one of
// no length, as the settings page adds with untouched pickers, is dropped untold); a
// task under way is armed at once and the running program claims it itself, once.
TEST_F(DocumentTick, PassedTasksBecomeNoticesAndATaskUnderWayIsClaimedOnce) {
    make_document();
    (void)take_notices();
    AppSettings s = doc->get_settings();
    s.schedule.clear();
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 6, 8, 0, 0), at(2006, 3, 6, 9, 0, 0))), 0);
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 6, 10, 0, 0), at(2006, 3, 6, 10, 0, 0))), 1);
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 7, 6, 0, 0), at(2006, 3, 7, 7, 0, 0))), 2);
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 7, 7, 0, 0), at(2006, 3, 7, 7, 30, 0))), 3);
    ASSERT_TRUE(doc->get_settings().save(test::u16(app_dir / "Tolvane.xml")));
    doc->get_settings() = s;
    g_now = at(2006, 3, 7, 7, 10, 0);

    doc->report_missed_tasks();
    const std::vector<Notice> notices = take_notices();
    ASSERT_EQ(notices.size(), 2u);
    for (const Notice& n : notices) EXPECT_EQ(n.key, u"on_schedule_missed");
    EXPECT_EQ(notices[0].detail, u" 08:00,  03/06/06 - 09:00,  03/06/06");
    EXPECT_EQ(notices[1].detail, u" 06:00,  03/07/06 - 07:00,  03/07/06");
    AppSettings saved;
    ASSERT_TRUE(saved.load(test::u16(app_dir / "Tolvane.xml")));
    ASSERT_EQ(saved.schedule.size(), 1);
    EXPECT_TRUE(saved.schedule[0].Begin == os::DateTime(at(2006, 3, 7, 7, 0, 0)));

    EXPECT_EQ(own_request(), u"2006 03 07 07 00 00");
    EXPECT_TRUE(doc->claim_scheduled_start());
    EXPECT_FALSE(own_request());
    EXPECT_FALSE(doc->claim_scheduled_start());
    // A request still to come is not claimed.
    ASSERT_TRUE(platform::run_app_at_time(os::expand_path_macros(u"%app_full_name%"), &g_now));
    g_now = at(2006, 3, 7, 7, 9, 59);
    EXPECT_FALSE(doc->claim_scheduled_start());
    EXPECT_TRUE(own_request());
}

// Recording under the tick, on the fake input with the settable clock.
class DocumentTickRecord : public test::DocumentRecordFixture {
  protected:
    static constexpr int kRate = 11025;

    void SetUp() override {
        DocumentRecordFixture::SetUp();
        g_now = at(2006, 3, 7, 9, 30, 0);
        platform::set_local_time_source([] { return g_now; });
    }

    bool start(const std::filesystem::path& folder) {
        const bool started = doc->start_new_recording(test::u16(folder));
        given_buffers = calls_named("wave_in_add_buffer");
        return started;
    }

    int calls_named(const std::string& name) const {
        const auto calls = fake->calls();
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& c) { return c.rfind(name, 0) == 0; }));
    }

    // Waits until `blocks` device buffers have gone down the path (the recorder
    // gives each back to the device once pushed) and the writer took them all.
    void wait_written(int blocks) {
        const int given = given_buffers + blocks;
        ASSERT_TRUE(test::wait_until([&] { return calls_named("wave_in_add_buffer") == given; }));
        ASSERT_TRUE(test::wait_until([&] { return doc->get_record_buffer().get_queued_count() == 0; }));
    }

    // Feeds 16-bit mono input with a tick after every 500 frames (about 45 ms), as
    // the main form's timer runs beside the recorder; a device buffer that filled is
    // written before its tick. `after` sees the frames fed and whether the tick paused.
    void feed_with_ticks(const std::vector<uint8_t>& input, const std::function<void(int at, bool was_paused)>& after) {
        const int frames = int(input.size() / 2);
        for (int at = 0; at < frames;) {
            const int n = std::min(500, frames - at);
            feed(slice(input, size_t(at) * 2, size_t(n) * 2));
            at += n;
            if (at % kBufferFrames == 0) wait_written(at / kBufferFrames);
            const bool was_paused = doc->is_paused();
            doc->on_tick();
            after(at, was_paused);
        }
    }

    // A 1 s tone, `silence` seconds without sound, then the tone again.
    std::vector<uint8_t> tone_silence_tone(int silence) {
        const auto beep = tone(1, 16, kRate, kRate);
        std::vector<uint8_t> input = beep;
        input.resize(input.size() + size_t(silence * kRate * 2), 0);
        input.insert(input.end(), beep.begin(), beep.end());
        return input;
    }

    static std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
        return std::vector<uint8_t>(v.begin() + long(from), v.begin() + long(from + n));
    }

    int given_buffers = 0;
};

TEST_F(DocumentTickRecord, VoiceActivationPausesOnSilenceAndMarksThePauseOnce) {
    ASSERT_TRUE(test::has_tool("sox"));
    doc->set_vas_enabled(true);
    doc->set_vas_threshold(0.1);
    const std::vector<uint8_t> input = tone_silence_tone(4);
    const std::filesystem::path file = dir / "Memo1.wav", bm = dir / "Memo1.wav.bm";
    ASSERT_TRUE(start(dir));

    int paused_at = -1, resumed_at = -1;  // frames fed when a tick paused or resumed
    feed_with_ticks(input, [&](int at, bool was_paused) {
        if (!was_paused && doc->is_paused()) {
            ASSERT_EQ(paused_at, -1) << "paused twice";
            paused_at = at;
            // The pause is marked at the length written so far.
            const BookmarkList marks(test::u16(bm));
            ASSERT_EQ(marks.size(), 1);
            EXPECT_EQ(marks.item(0).position, at * 2);
            EXPECT_EQ(marks.item(0).name, u"Bookmark");
            // Any later write of the list would bring the file back.
            std::filesystem::remove(bm);
        }
        if (was_paused && !doc->is_paused()) resumed_at = at;
    });
    // The first buffer ending more than 2 s after the tone pauses; the buffer
    // that holds the second tone's onset resumes (that buffer itself passed
    // while paused).
    EXPECT_EQ(paused_at, 35000);
    EXPECT_EQ(resumed_at, 60000);
    EXPECT_FALSE(std::filesystem::exists(bm));
    EXPECT_TRUE(doc->stop(nullptr));

    // Tone, 2.17 s of silence, tone.
    std::vector<uint8_t> expected = slice(input, 0, size_t(paused_at) * 2);
    expected.insert(expected.end(), input.begin() + long(resumed_at) * 2, input.end());
    EXPECT_TRUE(test::wav_data(file) == expected);
    const auto info = test::run({"sox", "--i", "-s", file.string()});
    EXPECT_EQ(info.out, std::to_string(expected.size() / 2) + "\n") << info.err;
}

// Voice activation with a silent input: a recording that the silence paused
// before its first audio leaves neither its empty file nor its pause mark, so
// the next recording under the freed name starts without bookmarks. Bookmarks
// that were there before the recording (a new numbered one takes another name;
// one at a path the link's record command gives does not), and a file
// recorded after, stay.
TEST_F(DocumentTickRecord, AnEmptyRecordingThatGoesTakesItsBookmarksAlong) {
    namespace fs = std::filesystem;
    doc->set_vas_enabled(true);
    doc->set_vas_threshold(0.1);
    const std::vector<uint8_t> silence(size_t(3 * kRate * 2), 0);
    ASSERT_TRUE(start(dir));
    feed_with_ticks(silence, [](int, bool) {});
    EXPECT_TRUE(doc->is_paused());
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_TRUE(fs::exists(dir / "Memo1.wav.bm"));

    // The meter still hears silence: the next recording pauses on its first tick.
    auto record_paused = [&](const fs::path& file, bool at_file = false) {
        const AppSettings& s = doc->get_settings();
        if (at_file) {
            ASSERT_TRUE(doc->start_recording(
                audio::make_record_chain(test::u16(file), s.codec, s.channels, s.bits, s.samples, s.bitrate, false),
                test::u16(file)));
        } else {
            ASSERT_TRUE(start(dir));
        }
        EXPECT_EQ(doc->get_record_path(), test::u16(file));
        doc->on_tick();
        EXPECT_TRUE(doc->is_paused());
        EXPECT_TRUE(fs::exists(file.string() + ".bm"));
        EXPECT_TRUE(doc->stop(nullptr));
        EXPECT_FALSE(fs::exists(file));
    };
    record_paused(dir / "Memo2.wav");
    EXPECT_FALSE(fs::exists(dir / "Memo2.wav.bm"));
    test::write_file(dir / "Memo2.wav.bm", std::string("<Bookmarks/>"));
    record_paused(dir / "Memo3.wav");
    EXPECT_FALSE(fs::exists(dir / "Memo3.wav.bm"));
    record_paused(dir / "Memo2.wav", true);
    EXPECT_TRUE(fs::exists(dir / "Memo2.wav.bm")) << "there before the recording";
    fs::remove(dir / "Memo2.wav.bm");
    // A Record Into of nothing leaves no file of its own either.
    const auto target = test::read_file(dir / "Memo1.wav");
    ASSERT_TRUE(doc->insert_recording(test::u16(dir / "Memo1.wav"), 0));
    doc->on_tick();
    EXPECT_TRUE(doc->is_paused());
    EXPECT_TRUE(fs::exists(dir / "insert1.tmp.bm"));
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_FALSE(fs::exists(dir / "insert1.tmp"));
    EXPECT_FALSE(fs::exists(dir / "insert1.tmp.bm"));
    EXPECT_TRUE(test::read_file(dir / "Memo1.wav") == target);

    doc->set_vas_enabled(false);
    ASSERT_TRUE(start(dir));
    EXPECT_EQ(doc->get_record_path(), test::u16(dir / "Memo2.wav"));
    feed(tone(1, 16, kRate, kRate));
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_TRUE(fs::exists(dir / "Memo2.wav"));
    EXPECT_FALSE(fs::exists(dir / "Memo2.wav.bm"));

    // Record After into a file, stopped before any audio: the file and its marks stay.
    const auto before = test::read_file(dir / "Memo1.wav");
    ASSERT_TRUE(doc->append_recording(test::u16(dir / "Memo1.wav")));
    doc->on_tick();
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_TRUE(test::read_file(dir / "Memo1.wav") == before);
    EXPECT_TRUE(fs::exists(dir / "Memo1.wav.bm"));
}

// A pause mark that cannot be saved (a full disk) is kept for the main form to
// tell, once, and the recording goes on through its pause and resume.
TEST_F(DocumentTickRecord, APauseBookmarkThatCannotBeSavedIsToldOnceAndTheRecordingGoesOn) {
    ASSERT_TRUE(test::has_tool("sox"));
    doc->set_vas_enabled(true);
    doc->set_vas_threshold(0.1);
    const std::filesystem::path file = dir / "Memo1.wav", bm = dir / "Memo1.wav.bm";
    os::inject_short_write(test::u16(bm), 10);
    ASSERT_TRUE(start(dir));
    std::vector<std::u16string> failures;
    bool resumed = false;
    feed_with_ticks(tone_silence_tone(4), [&](int, bool was_paused) {
        const std::u16string failed = doc->take_bookmark_failure();
        if (!failed.empty()) failures.push_back(failed);
        resumed |= was_paused && !doc->is_paused();
        ASSERT_TRUE(doc->is_recording());
    });
    os::clear_short_writes();
    EXPECT_EQ(failures, std::vector<std::u16string>{test::u16(file)});
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(std::filesystem::exists(bm));
    EXPECT_TRUE(doc->stop(nullptr));
    const auto info = test::run({"sox", "--i", "-s", file.string()});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_GT(std::atoi(info.out.c_str()), 2 * kRate) << "both tones";
}

TEST_F(DocumentTickRecord, AFailedWriteEndsTheRecordingOnTheNextTickWithWhatWasWritten) {
    ASSERT_TRUE(test::has_tool("sox"));
    const std::filesystem::path file = dir / "Memo1.wav";
    // The disk fills after the header, one device buffer and 3001 bytes.
    os::inject_short_write(test::u16(file), 44 + kBufferFrames * 2 + 3001);
    const auto input = tone(1, 16, kRate, 2 * kBufferFrames);
    ASSERT_TRUE(start(dir));
    feed(slice(input, 0, kBufferFrames * 2));
    wait_written(1);
    doc->on_tick();
    EXPECT_TRUE(doc->is_recording());
    feed(slice(input, kBufferFrames * 2, kBufferFrames * 2));
    ASSERT_TRUE(test::wait_until([&] { return !doc->get_record_chain()->get_writer()->is_ok(); }));
    EXPECT_TRUE(doc->is_recording());
    doc->on_tick();
    EXPECT_FALSE(doc->is_recording());
    os::clear_short_writes();
    // Whole frames only: the odd byte of the short write is cut.
    const size_t written = kBufferFrames * 2 + 3000;
    EXPECT_TRUE(test::wav_data(file) == slice(input, 0, written));
    const auto info = test::run({"sox", "--i", "-s", file.string()});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_EQ(info.out, std::to_string(written / 2) + "\n");
}

TEST_F(DocumentTickRecord, AScheduledRecordingRunsFromItsTaskToJustPastItsEnd) {
    ASSERT_TRUE(test::has_tool("sox"));
    const std::filesystem::path folder = dir / "scheduled";
    std::filesystem::create_directories(folder);
    AppSettings s = doc->get_settings();
    s.record_folder = test::u16(folder);
    s.schedule.clear();
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 7, 9, 0, 0), at(2006, 3, 7, 10, 0, 0))), 0);
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 7, 11, 0, 0), at(2006, 3, 7, 11, 5, 0))), 1);
    ASSERT_TRUE(doc->save_settings(s));
    EXPECT_EQ(own_request(), u"2006 03 07 09 00 00");  // under way: due at once

    // 09:30: the first task covers the present.
    const std::u16string path = doc->start_scheduled_recording();
    EXPECT_EQ(path, test::u16(folder / "Memo1.wav"));
    EXPECT_TRUE(doc->is_recording());
    AppSettings saved;
    ASSERT_TRUE(saved.load(test::u16(app_dir / "Tolvane.xml")));
    ASSERT_EQ(saved.schedule.size(), 1);
    EXPECT_TRUE(saved.schedule[0].Begin == os::DateTime(at(2006, 3, 7, 11, 0, 0)));
    EXPECT_EQ(own_request(), u"2006 03 07 11 00 00");

    // While it records, a second start only re-arms.
    ASSERT_TRUE(platform::run_app_at_time(os::expand_path_macros(u"%app_full_name%"), nullptr));
    EXPECT_EQ(doc->start_scheduled_recording(), u"");
    EXPECT_EQ(own_request(), u"2006 03 07 11 00 00");
    EXPECT_EQ(doc->get_record_path(), path);

    const auto input = tone(1, 16, kRate, 3000);
    feed(input);
    struct Tick {
        platform::SystemTime now;
        bool recording;
    } ticks[] = {
        {at(2006, 3, 7, 9, 59, 59, 950), true},
        {at(2006, 3, 7, 10, 0, 0, 0), true},  // at the stop time: not later than it
        {at(2006, 3, 7, 10, 0, 0, 50), false},
    };
    for (const Tick& t : ticks) {
        g_now = t.now;
        doc->on_tick();
        EXPECT_EQ(doc->is_recording(), t.recording) << t.now.milliseconds;
    }
    EXPECT_TRUE(test::wav_data(folder / "Memo1.wav") == input);

    // 10:30: no task covers the present; nothing starts, the request stays.
    g_now = at(2006, 3, 7, 10, 30, 0);
    EXPECT_EQ(doc->start_scheduled_recording(), u"");
    EXPECT_FALSE(doc->is_recording());
    EXPECT_EQ(own_request(), u"2006 03 07 11 00 00");

    // 11:00: the last task starts and leaves no request behind.
    g_now = at(2006, 3, 7, 11, 0, 0);
    EXPECT_EQ(doc->start_scheduled_recording(), test::u16(folder / "Memo2.wav"));
    EXPECT_FALSE(own_request());
    EXPECT_EQ(doc->get_settings().schedule.size(), 0);
    EXPECT_TRUE(doc->stop(nullptr));
}

// A scheduled start that fails (here a format the codec cannot record) is not
// silent: a notice waits for the window; the task is done with and nothing records.
TEST_F(DocumentTickRecord, AScheduledStartThatFailsLeavesANotice) {
    (void)take_notices();
    use_format(u"GSM", 2, 16, 8000);
    AppSettings s = doc->get_settings();
    s.schedule.clear();
    ASSERT_EQ(s.schedule.insert(task(at(2006, 3, 7, 9, 0, 0), at(2006, 3, 7, 10, 0, 0))), 0);
    ASSERT_TRUE(doc->save_settings(s));

    EXPECT_EQ(doc->start_scheduled_recording(), u"");
    EXPECT_FALSE(doc->is_recording());
    const std::vector<Notice> notices = take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].key, u"on_schedule_start_error");
    EXPECT_EQ(notices[0].detail, u" 09:00,  03/07/06 - 10:00,  03/07/06");
    EXPECT_EQ(doc->get_settings().schedule.size(), 0);
    EXPECT_FALSE(own_request());
}

}  // namespace
