// A form's window at work, headless: keys with their characters, taps, holds and
// capture loss, painting within the pending rectangle through the back buffer,
// setting changes, a second copy's command line, timers, drop-downs, and the
// screen compared with its reviewed image.
#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "platform/ipc.h"
#include "platform/messages.h"

namespace {

using fw::RecordingControl;
using fw::TestForm;
using skinner::Point;

class FormTest : public fw::FrameworkTest {};

// The "Basic" form with its six controls, shown.
struct BasicForm {
    TestForm form;
    RecordingControl title, min, ratio, max, hold, bottom;
    BasicForm(skinner::Properties* props, fw::Journal* journal)
        : form(nullptr, props, u"Basic", journal),
          title(&form, u"ctlTitle", journal),
          min(&form, u"ctlMin", journal),
          ratio(&form, u"ctlRatio", journal),
          max(&form, u"ctlMax", journal),
          hold(&form, u"ctlHold", journal),
          bottom(&form, u"ctlBottom", journal) {}
};

TEST_F(FormTest, AKeyAndItsCharacterArriveAsOneTextThenMaybeAKeyDown) {
    struct Case {
        const char* what;
        uint32_t vk;
        char16_t character;  // 0: the layer's own for the key
        bool consumed;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"consumed letter", 'A', u'a', true, {"ctlMin:text a", "ctlMin:key_up 20"}},
        {"unconsumed letter", 'A', u'a', false, {"ctlMin:text a", "ctlMin:key_down 20", "ctlMin:key_up 20"}},
        {"control character", platform::VK_RETURN, 0, true, {"ctlMin:key_down 9", "ctlMin:key_up 9"}},
        {"cursor key", platform::VK_LEFT, 0, true, {"ctlMin:key_down 4", "ctlMin:key_up 4"}},
        {"unknown key", platform::VK_F1, 0, true, {"ctlMin:key_down 0", "ctlMin:key_up 0"}},
    };
    BasicForm b(props.get(), &journal);
    show(b.form);
    b.min.take_focus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.min.text_answer = c.consumed;
        journal.clear();
        type(c.vk, c.character);
        EXPECT_EQ(lines("ctl"), c.want);
    }
    // A character without a key (the input panel's) is a text of its own.
    journal.clear();
    b.min.text_answer = false;
    platform::input_char(u'z');
    pump();
    EXPECT_EQ(lines("ctl"), (std::vector<std::string>{"ctlMin:text z", "ctlMin:key_down 0"}));
}

TEST_F(FormTest, TapsHoldsAndCaptureLossReachTheControls) {
    BasicForm b(props.get(), &journal);
    show(b.form);
    Point in_min = b.min.get_position() + Point{4, 4};
    Point in_hold = b.hold.get_position() + Point{10, 10};

    journal.clear();
    tap(b.form, in_min);
    EXPECT_EQ(lines("ctlMin:tap"), (std::vector<std::string>{"ctlMin:tap_down " + fw::str(in_min),
                                                              "ctlMin:tap_up " + fw::str(in_min)}));
    EXPECT_FALSE(platform::get_capture());

    // Held over a control that wants gestures: the context channel only.
    journal.clear();
    hold(b.form, in_hold);
    EXPECT_TRUE(lines("ctlHold:tap").empty());
    EXPECT_EQ(lines("ctlHold:context"), (std::vector<std::string>{"ctlHold:context_down " + fw::str(in_hold),
                                                           "ctlHold:context_up " + fw::str(in_hold)}));
    // Held over one that does not: an ordinary press, and no gesture asked for.
    journal.clear();
    platform::clear_modal_history();
    hold(b.form, in_min);
    EXPECT_EQ(lines("ctlMin:tap").size(), 2u);
    EXPECT_TRUE(platform::modal_history().empty());
    // Over the gesture control, lifted before the hold time: an ordinary tap.
    journal.clear();
    platform::advance_clock(1000);
    tap(b.form, in_hold);
    EXPECT_TRUE(lines("ctlHold:context").empty());
    EXPECT_EQ(lines("ctlHold:tap").size(), 2u);

    // Another window takes the capture while the stylus is down.
    journal.clear();
    platform::advance_clock(1000);  // not a double tap
    press(b.form, in_min);
    EXPECT_EQ(platform::get_capture(), b.form.get_hwnd());
    platform::Hwnd other = platform::create_window(0, u"STATIC", u"", platform::WS_POPUP, 0, 0, 5, 5, {});
    platform::set_capture(other);
    pump();
    EXPECT_EQ(lines("ctlMin:tap"), (std::vector<std::string>{"ctlMin:tap_down " + fw::str(in_min),
                                                              "ctlMin:tap_up -1,-1"}));
    release(b.form, in_min);  // the late release finds nothing pressed
    EXPECT_EQ(lines("ctlMin:tap").size(), 2u);
}

