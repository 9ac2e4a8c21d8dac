// The home-screen item's code in this process: the entry and the item object over
// the registry and the skin files, the form's refresh and buttons against a link
// that records its requests, and the hook's answers to the home screen.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/registry.h"
#include "link/comm_module.h"
#include "platform/messages.h"
#include "platform/today.h"
#include "platform/window.h"
#include "skinner/form_impl.h"
#include "skinner/properties.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "today/main_form.h"
#include "today/today_item.h"
#include "today/today_link.h"

namespace fs = std::filesystem;
using platform::Hwnd;

namespace {

constexpr uint32_t kHomeText = 0x00EBE8E6;  // 0x00BBGGRR

// Answers the requests as a main program in a given state would, and writes each
// one down as "<request> <text>" with the link's request text.
class RecordingLink : public TodayLink {
  public:
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    bool is_running() override { return running; }
    bool status(PlayerStatus* s, bool show) override {
        calls.push_back(std::string("status ") + (show ? "y" : "n"));
        status_timeouts.push_back(send_timeout);
        timed_out = stuck;
        if (!status_ok || stuck) return false;
        s->state = state;
        std::memset(s->file_name, 0, sizeof s->file_name);
        for (size_t i = 0; i < name.size(); ++i) s->file_name[i] = name[i];
        s->position_ms = position_ms;
        return true;
    }
    bool play(std::u16string_view path, bool show) override {
        calls.push_back("play " + utf8(path) + "," + (show ? "y" : "n"));
        return play_ok;
    }
    bool record(std::u16string_view path, int preset, bool show) override {
        calls.push_back("record " + utf8(path) + "," + std::to_string(preset) + "," + (show ? "y" : "n"));
        return true;
    }
    bool pause(bool show) override { return note("pause", show); }
    bool stop(bool show) override { return note("stop", show); }
    bool skip(int count, bool show) override {
        calls.push_back("skip " + std::to_string(count) + "," + (show ? "y" : "n"));
        return true;
    }

    bool last_request_timed_out() override { return timed_out; }
    void set_send_timeout(uint32_t timeout_ms) override { send_timeout = timeout_ms; }

    bool running = true;
    bool status_ok = true;
    bool stuck = false;  // a status request times out
    bool timed_out = false;
    bool play_ok = true;
    int32_t state = 1;
    std::u16string name;
    int32_t position_ms = 0;
    std::vector<std::string> calls;
    uint32_t send_timeout = 0;
    std::vector<uint32_t> status_timeouts;  // the time-out each status request had

