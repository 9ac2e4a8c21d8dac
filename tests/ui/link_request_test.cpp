// The link server's pieces without a main form: request fields, the status record
// made from a Document, and the display time-out the tick keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/document_record_fixture.h"
#include "base/utf.h"
#include "ui/display_time_out.h"
#include "ui/link_request.h"

namespace {

using test::u16;

// read_request_field reads from `start` until a comma, the end of the request or `n` units. `next`
// points past the comma, or at the end. When the field reaches `n` units with more text after it
// and no comma, `cut` is set and `next` stays at the first unread unit: "abcd" with n = 3 gives
// "abc", next 3, cut.
TEST(RequestFieldTest, FieldsEndAtACommaTheEndOrTheirMaximum) {
    struct Case {
        std::u16string request;
        size_t start, n;
        std::u16string text;
        size_t next;
        bool cut;
    } cases[] = {
        {u"abc,y", 0, 200, u"abc", 4, false},
        {u"abc,y", 4, 1, u"y", 5, false},
        {u",n", 0, 200, u"", 1, false},
        {u"", 0, 200, u"", 0, false},
        {u"abc", 7, 200, u"", 3, false},  // a start past the end reads nothing
        {u"abcd", 0, 3, u"abc", 3, true},  // cut: the next field starts inside it
        {u"abc", 0, 3, u"abc", 3, false},  // exactly the maximum
        {u"abc,", 0, 3, u"abc", 4, false},
        {u"yes", 0, 1, u"y", 1, true},
    };
    // Text, next and cut are checked separately, so a failure names which of the three differs.
    for (const Case& c : cases) {
        const RequestField f = read_request_field(c.request, c.start, c.n);
        EXPECT_EQ(f.text, c.text) << liba::to_utf8(c.request);
        EXPECT_EQ(f.next, c.next) << liba::to_utf8(c.request);
        EXPECT_EQ(f.cut, c.cut) << liba::to_utf8(c.request);
    }
}

// A record request: path, preset, show flag.
TEST(RequestFieldTest, ARecordRequestIsReadOrRefusedWhole) {
    // 250 units, past the 200-unit path field that the last case fills exactly and still accepts.
    const std::u16string long_path(250, u'a');
    struct Case {
        std::u16string request;
        bool accepted;
        std::u16string path = {};
        int preset = 0;
        bool show = false;
    } cases[] = {
        {u",0,n", true, u"", 0, false},
        {u"/m/a.wav,8,y", true, u"/m/a.wav", 8, true},
        {u"abc,y", true, u"abc", 0, false},  // "y" is no number: preset 0, and no flag follows
        {u"", true, u"", 0, false},           // every field missing
        {u"x,abc,y", true, u"x", 0, true},     // a number without digits reads 0
        {u"x, 3,yes", true, u"x", 3, false},   // only "y" shows
        {u"x,2,Y", true, u"x", 2, false},
        {u"x,9,y", false},
        {u"x,-1,y", false},
        {u"x,000000000000000000003,y", false},  // 21 digits: over the field's maximum
        {u"x,99999999999999999999,y", false},   // 20 digits: beyond 32 bits, not wrapped
        {u"x,4294967296,y", false},             // wraps to 0 in 32 bits
        {long_path + u",0,y", false},           // a 250-unit path is not cut to 200
        {std::u16string(200, u'b') + u",1,y", true, std::u16string(200, u'b'), 1, true},
    };
    // The reader takes the fields in order, so path, number and flag must be read in this
    // sequence; reading the flag earlier would take the preset field.
    for (const Case& c : cases) {
        RequestReader r(c.request);
        std::u16string path;
        // Starts at -7 so that an accepted case expecting 0 proves read_number wrote the value.
        int preset = -7;
        const bool whole = r.read_path(path);
        // "8" is accepted and "9" refused, so the highest preset allowed here is 8.
        const bool valid = r.read_number(preset, 0, kRecordPresetCount - 1);
        // The show flag never decides acceptance: "yes" and "Y" are accepted but read as not
        // shown.
        const bool show = r.read_show_flag();
        // Cut to 40 units so the 250-unit path stays short in failure messages.
        const std::string what = liba::to_utf8(c.request.substr(0, 40));
        ASSERT_EQ(whole && valid, c.accepted) << what;
        if (!c.accepted) continue;
        EXPECT_EQ(path, c.path) << what;
        EXPECT_EQ(preset, c.preset) << what;
        EXPECT_EQ(show, c.show) << what;
    }
}

// The bounds are 64-bit so a range can reach the edges of int32. Text after the digits is ignored
// ("12)" reads 12), and a value outside the range is refused, not clamped.
TEST(RequestFieldTest, NumbersAreCheckedAgainstTheirRange) {
    struct Case {
        std::u16string field;
        int64_t min, max;
        bool valid;
        int value;
    } cases[] = {
        {u"-3", -3, 3, true, -3}, {u"-4", -3, 3, false, 0},        {u"+3", -3, 3, true, 3},
        {u"0", 0, 0, true, 0},    {u"2147483647", 0, INT32_MAX, true, INT32_MAX},
        {u"-2147483649", INT32_MIN, 0, false, 0},                   {u"12)", 0, 20, true, 12},
    };
    for (const Case& c : cases) {
        RequestReader r(c.field);
        int value = 0;
        EXPECT_EQ(r.read_number(value, c.min, c.max), c.valid) << liba::to_utf8(c.field);
        if (c.valid) {
            EXPECT_EQ(value, c.value) << liba::to_utf8(c.field);
        }
    }
}

class PlayerStatusTest : public test::DocumentRecordFixture {};

TEST_F(PlayerStatusTest, StatusFollowsWhatPlaysOrRecords) {
    // Nothing plays: state 1, an empty name, length and position -1, file type 2 and stereo 2.
    PlayerStatus idle = make_player_status(*doc);
    EXPECT_EQ(idle.state, 1);
    EXPECT_EQ(idle.file_name[0], u'\0');
    EXPECT_EQ(idle.length, -1);
    EXPECT_EQ(idle.position, -1);
    EXPECT_EQ(idle.format.file_type, 2);
    EXPECT_EQ(idle.format.stereo, 2);
    EXPECT_EQ(idle.format.rate, 0);
    EXPECT_EQ(idle.position_ms, 0);

    // The expected type codes follow each file: WAV 1, MP3 0, Ogg 2, with 16 bits reported for all
    // three.
    struct Case {
        const char* name;
        std::vector<std::string> sox;  // sox's output arguments
        int file_type, rate, bits, stereo;
    } cases[] = {
        {"stereo.wav", {"-r", "22050", "-c", "2", "-b", "16"}, 1, 22050, 16, 1},
        {"mono.mp3", {"-r", "22050", "-c", "1", "-C", "32"}, 0, 22050, 16, 0},
        {"mono.ogg", {"-r", "44100", "-c", "1"}, 2, 44100, 16, 0},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = dir / c.name;
        // Builds "sox -n ARGS FILE synth 1 sine 440": one second of a 440 Hz tone in the case's
        // format.
        std::vector<std::string> argv = {"sox", "-n"};
        argv.insert(argv.end(), c.sox.begin(), c.sox.end());
        argv.insert(argv.end(), {file.string(), "synth", "1", "sine", "440"});
        const auto r = test::run(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_TRUE(play({file})) << c.name;
        PlayerStatus s = make_player_status(*doc);
        EXPECT_EQ(s.state, 2) << c.name;
        EXPECT_EQ(std::u16string(s.file_name), u16(file)) << c.name;
        EXPECT_EQ(s.format.file_type, c.file_type) << c.name;
        EXPECT_EQ(s.format.rate, c.rate) << c.name;
        EXPECT_EQ(s.format.stereo, c.stereo) << c.name;
        EXPECT_EQ(s.length, doc->get_length_bytes()) << c.name;
        // One second at 22050 Hz, two channels of 2 bytes: 22050 * 4 = 88200 bytes.
        if (c.file_type == 1) {
            EXPECT_EQ(s.format.bits, c.bits);
            EXPECT_EQ(s.length, 22050 * 4);
        }
        ASSERT_TRUE(doc->pause());
        // The player's thread takes the pause.
        EXPECT_TRUE(test::wait_until([&] { return make_player_status(*doc).state == 4; })) << c.name;
        // Stopped so the next case starts from idle.
        ASSERT_TRUE(doc->stop(nullptr));
    }
}

TEST_F(PlayerStatusTest, APausedRecordingAndAPathLongerThanTheFieldAreReported) {
    // A folder chain that makes the recording's path 300 units long.
    std::filesystem::path folder = dir;
    while (folder.string().size() < 300 - 20) folder /= std::string(std::min<size_t>(60, 300 - 20 - folder.string().size()), 'd');
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(doc->start_new_recording(u16(folder)));
    feed(tone(1, 16, 11025, 4000));
    ASSERT_TRUE(doc->pause());
    const PlayerStatus s = make_player_status(*doc);
    // 5 is a paused recording; after the resume below it becomes 3.
    EXPECT_EQ(s.state, 5);
    const std::u16string path = doc->get_record_path();
    ASSERT_GT(path.size(), 259u);
    // The status holds only the first 259 units of a longer path.
    EXPECT_EQ(std::u16string(s.file_name), path.substr(0, 259));
    EXPECT_EQ(s.format.file_type, 1);
    EXPECT_EQ(s.format.rate, 11025);
    EXPECT_EQ(s.format.stereo, 0);
    ASSERT_TRUE(doc->resume());
    EXPECT_EQ(make_player_status(*doc).state, 3);
    ASSERT_TRUE(doc->stop(nullptr));
}

// The power manager as the tick sees it.
struct FakePower {
    // Each call is logged as text, with the interval cut to whole seconds.
    void set_idle_interval(double s) { calls.push_back("interval " + std::to_string(int(s))); }
    void reset_idle_time() { calls.push_back("reset"); }
    std::vector<std::string> calls;
};

TEST(DisplayTimeOutTest, EachStateAppliesItsIntervalOnceAndIdleEveryTick) {
    AppSettings settings;
    settings.play_turn_off = 10;
    settings.record_turn_off = 30;
    DisplayTimeOut timeout;
    FakePower power;
    // One tick's input and the power calls and flags expected after it.
    struct Step {
        bool playing, recording;
        std::vector<std::string> calls;
        bool play_flag, record_flag;
    } steps[] = {
        {false, false, {"interval 0", "reset"}, false, false},
        {false, false, {"interval 0", "reset"}, false, false},  // every idle tick
        {true, false, {"interval 10", "reset"}, true, false},
        {true, false, {}, true, false},
        {true, true, {"interval 30", "reset"}, false, true},  // recording wins over playing
        {false, true, {}, false, true},
        {true, false, {"interval 10", "reset"}, true, false},
        {false, false, {"interval 0", "reset"}, false, false},
    };
    // Interval and reset come only when the state changes, except when idle, which resets every
    // tick. Recording takes 30 s even while playing, and dropping the playback keeps the record
    // state with no calls.
    int i = 0;
    for (const Step& s : steps) {
        power.calls.clear();
        timeout.on_tick(power, s.playing, s.recording, settings);
        EXPECT_EQ(power.calls, s.calls) << "step " << i;
        EXPECT_EQ(timeout.is_play_time_out(), s.play_flag) << "step " << i;
        EXPECT_EQ(timeout.is_record_time_out(), s.record_flag) << "step " << i;
        ++i;
    }
    // After the sequence the idle interval reads 10, the play setting.
    EXPECT_EQ(timeout.idle_interval(settings), 10);
}

}  // namespace