TEST_F(FormTest, PaintingCoversOnlyThePendingRectangleAndABackBufferOfTheWindowSize) {
    BasicForm b(props.get(), &journal);
    show(b.form);
    skinner::FormImpl& impl = b.form.impl();
    ASSERT_TRUE(impl.back_buffer);
    platform::BitmapDesc desc;
    ASSERT_TRUE(platform::get_object(impl.back_buffer.get(), &desc));
    EXPECT_EQ(desc.width, 240);
    EXPECT_EQ(std::abs(desc.height), 268);

    journal.clear();
    b.max.invalidate();
    pump();
    std::string rect = fw::str(b.max.get_position()) + " " + fw::str(b.max.get_size());
    EXPECT_EQ(lines("ctl").size(), 1u);
    EXPECT_EQ(lines("ctl"), (std::vector<std::string>{"ctlMax:paint " + rect}));

    // Two pending rectangles become their bounding box.
    journal.clear();
    b.form.invalidate_rect({0, 0}, {1, 1});
    b.form.invalidate_rect({20, 30}, {1, 1});
    pump();
    for (const std::string& l : lines("ctl"))
        EXPECT_TRUE(l.ends_with("paint 0,0 21,31")) << l;

    // A resize drops the buffer; the next paint makes one of the new size.
    b.form.move_window({0, 26}, {200, 150});
    EXPECT_FALSE(impl.back_buffer);
    pump();
    ASSERT_TRUE(impl.back_buffer);
    ASSERT_TRUE(platform::get_object(impl.back_buffer.get(), &desc));
    EXPECT_EQ(desc.width, 200);
    EXPECT_EQ(std::abs(desc.height), 150);
}

TEST_F(FormTest, SettingChangesAndASecondCopysCommandLineReachTheForm) {
    TestForm form(nullptr, props.get(), u"Full", &journal);
    show(form);
    journal.clear();
    platform::broadcast_setting_change(platform::SETTINGCHANGE_RESET);
    pump();
    platform::send_message(form.get_hwnd(), skinner::WM_MY_SETTINGCHANGE, platform::SPI_SETWORKAREA, 0);
    EXPECT_EQ(lines("Full:command"), (std::vector<std::string>{"Full:command #ScreenResolution#",
                                                              "Full:command #ScreenResolution#"}));
    // A rotation places the form over the new work area.
    ASSERT_TRUE(platform::set_screen_size(320, 240));
    pump();
    EXPECT_EQ(form.get_window_size(), (Point{320, 200}));  // the work area is 188 high, the skin 200

    std::u16string line = u"-hide \u00e9";
    platform::CopyDataStruct data{0, static_cast<uint32_t>(line.size() * 2), line.data()};
    platform::send_message(form.get_hwnd(), platform::WM_COPYDATA, 0, reinterpret_cast<platform::LParam>(&data));
    platform::CopyDataStruct tagged{7, 0, nullptr};  // another tag: not a command line
    platform::send_message(form.get_hwnd(), platform::WM_COPYDATA, 0, reinterpret_cast<platform::LParam>(&tagged));
    EXPECT_EQ(lines("Full:command_line"), (std::vector<std::string>{"Full:command_line -hide \xc3\xa9"}));
}