  private:
    static std::string utf8(std::u16string_view s) { return std::string(s.begin(), s.end()); }
    bool note(const char* what, bool show) {
        calls.push_back(std::string(what) + " " + (show ? "y" : "n"));
        return true;
    }
};

std::string utf8(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

int enabled_value() {
    int value = -1;
    (void)os::read_registry_dword(kTodayItemKeyPath, kTodayItemEnabledValue, value);
    return value;
}

class TodayItemTest : public testing::Test {
  protected:
    void SetUp() override {
        windows_ = fs::path(std::getenv("TOLVANE_WINDOWS_DIR"));
        install_default_skin();
        platform::WndClass wc;
        wc.name = u"TestHome";
        wc.proc = [this](Hwnd h, uint32_t m, platform::WParam w, platform::LParam l) -> platform::LResult {
            if (m == platform::TODAYM_GETCOLOR) return w == platform::TODAYCOLOR_TEXT ? kHomeText : 0;
            if (m == platform::TODAYM_DRAWWATERMARK) ++watermarks_;
            return platform::default_window_proc(h, m, w, l);
        };
        platform::register_class(wc);
        home_ = platform::create_window(0, u"TestHome", u"Today", platform::WS_VISIBLE, 0, 0, 240, 320, {});
        ASSERT_TRUE(home_);
        set_today_link(&link_);
    }
    void TearDown() override {
        (void)today_dll_main(nullptr, platform::DLL_PROCESS_DETACH);
        set_today_link(nullptr);
        platform::destroy_window(home_);
        // Its procedure holds this fixture: the next test registers its own.
        platform::unregister_class(u"TestHome");
    }

    void install_default_skin() {
        placed_.copy(fs::path(TOLVANE_BIN_DIR) / "Today Classic.skin", windows_ / "Today Classic.skin");
    }

    // A form on a new child window of the home window, with the default skin.
    today::MainForm* make_form() { return make_form(link_); }
    today::MainForm* make_form(TodayLink& link) {
        if (!properties_.has_skin())
            properties_.load_skin((windows_ / "Today Classic.skin").u16string(), skinner::Point{240, 320});
        Hwnd window = platform::create_window(0, u"STATIC", u"Tolvane", platform::WS_CHILD | platform::WS_VISIBLE,
                                              0, 0, 240, 0, home_);
        auto* form = new today::MainForm(new skinner::FormImpl(window, false), &properties_, link);
        form->reload_skin();
        return form;
    }

    // The item writes whether it is on; each test starts with no such value.
    test::OwnRegistry registry_{test::make_temp_subdir("today_item") / "registry.xml"};
    test::PlacedFiles placed_;
    fs::path windows_;
    Hwnd home_;
    int watermarks_ = 0;
    RecordingLink link_;
    skinner::Properties properties_;
};

TEST(TodayFormat, ElapsedTimeAndTwoDigits) {
    const struct {
        double seconds;
        const char* text;
    } times[] = {{0, "00:00"},      {59.9, "00:59"},    {3599, "59:59"},
                 {3600, "01:00"},   {36000, "10:00"},   {360000, "00:00"}};
    for (const auto& t : times) EXPECT_EQ(utf8(format_elapsed_time(t.seconds)), t.text) << t.seconds;
    const struct {
        int n;
        const char* text;
    } digits[] = {{7, "07"}, {42, "42"}, {123, "23"}, {0, "00"}};
    for (const auto& d : digits) EXPECT_EQ(utf8(today_format_two_digits(d.n)), d.text) << d.n;
}

int32_t box_to_stderr(Hwnd, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    std::fprintf(stderr, "box [%s] [%s] %u\n", utf8(std::u16string(caption)).c_str(),
                 utf8(std::u16string(text)).c_str(), type);
    return platform::IDOK;
}

// The home screen loads the library on its interface thread: from then on a fatal
// error of the item's code shows its box there before the process ends.
TEST(TodayItemDeathTest, LoadingTheLibraryInstallsTheFatalErrorBox) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            platform::set_message_box_runner(&box_to_stderr);
            (void)today_dll_main(nullptr, platform::DLL_PROCESS_ATTACH);
            liba::fatal_error(u"Form::Form", u"no skin node");
        },
        testing::ExitedWithCode(liba::kFatalExitCode), "box \\[Form::Form\\] \\[no skin node\\] 0\n");
}

TEST_F(TodayItemTest, FormReadsTheHomeColourStartsTheLinkAndWaitsForTheFirstTick) {
    today::MainForm* form = make_form();
    EXPECT_EQ(link_.calls, std::vector<std::string>{"start"});
    EXPECT_EQ(form->get_home_text_colour(), (skinner::Colour{0xE6, 0xE8, 0xEB, 255}));
    EXPECT_EQ(form->get_file_name_frame().get_text(), u"");
    platform::destroy_window(form->get_hwnd());
    flush_pending_form_deletions();
}

