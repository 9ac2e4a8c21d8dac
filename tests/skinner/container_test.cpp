// The control model: anchored layout, z-order, pointer channels with capture and
// hover, focus moves by tab order, visibility and enabled state, skin reloads and
// the controls a skin form declares.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework_fixture.h"
#include "platform/messages.h"

namespace {

using fw::Journal;
using fw::RecordingControl;
using fw::TestForm;
using skinner::Point;

class ContainerTest : public fw::FrameworkTest {
  protected:
    size_t count(const std::string& line) const { return std::count(journal.begin(), journal.end(), line); }
};

struct AnchorCase {
    int32_t anchor;
    int32_t x, w;        // the control's skin place in one direction
    int32_t skin, now;   // the container's skin extent and its new extent
    int32_t left, width;  // expected, with the container placed at 5
};

TEST_F(ContainerTest, AnchorsPlaceControlsInBothDirections) {
    const AnchorCase cases[] = {
        {skinner::MIN_SIDE, 10, 20, 100, 150, 15, 20},
        {skinner::BOTH_SIDE, 10, 20, 100, 150, 15, 70},
        {skinner::BOTH_SIDE, 10, 20, 100, 60, 15, -20},
        {skinner::MAX_SIDE, 10, 20, 100, 150, 65, 20},
        {skinner::MAX_SIDE, 10, 20, 100, 60, -25, 20},
        {skinner::RATIO, 10, 20, 100, 150, 20, 30},
        {skinner::RATIO, 10, 25, 100, 33, 8, 8},    // 330/100 = 3, 1155/100 = 11
        {skinner::RATIO, -10, 25, 100, 33, 2, 7},   // truncation toward zero: -3 and 4
        {skinner::RATIO, 10, 20, 0, 150, 15, 20},   // no skin extent: kept as MIN_SIDE
        {7, 10, 20, 100, 150, 15, 20},              // no such anchor: MIN_SIDE
    };
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    RecordingControl across(&form, u"ctlMin", nullptr), down(&form, u"ctlMax", nullptr);
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.anchor) + " " + std::to_string(c.x) + " " + std::to_string(c.now));
        form.set_skin_size({c.skin, c.skin});
        across.set_skin_rect({c.x, 3}, {c.w, 4});
        across.set_anchors(c.anchor, skinner::MIN_SIDE);
        down.set_skin_rect({3, c.x}, {4, c.w});
        down.set_anchors(skinner::MIN_SIDE, c.anchor);
        form.set_rect({5, 5}, {c.now, c.now});
        EXPECT_EQ(across.get_position(), (Point{c.left, 8}));
        EXPECT_EQ(across.get_size(), (Point{c.width, 4}));
        EXPECT_EQ(down.get_position(), (Point{8, c.left}));
        EXPECT_EQ(down.get_size(), (Point{4, c.width}));
    }
}

TEST_F(ContainerTest, MinimumSizeWidensForStretchingContentEvenWhenHidden) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    form.set_skin_size({100, 80});
    RecordingControl wide(&form, u"ctlMin", nullptr), tall(&form, u"ctlMax", nullptr);
    wide.set_skin_rect({0, 0}, {40, 10});
    wide.set_anchors(skinner::BOTH_SIDE, skinner::MIN_SIDE);
    wide.set_content_size({70, 50});  // wants 30 more across; its height is not stretched
    tall.set_skin_rect({0, 0}, {10, 20});
    tall.set_anchors(skinner::MIN_SIDE, skinner::BOTH_SIDE);
    tall.set_content_size({500, 35});
    tall.set_visible(false);
    EXPECT_EQ(form.get_min_size(), (Point{130, 95}));
}

TEST_F(ContainerTest, EqualZOrdersKeepRegistrationOrderForPaintAndHit) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    form.set_skin_size({100, 100});
    RecordingControl a(&form, u"ctlMin", &journal), b(&form, u"ctlRatio", &journal), c(&form, u"ctlMax", &journal);
    for (RecordingControl* r : {&a, &b, &c})
        r->set_skin_rect({10, 10}, {20, 20});
    b.set_z_order(1);
    form.set_rect({0, 0}, {100, 100});
    auto order = [&] {
        std::vector<std::string> names;
        for (skinner::Control* ctl : form.get_controls())
            names.push_back(fw::narrow(ctl->get_name()));
        return names;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"ctlMin", "ctlMax", "ctlRatio"}));
    form.on_button_down(0, {15, 15}, false);
    EXPECT_EQ(form.get_capture(), &b);
    form.on_button_up(0, {15, 15}, false);

    // A new z-order waits for the next relayout; then the later of two equals is on top.
    b.set_z_order(-1);
    EXPECT_EQ(order(), (std::vector<std::string>{"ctlMin", "ctlMax", "ctlRatio"}));
    form.set_rect({0, 0}, {100, 100});
    EXPECT_EQ(order(), (std::vector<std::string>{"ctlRatio", "ctlMin", "ctlMax"}));
    EXPECT_TRUE(form.hit_control({29, 29}));
    EXPECT_FALSE(form.hit_control({30, 15}));  // the right edge is outside
    journal.clear();
    form.on_button_down(0, {15, 15}, false);
    EXPECT_EQ(lines("ctl"), (std::vector<std::string>{"ctlRatio:leave", "ctlMax:tap_down 15,15"}));
}

