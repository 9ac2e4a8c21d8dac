// Buttons, check boxes and multistate buttons on the "Buttons" form of the framework
// test skin: when a tap, Enter or a command clicks and when not, the looks drawn per
// state, the behaviours that draw nothing (caption, title-bar OK, system menu), the
// close button, and the state kept between clicks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework_fixture.h"
#include "platform/messages.h"
#include "skinner/controls/button.h"
#include "skinner/controls/check_box.h"
#include "skinner/controls/frame.h"
#include "skinner/pocketpc/control_subclass.h"

namespace {

using skinner::ClickEvent;
using skinner::Control;
using skinner::ControlButton;
using skinner::ControlButtonMultistate;
using skinner::ControlCheckBox;
using skinner::Point;

struct Click {
    std::string sender;
    Point point;
    bool double_tap = false;
    int32_t state = -1;  // a check box's or multistate button's state as the listener saw it
};

// A form that keeps every click it receives, with the sender's state at that moment.
class ClickForm : public fw::TestForm {
  public:
    using TestForm::TestForm;
    void on_click(Control* sender, const ClickEvent& e) override {
        Click c{fw::narrow(sender->get_name()), e.point, e.double_tap};
        if (auto* box = dynamic_cast<ControlCheckBox*>(sender)) c.state = box->is_checked();
        if (auto* multi = dynamic_cast<ControlButtonMultistate*>(sender)) c.state = multi->get_state();
        clicks.push_back(c);
        if (then) then(sender);
    }
    std::vector<Click> clicks;
    std::function<void(Control*)> then;
};

struct ButtonsForm : ClickForm {
    ButtonsForm(skinner::Properties* p, fw::Journal* j) : ClickForm(nullptr, p, u"Buttons", j) {}
    ControlButton plain{this, u"btnPlain"};
    ControlButton other{this, u"btnOther"};
    ControlButton hole{this, u"btnHole"};
    ControlButton caption{this, u"btnCaption"};
    ControlButton close_button{this, u"btnClose"};
    ControlButton sys_menu{this, u"btnSysMenu"};
    ControlCheckBox box{this, u"chkBox"};
    ControlCheckBox starts_checked{this, u"chkStart"};
    ControlButtonMultistate multi{3, this, u"msState"};
};

Point centre(const Control& c) {
    return c.get_position() + Point{c.get_size().x / 2, c.get_size().y / 2};
}

// Records the WM_COMMAND messages that reach the window past the hooks attached after it.
struct CommandHook : skinner::ControlSubclass {
    std::vector<platform::WParam> commands;
    platform::LResult window_proc(uint32_t m, platform::WParam w, platform::LParam, bool&) override {
        if (m == platform::WM_COMMAND) commands.push_back(w);
        return 0;
    }
};

class ButtonTest : public fw::FrameworkTest {};

TEST_F(ButtonTest, ATapClicksOnlyWhenReleasedOverAnOpaquePartOfTheButton) {
    ButtonsForm f(props.get(), &journal);
    show(f);
    Point c = centre(f.plain);
    tap(f, c);
    ASSERT_EQ(f.clicks.size(), 1u);
    EXPECT_EQ(f.clicks[0].sender, "btnPlain");
    EXPECT_EQ(f.clicks[0].point, c);
    EXPECT_FALSE(f.clicks[0].double_tap);

    // Pressed, then released outside: the pressed look ends, no click.
    press(f, c);
    EXPECT_EQ(f.plain.get_state(), ControlButton::State::Pressed);
    EXPECT_EQ(&f.plain.get_current_look(), &f.plain.get_looks().pressed_look);
    release(f, Point{c.x, 130});
    EXPECT_NE(f.plain.get_state(), ControlButton::State::Pressed);
    EXPECT_EQ(f.clicks.size(), 1u);

    // The hole button's picture is clear in its left quarter: a release there, or a
    // tap there, does not click; the opaque part does.
    Point clear = f.hole.get_position() + Point{4, 12};
    Point opaque = f.hole.get_position() + Point{40, 12};
    EXPECT_FALSE(f.hole.hit_test(clear));
    EXPECT_TRUE(f.hole.hit_test(opaque));
    press(f, opaque);
    release(f, clear);
    tap(f, clear);
    EXPECT_EQ(f.clicks.size(), 1u);
    tap(f, opaque);
    ASSERT_EQ(f.clicks.size(), 2u);
    EXPECT_EQ(f.clicks[1].sender, "btnHole");
}

TEST_F(ButtonTest, EnterClicksOnlyAPressThatStartedOnTheFocusedButton) {
    ButtonsForm f(props.get(), &journal);
    show(f);
    f.plain.take_focus();
    EXPECT_TRUE(f.plain.on_key_down(skinner::KEY_ENTER));
    EXPECT_EQ(f.plain.get_state(), ControlButton::State::Pressed);
    f.other.take_focus();  // the focus moves away between down and up
    EXPECT_TRUE(f.plain.on_key_up(skinner::KEY_ENTER));
    EXPECT_TRUE(f.plain.on_key_up(skinner::KEY_ENTER));  // an up without a down: answered, no click
    EXPECT_FALSE(f.plain.on_key_down(skinner::KEY_SPACE));
    EXPECT_FALSE(f.plain.on_key_up(skinner::KEY_SPACE));
    EXPECT_TRUE(f.clicks.empty());

    // Through the form's window: Enter on the focused button clicks it at its centre.
    f.plain.take_focus();
    type(platform::VK_RETURN, u'\r');
    ASSERT_EQ(f.clicks.size(), 1u);
    EXPECT_EQ(f.clicks[0].sender, "btnPlain");
    EXPECT_EQ(f.clicks[0].point, centre(f.plain));
    EXPECT_FALSE(f.clicks[0].double_tap);
}

TEST_F(ButtonTest, ADisabledButtonDrawsItsDisabledLookAndIsNeverCaptured) {
    ButtonsForm f(props.get(), &journal);
    show(f);
    f.plain.set_enabled(false);
    EXPECT_EQ(f.plain.get_state(), ControlButton::State::Disabled);
    EXPECT_EQ(&f.plain.get_current_look(), &f.plain.get_looks().disabled_look);
    press(f, centre(f.plain));
    EXPECT_EQ(f.get_capture(), nullptr);
    release(f, centre(f.plain));
    EXPECT_TRUE(f.clicks.empty());
    // Left out of the skin, the disabled look is the normal one.
    EXPECT_EQ(f.plain.get_looks().disabled_look.picture.get_desc()->name, u"fw_panel");
}

TEST_F(ButtonTest, CommandsWithTheButtonsNameClickAtItsCentreAndOthersStopThere) {
    ButtonsForm f(props.get(), &journal);
    show(f);
    f.plain.on_command(u"btnOther");
    f.plain.on_command(u"btnplain");
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_TRUE(lines("Buttons:command").empty());  // dropped, not passed on
    f.plain.on_command(u"btnPlain");
    ASSERT_EQ(f.clicks.size(), 1u);
    EXPECT_EQ(f.clicks[0].point, centre(f.plain));
    EXPECT_FALSE(f.clicks[0].double_tap);
}

TEST_F(ButtonTest, TheContentSizeIsTheTextInTheCurrentLooksFont) {
    ButtonsForm f(props.get(), &journal);
    show(f);
    EXPECT_EQ(f.plain.get_skin_size(), (Point{4 * 6, 10}));  // "Play" in 6 x 10 cells
    f.plain.set_text(u"Stop!");
    EXPECT_EQ(f.plain.get_skin_size(), (Point{5 * 6, 10}));
}

TEST_F(ButtonTest, ButtonsThatDrawNothingAreNeitherHitNorFocusedAndTheCaptionTitlesTheWindow) {
    ButtonsForm f(props.get(), &journal);
    show(f);
    for (ControlButton* b : {&f.caption, &f.sys_menu}) {
        SCOPED_TRACE(fw::narrow(b->get_name()));
        EXPECT_FALSE(b->get_impl()->draws_looks);
        EXPECT_FALSE(b->hit_test(centre(*b)));
        EXPECT_FALSE(b->get_want_focus());
        tap(f, centre(*b));
        b->click_centre();  // still clicks when asked, without failing
    }
    ASSERT_EQ(f.clicks.size(), 2u);
    EXPECT_EQ(f.clicks[1].sender, "btnSysMenu");

    platform::Hwnd window = f.get_hwnd();
    EXPECT_EQ(platform::get_window_text(window), u"Caption text");
    f.caption.set_text(u"Recording");
    EXPECT_EQ(platform::get_window_text(window), u"Recording");
    // The same text again does nothing: the title set meanwhile stays.
    platform::set_window_text(window, u"Elsewhere");
    f.caption.set_text(u"Recording");
    EXPECT_EQ(platform::get_window_text(window), u"Elsewhere");
}

TEST_F(ButtonTest, TheTitleBarOkClicksTheOkButtonAndTheCommandStillReachesTheWindow) {
    ClickForm f(nullptr, props.get(), u"Buttons", &journal);
    CommandHook hook;
    hook.subclass(f.get_hwnd());  // attached first, so it sees what the OK hook passes on
    auto ok = std::make_unique<ControlButton>(&f, u"btnOk");
    show(f);
    EXPECT_FALSE(ok->hit_test(centre(*ok)));
    EXPECT_FALSE(ok->get_want_focus());
    EXPECT_TRUE(platform::is_done_button_shown(f.get_hwnd()));
    // The strip shows the OK in the accent colour at its right.
    platform::Rect r = platform::done_button_rect(240);
    auto strip_pixel = [&] {
        platform::BitmapDesc d;
        EXPECT_TRUE(platform::get_object(platform::screen_compose(), &d));
        return reinterpret_cast<const uint32_t*>(d.bits + size_t(r.top + 5) * size_t(d.width_bytes))[r.left + 5];
    };
    EXPECT_EQ(strip_pixel(), 0x3FA7F5u);

    ASSERT_TRUE(platform::press_done_button());
    pump();
    ASSERT_EQ(f.clicks.size(), 1u);
    EXPECT_EQ(f.clicks[0].sender, "btnOk");
    EXPECT_EQ(f.clicks[0].point, centre(*ok));
    EXPECT_FALSE(f.clicks[0].double_tap);
    EXPECT_EQ(hook.commands, std::vector<platform::WParam>{platform::WParam(platform::IDOK)});

    // A tap on the OK of the taskbar strip does the same; the press reaches no window.
    platform::screen_tap(platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    pump();
    EXPECT_EQ(f.clicks.size(), 2u);

    // Other commands pass by without a click.
    platform::send_message(f.get_hwnd(), platform::WM_COMMAND, 2, 0);
    EXPECT_EQ(f.clicks.size(), 2u);
    EXPECT_EQ(hook.commands.size(), 3u);

    ok.reset();
    EXPECT_FALSE(platform::is_done_button_shown(f.get_hwnd()));
    EXPECT_NE(strip_pixel(), 0x3FA7F5u);
    EXPECT_FALSE(platform::press_done_button());
    hook.unsubclass();
}

TEST_F(ButtonTest, AnOkClickMayDeleteItsForm) {
    struct OkForm : ClickForm {
        OkForm(skinner::Properties* p, fw::Journal* j) : ClickForm(nullptr, p, u"Buttons", j) {}
        ControlButton ok{this, u"btnOk"};
    };
    auto f = std::make_unique<OkForm>(props.get(), &journal);
    show(*f);
    bool clicked = false;
    f->then = [&](Control*) {
        clicked = true;
        f.reset();
    };
    ASSERT_TRUE(platform::press_done_button());
    pump();
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(f);
}

TEST_F(ButtonTest, TheCloseButtonAsksTheFormToClose) {
    ButtonsForm f(props.get(), &journal);
    show(f);
    f.allow_close = false;
    tap(f, centre(f.close_button));
    EXPECT_EQ(lines("Buttons:close_query"), std::vector<std::string>{"Buttons:close_query no"});
    ASSERT_EQ(f.clicks.size(), 1u);
    EXPECT_EQ(f.clicks[0].sender, "btnClose");
}

TEST_F(ButtonTest, ACheckBoxTogglesBeforeItsClickAndFollowsItsLookInSize) {
    ButtonsForm f(props.get(), &journal);
    show(f);
    EXPECT_FALSE(f.box.is_checked());
    EXPECT_TRUE(f.starts_checked.is_checked());  // "Checked" 1 in the skin
    EXPECT_EQ(f.box.get_skin_size(), (Point{3 * 6, 10}));

    tap(f, centre(f.box));
    EXPECT_TRUE(f.box.is_checked());
    EXPECT_EQ(f.box.get_skin_size(), (Point{3 * 6, 20}));  // "CheckedNormal" is the 20-px font
    f.box.click_centre();
    ASSERT_EQ(f.clicks.size(), 2u);
    EXPECT_EQ(f.clicks[0].state, 1);
    EXPECT_EQ(f.clicks[1].state, 0);
    EXPECT_FALSE(f.box.is_checked());

    f.box.set_checked(true);  // no event
    EXPECT_TRUE(f.box.is_checked());
    EXPECT_EQ(f.clicks.size(), 2u);
    // The checked states the skin leaves out look like the checked normal one.
    EXPECT_EQ(f.box.get_looks().pressed_look.font.measure_text(u"x").y, 20);
}

TEST_F(ButtonTest, AMultistateButtonStepsThroughItsStatesAndWraps) {
    ButtonsForm f(props.get(), &journal);
    show(f);
    for (int i = 0; i < 3; ++i) f.multi.click_centre();
    ASSERT_EQ(f.clicks.size(), 3u);
    EXPECT_EQ(f.clicks[0].state, 1);
    EXPECT_EQ(f.clicks[1].state, 2);
    EXPECT_EQ(f.clicks[2].state, 0);

    for (int32_t ignored : {3, -1, 0}) {
        f.multi.set_state(ignored);
        EXPECT_EQ(f.multi.get_state(), 0) << ignored;
    }
    f.multi.set_state(1);
    EXPECT_EQ(f.multi.get_state(), 1);
    EXPECT_EQ(f.multi.get_skin_size(), (Point{4 * 6, 20}));  // "State1Normal" is the 20-px font
    EXPECT_EQ(f.clicks.size(), 3u);

    // One state stays at 0 and still clicks; none is taken as one.
    for (int32_t count : {1, 0}) {
        ControlButtonMultistate single(count, &f, u"TestButton", skinner::MODE_KIND_ONLY);
        single.reload_skin();
        EXPECT_EQ(single.get_state_count(), 1);
        single.click_centre();
        single.click_centre();
        EXPECT_EQ(single.get_state(), 0);
        EXPECT_EQ(f.clicks.back().state, 0);
    }
    EXPECT_EQ(f.clicks.size(), 7u);
}

TEST_F(ButtonTest, SkinDeclaredButtonsAndFramesAppearAndTheirClicksReachTheForm) {
    fw::TestForm f(nullptr, props.get(), u"Declared", &journal);
    show(f);
    const auto& made = f.get_skin_controls();
    ASSERT_EQ(made.size(), 3u);
    auto* go = dynamic_cast<ControlButton*>(made[0]);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->get_name(), u"btnDeclared");
    EXPECT_EQ(go->get_text(), u"Go");
    EXPECT_NE(dynamic_cast<ControlButton*>(made[1]), nullptr);  // "ButtonSystem"
    auto* frame = dynamic_cast<skinner::ControlFrame*>(made[2]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->get_lines(), std::vector<std::u16string>{u"Declared"});

    tap(f, centre(*go));
    EXPECT_EQ(lines("Declared:click"), std::vector<std::string>{"Declared:click btnDeclared " + fw::str(centre(*go))});
}

}  // namespace