TEST_F(TodayItemTest, RefreshFollowsTheProgramState) {
    today::MainForm* form = make_form();
    struct Case {
        const char* what;
        bool running, status_ok;
        int32_t state;
        const char16_t* name;
        const char16_t* frame;
        const char16_t* time;
        // enabled: play, record, stop, next, previous; then the play and record states
        bool play, record, stop, next;
        int32_t play_state, record_state;
    };
    const Case cases[] = {
        {"not running", false, true, 2, u"x.wav", kTodayStartHint.data(), u"00:00", true, true, false, false, 0, 0},
        {"stopped, no file", true, true, 1, u"", kTodayActivateHint.data(), u"01:01", true, true, false, false, 0,
         0},
        // The strip shows the file's name: a path cut at the right would lose it.
        {"playing", true, true, 2, u"/home/user/My Documents/Recordings from the long trip/song.mp3", u"song.mp3",
         u"01:01", true, false, true, true, 1, 0},
        {"recording", true, true, 3, u"rec.wav", u"rec.wav", u"01:01", false, true, true, false, 0, 1},
        {"playback paused", true, true, 4, u"song.mp3", u"song.mp3", u"01:01", true, false, true, true, 0, 0},
        {"recording paused", true, true, 5, u"rec.wav", u"rec.wav", u"01:01", false, true, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        link_.running = c.running;
        link_.status_ok = c.status_ok;
        link_.state = c.state;
        link_.name = c.name;
        link_.position_ms = 61500;
        link_.calls.clear();
        form->refresh_status();
        EXPECT_EQ(link_.calls, c.running ? std::vector<std::string>{"status n"} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(form->get_file_name_frame().get_text(), c.frame) << c.what;
        EXPECT_EQ(form->get_elapsed_time().get_text(), c.time) << c.what;
        EXPECT_EQ(form->get_play_button().is_enabled(), c.play) << c.what;
        EXPECT_EQ(form->get_record_button().is_enabled(), c.record) << c.what;
        EXPECT_EQ(form->get_stop_button().is_enabled(), c.stop) << c.what;
        EXPECT_EQ(form->get_next_button().is_enabled(), c.next) << c.what;
        EXPECT_EQ(form->get_previous_button().is_enabled(), c.next) << c.what;
        EXPECT_EQ(form->get_play_button().get_state(), c.play_state) << c.what;
        EXPECT_EQ(form->get_record_button().get_state(), c.record_state) << c.what;
        EXPECT_EQ(form->get_file_name_frame().get_text_colour(), (skinner::Colour{0xE6, 0xE8, 0xEB, 255}));
    }
    // A failed status request keeps what the form showed.
    link_.status_ok = false;
    link_.state = 1;
    form->refresh_status();
    EXPECT_EQ(form->get_file_name_frame().get_text(), u"rec.wav");
    EXPECT_EQ(form->get_play_button().is_enabled(), false);
    platform::destroy_window(form->get_hwnd());
    flush_pending_form_deletions();
}

TEST_F(TodayItemTest, ButtonsSendTheirRequests) {
    today::MainForm* form = make_form();
    struct Case {
        const char* what;
        skinner::Control* button;
        int32_t state;
        bool status_ok, play_ok;
        std::vector<std::string> calls;  // before the refresh's own status request
    };
    const std::vector<Case> cases = {
        {"play while playing", &form->get_play_button(), 2, true, true, {"status n", "pause n"}},
        {"play while play paused", &form->get_play_button(), 4, true, true, {"status n", "pause n"}},
        {"play while stopped", &form->get_play_button(), 1, true, true, {"status n", "play ,n"}},
        {"play refused", &form->get_play_button(), 1, true, false, {"status n", "play ,n", "status y"}},
        {"play, no status", &form->get_play_button(), 2, false, true, {"status n", "play ,n"}},
        {"record while recording paused", &form->get_record_button(), 5, true, true, {"status n", "pause n"}},
        {"record while stopped", &form->get_record_button(), 1, true, true, {"status n", "record ,0,n"}},
        {"stop", &form->get_stop_button(), 2, true, true, {"stop n"}},
        {"next", &form->get_next_button(), 2, true, true, {"skip 1,n"}},
        {"previous", &form->get_previous_button(), 2, true, true, {"skip -1,n"}},
    };
    for (const Case& c : cases) {
        link_.state = c.state;
        link_.status_ok = c.status_ok;
        link_.play_ok = c.play_ok;
        link_.calls.clear();
        form->on_click(c.button, {});
        std::vector<std::string> expected = c.calls;
        expected.push_back("status n");  // the refresh
        EXPECT_EQ(link_.calls, expected) << c.what;
    }
    // Activate asks twice, hidden then shown, and does not refresh.
    link_.calls.clear();
    form->on_click(&form->get_activate_button(), {});
    EXPECT_EQ(link_.calls, (std::vector<std::string>{"status n", "status y"}));
    // Nothing for a control that is no button of the form.
    link_.calls.clear();
    form->on_click(&form->get_file_name_frame(), {});
    EXPECT_TRUE(link_.calls.empty());
    platform::destroy_window(form->get_hwnd());
    flush_pending_form_deletions();
}

TEST_F(TodayItemTest, HookReportsTheHeightOnceAndQueuesTheFormOnDestroy) {
    today::MainForm* form = make_form();
    platform::TodayListItem item;
    EXPECT_EQ(platform::send_message(form->get_hwnd(), platform::WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                                     reinterpret_cast<platform::WParam>(&item), 0),
              1);
    EXPECT_EQ(item.cyp, 58);
    item.cyp = 0;
    EXPECT_EQ(platform::send_message(form->get_hwnd(), platform::WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                                     reinterpret_cast<platform::WParam>(&item), 0),
              0);
    EXPECT_EQ(item.cyp, 0);
    // The painter asks the home window for its background.
    platform::update_window(form->get_hwnd());
    EXPECT_GT(watermarks_, 0);
    // Destroyed: the form waits in the list (ASan sees a touch after its deletion).
    platform::destroy_window(form->get_hwnd());
    flush_pending_form_deletions();
    flush_pending_form_deletions();  // an empty list is nothing
}

// Stuck: the first request waits the link's whole time-out; until the program answers
// again, each one waits only the short one.
TEST_F(TodayItemTest, AProgramThatDoesNotAnswerIsAskedAgainAfterTheBackOffAndBriefly) {
    platform::use_virtual_clock();
    today::MainForm* form = make_form();
    int ticks = 0;
    auto tick = [&] {
        ++ticks;
        platform::advance_clock(500);
        platform::pump_until_idle();
    };
    auto status_requests = [&] { return std::count(link_.calls.begin(), link_.calls.end(), "status n"); };
    link_.state = 2;
    link_.name = u"song.mp3";
    tick();
    EXPECT_EQ(form->get_file_name_frame().get_text(), u"song.mp3");

    // Stuck: said at once, then ten ticks (5 s) without a request.
    link_.stuck = true;
    link_.calls.clear();
    link_.status_timeouts.clear();
    tick();
    EXPECT_EQ(status_requests(), 1);
    EXPECT_EQ(form->get_file_name_frame().get_text(), kTodayNotAnsweringHint);
    for (int i = 0; i < kTodayBackOffTicks - 1; ++i) tick();
    EXPECT_EQ(status_requests(), 1);
    // Still stuck at the next poll: another back-off.
    tick();
    EXPECT_EQ(status_requests(), 2);
    // A tap asks once and backs off too, without a refresh behind it.
    link_.calls.clear();
    form->on_click(&form->get_play_button(), {});
    EXPECT_EQ(link_.calls, std::vector<std::string>{"status n"});

    // It answers again: picked up at the next poll, and asked as before from then on.
    link_.stuck = false;
    for (int i = 0; i < kTodayBackOffTicks; ++i) tick();
    EXPECT_EQ(form->get_file_name_frame().get_text(), u"song.mp3");
    EXPECT_EQ(form->get_play_button().get_state(), 1);
    tick();
    EXPECT_EQ(link_.status_timeouts,
              (std::vector<uint32_t>{kCommSendTimeoutMs, kTodayNotAnsweringTimeoutMs, kTodayNotAnsweringTimeoutMs,
                                     kTodayNotAnsweringTimeoutMs, kCommSendTimeoutMs}));

    // A program that ended shows at once, back-off or not.
    link_.stuck = true;
    tick();
    EXPECT_EQ(form->get_file_name_frame().get_text(), kTodayNotAnsweringHint);
    link_.running = false;
    tick();
    EXPECT_EQ(form->get_file_name_frame().get_text(), kTodayStartHint);
    platform::destroy_window(form->get_hwnd());
    flush_pending_form_deletions();
    platform::use_real_clock();
}

// The real link against a stand-in program that stops (SIGSTOP): the first poll
// waits out the link's time-out, each later one holds the home screen up for half a
// second at most, and once the program goes on the item shows it again.
TEST_F(TodayItemTest, AStoppedProgramHoldsTheHomeScreenUpOnlyBrieflyAfterTheFirstTimeOut) {
    test::ChildProcess program({std::string(TOLVANE_BIN_DIR) + "/today_server_helper", "2"});
    ASSERT_EQ(program.read_line(), "ready");
    platform::use_virtual_clock();
    TodayLink& link = default_today_link();
    today::MainForm* form = make_form(link);
    using Clock = std::chrono::steady_clock;
    auto tick = [&] {
        const auto start = Clock::now();
        platform::advance_clock(500);
        platform::pump_until_idle();
        return Clock::now() - start;
    };
    tick();
    ASSERT_EQ(form->get_file_name_frame().get_text(), u"take.wav");

    ASSERT_TRUE(program.signal(SIGSTOP));
    EXPECT_GE(tick(), std::chrono::milliseconds(kCommSendTimeoutMs - 100)) << "the link's whole time-out, once";
    EXPECT_EQ(form->get_file_name_frame().get_text(), kTodayNotAnsweringHint);
    // Two back-offs with a poll after each. The bound is far above the half second
    // on a loaded machine and far below the whole time-out the home screen used to wait.
    auto longest = Clock::duration::zero();
    for (int i = 0; i < 2 * kTodayBackOffTicks; ++i) longest = std::max(longest, tick());
    EXPECT_LT(longest, std::chrono::milliseconds(kCommSendTimeoutMs / 2));
    EXPECT_EQ(comm_find_module(kCommModuleName)->get_send_timeout(), kTodayNotAnsweringTimeoutMs);
    EXPECT_TRUE(link.last_request_timed_out());
    EXPECT_EQ(form->get_file_name_frame().get_text(), kTodayNotAnsweringHint);

    ASSERT_TRUE(program.signal(SIGCONT));
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (form->get_file_name_frame().get_text() != u"take.wav" && Clock::now() < deadline) tick();
    EXPECT_EQ(form->get_file_name_frame().get_text(), u"take.wav");
    tick();
    EXPECT_EQ(comm_find_module(kCommModuleName)->get_send_timeout(), kCommSendTimeoutMs);
    platform::destroy_window(form->get_hwnd());
    flush_pending_form_deletions();
    link.stop();
    platform::use_real_clock();
}

TEST_F(TodayItemTest, ItemMessagesFromAnotherProcessAreRefused) {
    // The item window as a top-level window, so that another process can find it.
    if (!properties_.has_skin())
        properties_.load_skin((windows_ / "Today Classic.skin").u16string(), skinner::Point{240, 320});
    platform::WndClass wc;
    wc.name = u"ItemProbe";
    wc.proc = platform::default_window_proc;
    platform::register_class(wc);
    Hwnd window = platform::create_window(0, u"ItemProbe", u"Tolvane", platform::WS_VISIBLE, 0, 0, 240, 60, {});
    auto* form = new today::MainForm(new skinner::FormImpl(window, false), &properties_, link_);
    form->reload_skin();
    platform::pump_until_idle();

    // wParam 3 from the peer would be taken for the item record's address.
    for (uint32_t message : {platform::WM_TODAYCUSTOM_QUERYREFRESHCACHE, platform::WM_TODAYCUSTOM_CLEARCACHE}) {
        test::ChildProcess peer({std::string(TOLVANE_BIN_DIR) + "/ipc_helper", "window-send", "ItemProbe",
                                 std::to_string(message), ""});
        for (int i = 0; i < 1000 && peer.is_running(); ++i) {
            platform::pump_until_idle();
            peer.wait(5);
        }
        EXPECT_EQ(peer.read_line(), "result 0");
    }
    // The home screen's own query is still the first one.
    platform::TodayListItem item;
    EXPECT_EQ(platform::send_message(window, platform::WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                                     reinterpret_cast<platform::WParam>(&item), 0),
              1);
    EXPECT_EQ(item.cyp, 58);
    platform::destroy_window(window);
    flush_pending_form_deletions();
    platform::unregister_class(u"ItemProbe");
}

TEST_F(TodayItemTest, EntryBuildsTheItemOnceAndAWindowPerCall) {
    platform::TodayListItem item;
    item.fEnabled = 0;
    EXPECT_FALSE(initialize_custom_item(&item, home_));
    EXPECT_EQ(enabled_value(), -1) << "a disabled item writes nothing";
    EXPECT_EQ(today_item(), nullptr);

    item.fEnabled = 1;
    Hwnd first = initialize_custom_item(&item, home_);
    ASSERT_TRUE(first);
    EXPECT_EQ(enabled_value(), 1);
    EXPECT_EQ(platform::get_parent(first), home_);
    EXPECT_EQ(platform::get_class_name(first), kTodayWindowClass);
    TodayItem* held = today_item();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->get_properties().get_skin_path(), (windows_ / "Today Classic.skin").u16string());

    platform::destroy_window(first);  // its form waits for the next call
    Hwnd second = initialize_custom_item(&item, home_);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(today_item(), held);
    EXPECT_EQ(link_.calls, (std::vector<std::string>{"start", "start"}));

    // Detach deletes the item with its window class; the live window's form goes with the window.
    platform::destroy_window(second);
    EXPECT_TRUE(today_dll_main(nullptr, platform::DLL_PROCESS_DETACH));
    EXPECT_EQ(today_item(), nullptr);
    EXPECT_EQ(link_.calls.back(), "stop");
}

TEST_F(TodayItemTest, SkinComesFromTheSettingElseTheDefault) {
    // A skin of its own, under another name.
    fs::path own = windows_ / "Mine.skin";
    placed_.copy(windows_ / "Today Classic.skin", own);
    struct Case {
        const char* what;
        std::u16string setting;
        std::u16string expected;
    };
    const Case cases[] = {
        {"the setting's file", own.u16string(), own.u16string()},
        {"a missing file", (windows_ / "gone.skin").u16string(), (windows_ / "Today Classic.skin").u16string()},
        {"a folder", windows_.u16string(), (windows_ / "Today Classic.skin").u16string()},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(os::write_registry_string(kTodaySkinKeyPath, kTodaySkinValue, c.setting));
        platform::TodayListItem item;
        item.fEnabled = 1;
        Hwnd window = initialize_custom_item(&item, home_);
        ASSERT_TRUE(window) << c.what;
        EXPECT_EQ(today_item()->get_properties().get_skin_path(), c.expected) << c.what;
        platform::destroy_window(window);
        (void)today_dll_main(nullptr, platform::DLL_PROCESS_DETACH);
    }
}

TEST_F(TodayItemTest, WithoutAnySkinTheItemStaysOff) {
    fs::remove(windows_ / "Today Classic.skin");
    platform::TodayListItem item;
    item.fEnabled = 1;
    EXPECT_FALSE(initialize_custom_item(&item, home_));
    EXPECT_EQ(enabled_value(), 0);
    // The item without a skin is kept: a skin that turns up later is not read.
    install_default_skin();
    EXPECT_FALSE(initialize_custom_item(&item, home_));
    EXPECT_EQ(enabled_value(), 0);
    EXPECT_TRUE(link_.calls.empty());
}

}  // namespace