TEST_F(ContainerTest, PaintReachesOnlyVisibleControlsMeetingTheDirtyRectangle) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    form.set_skin_size({100, 100});
    RecordingControl left(&form, u"ctlMin", &journal), right(&form, u"ctlMax", &journal),
        hidden(&form, u"ctlRatio", &journal);
    left.set_skin_rect({0, 0}, {10, 10});
    right.set_skin_rect({50, 0}, {10, 10});
    hidden.set_skin_rect({0, 0}, {10, 10});
    hidden.set_visible(false);
    form.set_rect({0, 0}, {100, 100});
    platform::BitmapPtr bitmap = platform::create_compatible_bitmap(nullptr, 100, 100);
    skinner::HDCSelector memory(nullptr, bitmap.get());
    skinner::Canvas canvas(std::make_unique<skinner::CanvasImpl>(memory.get_dc(), Point{}, Point{100, 100}));
    journal.clear();
    form.paint_controls(canvas, {10, 0}, {40, 10});  // touches neither: edges are strict
    EXPECT_TRUE(lines("ctl").empty());
    form.paint_controls(canvas, {9, 9}, {42, 1});
    EXPECT_EQ(lines("ctl"), (std::vector<std::string>{"ctlMin:paint 9,9 42,1", "ctlMax:paint 9,9 42,1"}));
}

TEST_F(ContainerTest, PointerChannelsFollowTheCaptureControl) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    form.set_skin_size({100, 100});
    RecordingControl a(&form, u"ctlMin", &journal), off(&form, u"ctlMax", &journal);
    a.set_skin_rect({0, 0}, {20, 20});
    off.set_skin_rect({50, 0}, {20, 20});
    off.set_enabled(false);
    form.set_rect({0, 0}, {100, 100});
    form.activate(true);
    journal.clear();

    // Nothing under the pointer: no capture, and the release does nothing.
    form.on_button_down(0, {90, 90}, false);
    form.on_button_up(0, {90, 90}, false);
    EXPECT_EQ(form.get_capture(), nullptr);
    // A disabled control clears the hover and gets nothing.
    form.on_mouse_move({5, 5});
    EXPECT_EQ(form.get_hover(), &a);
    form.on_button_down(0, {55, 5}, false);
    EXPECT_EQ(form.get_hover(), nullptr);
    EXPECT_EQ(form.get_capture(), nullptr);
    EXPECT_TRUE(lines("ctlMax").empty());

    journal.clear();
    form.on_button_down(0, {5, 5}, true);
    form.on_mouse_move({60, 60});          // outside: still to the pressed control
    EXPECT_EQ(form.get_hover(), &a);       // no hover change while held
    form.on_button_down(1, {58, 5}, false);  // a second channel lands on the capture control
    form.on_button_up(0, {60, 60}, false);
    EXPECT_EQ(form.get_capture(), &a);     // channel 1 still down
    form.on_pointer_event({58, 5}, 2);
    form.on_button_up(1, {58, 5}, false);
    EXPECT_EQ(form.get_capture(), nullptr);
    form.on_pointer_event({55, 5}, -1);    // no capture: the control under it, even disabled
    EXPECT_EQ(lines("ctl"), (std::vector<std::string>{
                                "ctlMin:tap_down 5,5 double", "ctlMin:move 60,60", "ctlMin:secondary_down 58,5",
                                "ctlMin:tap_up 60,60", "ctlMin:pointer 58,5 2", "ctlMin:secondary_up 58,5",
                                "ctlMax:pointer 55,5 -1"}));
}

TEST_F(ContainerTest, DisablingEndsOnlyThePressedChannelsAtTheLastPointerPosition) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    form.set_skin_size({100, 100});
    RecordingControl a(&form, u"ctlMin", &journal);
    a.set_skin_rect({0, 0}, {20, 20});
    form.set_rect({0, 0}, {100, 100});
    form.on_button_down(0, {5, 5}, false);
    form.on_mouse_move({7, 8});
    journal.clear();
    form.set_enabled(false);
    EXPECT_EQ(lines("ctlMin"), (std::vector<std::string>{"ctlMin:leave", "ctlMin:tap_up 7,8", "ctlMin:enabled_changed 0"}));
    EXPECT_EQ(form.get_capture(), nullptr);
    EXPECT_EQ(form.get_hover(), nullptr);
}

