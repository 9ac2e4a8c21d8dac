#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/document.h"
#include "platform/audio/fake/fake_audio.h"
#include "base/path.h"
#include "document_fixture.h"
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
            files.push_back(dir / ("f" + std::to_string(i) + ".wav"));
            test::write_pcm_wav(files.back(), 1, 8, 8000, test::ramp_bytes(800, uint32_t(i + 1)));
        }
        return files;
    }

    // This program's start-at-time request, if any.
    static std::optional<std::u16string> own_request() {
        const std::u16string self = os::expand_path_macros(u"%app_full_name%");
        for (const auto& r : platform::run_at_time_requests())
            if (r.program == self) return r.time;
        return std::nullopt;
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

TEST_F(DocumentTick, AFailingEntryIsRetriedOnEveryTickInSingleRepeat) {
    make_document();
    doc->set_play_mode(PlayMode::SingleRepeat);
    const auto file = dir / "late.wav";
    EXPECT_FALSE(play({file}));
    doc->on_tick();
    EXPECT_FALSE(doc->is_ok());
    EXPECT_EQ(doc->get_current_path(), test::u16(file));
    // The file turns up: the next tick opens it.
    test::write_pcm_wav(file, 1, 8, 8000, test::ramp_bytes(80000));
    doc->on_tick();
    EXPECT_TRUE(doc->is_playing());
    EXPECT_EQ(doc->get_current_index(), 0);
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
    // A task that begins now is current, not next.
    EXPECT_EQ(own_request(), u"2006 03 07 08 00 00");

    g_now = at(2006, 3, 7, 8, 0, 0);
    doc->arm_schedule();
    EXPECT_FALSE(own_request());  // nothing lies ahead

    g_now = at(2006, 3, 7, 7, 0, 0);
    doc->arm_schedule();
    ASSERT_TRUE(own_request());
    s.schedule.clear();
    ASSERT_TRUE(doc->save_settings(s));
    EXPECT_FALSE(own_request());
}

}  // namespace