TEST_F(FormTest, TimerIdsDifferAndReachOnlyTheirControl) {
    BasicForm b(props.get(), &journal);
    TestForm other(nullptr, props.get(), u"Full", &journal);
    show(b.form);
    b.min.start_timer(0.05);
    b.max.start_timer(0.2);
    int32_t other_id = other.start_timer(0.05);
    EXPECT_NE(b.min.get_timer_id(), 0);
    EXPECT_NE(b.min.get_timer_id(), b.max.get_timer_id());
    EXPECT_NE(other_id, b.min.get_timer_id());
    journal.clear();
    platform::advance_clock(60);
    pump();
    EXPECT_EQ(lines("ctl"), (std::vector<std::string>{"ctlMin:timer " + std::to_string(b.min.get_timer_id())}));
    b.min.stop_timer();
    EXPECT_EQ(b.min.get_timer_id(), 0);
    other.stop_timer(other_id);
}

TEST_F(FormTest, AFormDestroyedWhileHoldingCaptureAndFocusLeavesNothingBehind) {
    auto b = std::make_unique<BasicForm>(props.get(), &journal);
    show(b->form);
    press(b->form, b->min.get_position() + Point{2, 2});
    ASSERT_EQ(platform::get_capture(), b->form.get_hwnd());
    platform::Hwnd window = b->form.get_hwnd();
    b.reset();
    EXPECT_FALSE(platform::is_window(window));
    EXPECT_FALSE(platform::get_capture());
    EXPECT_TRUE(skinner::all_forms().empty());
    platform::input_stylus(platform::StylusAction::Up, {10, 70});
    pump();
}

TEST_F(FormTest, ADropDownClosesOnATapOutsideWhateverItsQueryAnswers) {
    TestForm owner(nullptr, props.get(), u"Basic", &journal);
    show(owner);
    fw::Journal closed;
    struct Catcher : skinner::Listener {
        fw::Journal* log;
        void on_dropdown_closed(skinner::Control* sender) override {
            log->push_back(sender ? "sender" : "no sender");
        }
    } catcher;
    catcher.log = &closed;
    skinner::FormCombo drop(&owner, props.get(), u"Drop", &catcher, {20, 30}, {100, 60});
    drop.reload_skin();
    pump();
    // Placement keeps the point it was made at and grows it where the skin needs more.
    EXPECT_EQ(drop.get_window_position(), (Point{20, 26 + 30}));
    EXPECT_EQ(drop.get_window_size(), (Point{120, 60 + 20}));
    EXPECT_EQ(platform::get_capture(), drop.get_hwnd());
    ASSERT_TRUE(drop.has_window());

    platform::input_stylus(platform::StylusAction::Down, {230, 300});
    pump();
    EXPECT_FALSE(drop.has_window());
    EXPECT_EQ(closed, (std::vector<std::string>{"no sender"}));
    drop.close();  // nothing left to close
    pump();
    platform::input_stylus(platform::StylusAction::Up, {230, 300});
    pump();

    // Closed by the program: as after a tap outside, the query answer notwithstanding.
    struct Refusing : skinner::FormCombo {
        using FormCombo::FormCombo;
        bool on_close_query() override {
            FormCombo::on_close_query();
            return false;
        }
    } second(&owner, props.get(), u"Drop", &catcher, {0, 0}, {50, 50});
    second.close();
    EXPECT_TRUE(second.has_window());  // posted: it closes when the message is handled
    pump();
    EXPECT_FALSE(second.has_window());
    EXPECT_EQ(closed, (std::vector<std::string>{"no sender", "no sender"}));
}

TEST_F(FormTest, BasicFormMatchesItsReviewedImage) {
    BasicForm b(props.get(), &journal);
    show(b.form);
    b.hold.take_focus();  // the accent ring shows on the panel colour
    pump();
    expect_screen_matches("framework_basic_240x320.png");
}

}  // namespace