TEST_F(ContainerTest, TabAndArrowsMoveFocusInTabOrderAndReportTheWrap) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    RecordingControl a(&form, u"ctlMin", &journal), b(&form, u"ctlRatio", &journal),
        c(&form, u"ctlMax", &journal), d(&form, u"ctlHold", &journal);
    a.set_tab_order(2);
    b.set_tab_order(1);
    c.set_tab_order(1);
    c.set_want_focus(false);
    d.set_tab_order(3);
    form.activate(true);
    // Activation picks the first control and tells it twice.
    EXPECT_EQ(form.get_focused(), &b);
    EXPECT_EQ(count("ctlRatio:set_focus"), 2u);

    struct Step {
        uint32_t vk;
        uint32_t modifier;  // held while the key goes down; 0: none
        bool handled;
        skinner::Control* focused;
    };
    const Step steps[] = {
        {platform::VK_TAB, 0, true, &a},
        {platform::VK_TAB, 0, true, &d},
        {platform::VK_TAB, 0, false, &b},                    // wrapped to the first
        {platform::VK_TAB, platform::VK_SHIFT, false, &d},   // backward, wrapped to the last
        {platform::VK_UP, 0, true, &a},
        {platform::VK_DOWN, 0, true, &d},
        {platform::VK_TAB, platform::VK_CONTROL, false, &d},  // not ours: passed on
        {platform::VK_TAB, platform::VK_MENU, false, &d},
        {'A', 0, false, &d},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.vk) + " with " + std::to_string(s.modifier));
        if (s.modifier) platform::input_key(s.modifier, true);
        pump();
        EXPECT_EQ(form.on_key_down(skinner::translate_key(s.vk)), s.handled);
        EXPECT_EQ(form.get_focused(), s.focused);
        if (s.modifier) platform::input_key(s.modifier, false);
        pump();
    }
    // A focused control that takes the key ends the handling.
    d.key_answer = true;
    EXPECT_TRUE(form.on_key_down(skinner::KEY_TAB));
    EXPECT_EQ(form.get_focused(), &d);
}

TEST_F(ContainerTest, TabWithOneOrNoFocusableControl) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    RecordingControl a(&form, u"ctlMin", &journal);
    a.set_want_focus(false);
    form.activate(true);
    for (skinner::Key k : {skinner::KEY_TAB, skinner::KEY_UP, skinner::KEY_DOWN})
        EXPECT_FALSE(form.on_key_down(k));
    EXPECT_EQ(form.get_focused(), nullptr);
    a.set_want_focus(true);
    EXPECT_TRUE(form.on_key_down(skinner::KEY_TAB));  // nothing focused yet: the first
    EXPECT_EQ(form.get_focused(), &a);
    EXPECT_FALSE(form.on_key_down(skinner::KEY_TAB));  // the only one: focused again, a wrap
    EXPECT_EQ(form.get_focused(), &a);
}

TEST_F(ContainerTest, HidingDisablingOrRefusingFocusMovesItToTheFirstCandidate) {
    struct Case {
        const char* what;
        std::function<void(RecordingControl&)> act;
    };
    const Case cases[] = {
        {"hide", [](RecordingControl& c) { c.set_visible(false); }},
        {"disable", [](RecordingControl& c) { c.set_enabled(false); }},
        {"refuse", [](RecordingControl& c) { c.set_want_focus(false); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestForm form(nullptr, props.get(), u"Basic", &journal);
        RecordingControl a(&form, u"ctlMin", &journal), b(&form, u"ctlRatio", &journal),
            c(&form, u"ctlMax", &journal);
        a.set_tab_order(1);
        b.set_tab_order(2);
        c.set_tab_order(3);
        form.activate(true);
        c.take_focus();
        k.act(c);
        EXPECT_EQ(form.get_focused(), &a);  // from the start, not after c
        // Alone, the control keeps the focus.
        TestForm lone(nullptr, props.get(), u"Basic", &journal);
        RecordingControl only(&lone, u"ctlMin", &journal);
        lone.activate(true);
        k.act(only);
        EXPECT_EQ(lone.get_focused(), &only);
    }
}

TEST_F(ContainerTest, VisibilityComparesTheOwnFlagNotTheEffectiveState) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    RecordingControl shown(&form, u"ctlMin", &journal), unshown(&form, u"ctlMax", &journal);
    unshown.set_visible(false);
    form.Container::set_visible(false);
    journal.clear();
    unshown.set_visible(true);  // was hidden (own flag): told, with the effective state
    shown.set_visible(false);   // was effectively hidden already: nothing
    EXPECT_EQ(lines("ctl"), (std::vector<std::string>{"ctlMax:visible_changed 0"}));
    form.Container::set_visible(true);  // only controls with their own flag set hear it
    EXPECT_EQ(lines("ctl"), (std::vector<std::string>{"ctlMax:visible_changed 0", "ctlMax:visible_changed 1"}));
}

TEST_F(ContainerTest, DestroyingTheFocusedCaptureControlLeavesNoDanglingReference) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    form.set_skin_size({100, 100});
    auto a = std::make_unique<RecordingControl>(&form, u"ctlMin", &journal);
    RecordingControl b(&form, u"ctlMax", &journal);
    a->set_skin_rect({0, 0}, {20, 20});
    form.set_rect({0, 0}, {100, 100});
    form.activate(true);
    form.on_button_down(0, {5, 5}, false);
    a->start_timer(0.5);
    ASSERT_EQ(form.get_focused(), a.get());
    a.reset();
    EXPECT_EQ(form.get_focused(), nullptr);  // the focus does not move
    EXPECT_EQ(form.get_capture(), nullptr);
    EXPECT_EQ(form.get_hover(), nullptr);
    form.on_button_up(0, {5, 5}, false);
    form.on_timer(1);
    EXPECT_EQ(form.get_controls().size(), 1u);
}

TEST_F(ContainerTest, ReloadResetsTheTabOrderButKeepsOtherMissingProperties) {
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    RecordingControl min(&form, u"ctlMin", &journal), title(&form, u"ctlTitle", &journal),
        hold(&form, u"ctlHold", &journal);
    form.reload_skin();
    EXPECT_EQ(min.get_tab_order(), 1);
    EXPECT_EQ(min.get_skin_position(), (Point{8, 40}));
    EXPECT_FALSE(title.get_want_focus());
    EXPECT_EQ(hold.get_anchor_y(), skinner::BOTH_SIDE);
    EXPECT_TRUE(hold.wants_gestures({0, 0}));

    title.set_tab_order(9);
    title.set_z_order(5);
    title.set_visible(false);
    title.set_enabled(false);
    min.set_gestures(true);
    form.reload_skin();
    EXPECT_EQ(title.get_tab_order(), 0);
    EXPECT_EQ(title.get_z_order(), 5);
    EXPECT_FALSE(title.get_own_visible());
    EXPECT_FALSE(title.get_own_enabled());
    EXPECT_TRUE(min.wants_gestures({0, 0}));
    EXPECT_FALSE(title.get_want_focus());  // from the skin
}

// The declared controls of the "Declaring" form, made by a registered maker.
Journal* declared_journal = nullptr;
skinner::Control* make_probe(skinner::Container* parent, std::u16string_view name) {
    return new RecordingControl(parent, name, declared_journal);
}

TEST_F(ContainerTest, DeclaredControlsAreCreatedKeptSuppressedAndDropped) {
    declared_journal = &journal;
    skinner::register_skin_control(u"Probe", make_probe);
    TestForm form(nullptr, props.get(), u"Declaring", &journal);
    form.reload_skin();
    ASSERT_EQ(form.get_skin_controls().size(), 2u);
    skinner::Control* other = form.get_skin_controls()[1];
    EXPECT_EQ(other->get_name(), u"ctlOther");
    EXPECT_EQ(other->get_kind(), u"Probe");
    EXPECT_EQ(other->get_position(), (Point{8, 40}));  // the form's placement laid it out

    // A control of the program under a declared name replaces the skin's.
    RecordingControl mine(&form, u"ctlDeclared", &journal);
    EXPECT_EQ(count("ctlDeclared:destroyed"), 1u);
    form.reload_skin();
    ASSERT_EQ(form.get_skin_controls().size(), 1u);
    EXPECT_EQ(form.get_skin_controls()[0], other);  // kept, not made again
    EXPECT_EQ(count("ctlDeclared:destroyed"), 1u);

    // A skin that no longer declares it drops it (the landscape form declares one).
    props->load_skin(liba::from_utf8(fw::skin_path().string()), Point{320, 240});
    EXPECT_EQ(count("ctlOther:destroyed"), 1u);
    EXPECT_TRUE(form.get_skin_controls().empty());
    EXPECT_EQ(form.get_controls().size(), 1u);

    // Back in portrait it is made again; the form deletes it, timer running, as it goes.
    props->load_skin(liba::from_utf8(fw::skin_path().string()), Point{240, 320});
    ASSERT_EQ(form.get_skin_controls().size(), 1u);
    form.get_skin_controls()[0]->start_timer(1.0);
    skinner::register_skin_control(u"Probe", nullptr);
}

TEST_F(ContainerTest, ControlWithoutNodeInItsSkinFormEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestForm form(nullptr, props.get(), u"Basic", &journal);
    EXPECT_DEATH(RecordingControl(&form, u"ctlNowhere", nullptr), "ctlNowhere @ find_in_tree_with_exception");
}

}  // namespace
