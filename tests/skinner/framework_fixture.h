// The skinned framework's test bench: a headless screen of a chosen size on the
// virtual clock, the application object, the framework test skin
// (tests/fixtures/skins/framework.xml, compiled by the build), a control that
// records every call it gets, a form that records its own, and helpers to tap,
// drag, hold and type at form coordinates, to run a form modally through a script
// of steps, and to compare the screen with a reviewed PNG.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "platform/font.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "skinner/application.h"
#include "skinner/canvas.h"
#include "skinner/container.h"
#include "skinner/control.h"
#include "skinner/controls/combo_box.h"
#include "skinner/form.h"
#include "skinner/form_impl.h"
#include "skinner/form_registry.h"
#include "skinner/properties.h"
#include "support/png_image.h"
#include "support/test_support.h"

namespace fw {

using skinner::Point;

inline std::string narrow(std::u16string_view s) {
    return liba::to_utf8(s);
}
inline std::string str(const Point& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Expects a combo box's open drop-down wholly on the screen below the taskbar strip,
// its list filling it, and just below or just above the box while the box itself is
// on the screen.
inline void expect_dropdown_on_screen(const skinner::Form& form, const skinner::ControlComboBox& combo) {
    ASSERT_TRUE(combo.is_dropped_down());
    const Point screen = skinner::get_screen_size();
    Point area_at, area_size;
    skinner::get_work_area(area_at, area_size);
    const skinner::Form& drop = *combo.get_dropdown();
    const Point at = drop.get_window_position(), size = drop.get_window_size();
    const int32_t box_top = form.get_window_position().y + combo.get_position().y;
    const int32_t box_bottom = box_top + combo.get_size().y;
    EXPECT_TRUE(at.x >= 0 && at.y >= area_at.y && at.x + size.x <= screen.x && at.y + size.y <= screen.y)
        << "the drop-down at " << str(at) << " of " << str(size) << " leaves the screen of " << str(screen);
    if (box_top >= area_at.y && box_bottom <= screen.y) {
        EXPECT_TRUE(at.y == box_bottom || at.y + size.y == box_top)
            << "the drop-down at " << str(at) << " of " << str(size) << " is not beside its box, from " << box_top
            << " to " << box_bottom;
    }
    for (const skinner::Control* list : drop.get_controls())
        EXPECT_EQ(list->get_position() + list->get_size(), size) << "the list fills the drop-down";
}

// One line per call, in the order received, shared by every recording object of a test.
using Journal = std::vector<std::string>;

// A control that records what it receives ("name:call args") and paints a panel
// in its skin colour (the focus ring over it while focused).
class RecordingControl : public skinner::Control {
  public:
    RecordingControl(skinner::Container* parent, std::u16string_view name, Journal* journal,
                     int32_t mode = skinner::MODE_SKIN_KIND)
        : Control(parent, name, mode), journal_(journal) {}
    ~RecordingControl() override { note("destroyed"); }

    // Answers of the input operations.
    bool text_answer = false;
    bool key_answer = false;

    // The skin geometry and flags, set directly where a test needs no skin.
    void set_skin_rect(Point p, Point s) {
        skin_position = p;
        skin_size = s;
    }
    void set_anchors(int32_t x, int32_t y) {
        anchor_x = x;
        anchor_y = y;
    }
    void set_tab_order(int32_t t) { tab_order = t; }
    void set_content_size(Point s) { content_size_ = s; }
    void set_gestures(bool g) { gestures = g; }

    void reload_skin() override {
        note("reload_skin");
        Control::reload_skin();
        normal_ = get_picture(u"Normal", skinner::Picture());
        colour_ = get_colour(u"Colour", skinner::Colour{38, 43, 54, 255});
    }
    void paint(skinner::Canvas& canvas, const Point& d, const Point& ds) override {
        note("paint " + str(d) + " " + str(ds));
        normal_.draw(canvas, position, size);
        if (size.x > 8 && size.y > 8) canvas.fill_rect(position + Point{3, 3}, size - Point{6, 6}, colour_);
        Control::paint(canvas, d, ds);
    }
    Point get_skin_size() override { return content_size_.x || content_size_.y ? content_size_ : skin_size; }
    void on_set_focus() override {
        note("set_focus");
        Control::on_set_focus();
    }
    void on_kill_focus() override {
        note("kill_focus");
        Control::on_kill_focus();
    }
    void on_visible_changed(bool v) override { note(std::string("visible_changed ") + (v ? "1" : "0")); }
    void on_enabled_changed(bool e) override { note(std::string("enabled_changed ") + (e ? "1" : "0")); }
    void on_mouse_move(const Point& p) override { note("move " + str(p)); }
    void on_mouse_leave() override { note("leave"); }
    void on_tap_down(const Point& p, bool dt) override { note("tap_down " + str(p) + (dt ? " double" : "")); }
    void on_tap_up(const Point& p, bool dt) override { note("tap_up " + str(p) + (dt ? " double" : "")); }
    void on_secondary_down(const Point& p, bool) override { note("secondary_down " + str(p)); }
    void on_secondary_up(const Point& p, bool) override { note("secondary_up " + str(p)); }
    void on_context_down(const Point& p, bool) override { note("context_down " + str(p)); }
    void on_context_up(const Point& p, bool) override { note("context_up " + str(p)); }
    void on_pointer_event(const Point& p, int32_t steps) override {
        note("pointer " + str(p) + " " + std::to_string(steps));
    }
    bool on_text(const std::u16string& text) override {
        note("text " + narrow(text));
        return text_answer;
    }
    bool on_key_down(skinner::Key key) override {
        note("key_down " + std::to_string(key));
        return key_answer;
    }
    bool on_key_up(skinner::Key key) override {
        note("key_up " + std::to_string(key));
        return key_answer;
    }
    void on_timer(int32_t id) override { note("timer " + std::to_string(id)); }

    void note(const std::string& what) {
        if (journal_) journal_->push_back(narrow(name.empty() ? kind : name) + ":" + what);
    }

  private:
    Journal* journal_;
    skinner::Picture normal_;
    skinner::Colour colour_{38, 43, 54, 255};
    Point content_size_;
};

// A form that records its own events and answers its close query as told.
class TestForm : public skinner::Form {
  public:
    TestForm(skinner::Form* parent, skinner::Properties* properties, std::u16string_view name, Journal* journal,
             skinner::Listener* listener = nullptr)
        : Form(parent, properties, name, listener), journal_(journal) {}

    bool allow_close = true;
    bool text_answer = false;

    bool on_close_query() override {
        note(std::string("close_query ") + (allow_close ? "yes" : "no"));
        return allow_close;
    }
    void on_command(const std::u16string& command) override {
        note("command " + narrow(command));
        Form::on_command(command);
    }
    void on_command_line(const std::u16string& line) override { note("command_line " + narrow(line)); }
    bool on_text(const std::u16string& text) override {
        note("form_text " + narrow(text));
        return Form::on_text(text) || text_answer;
    }
    bool on_key_down(skinner::Key key) override {
        note("form_key_down " + std::to_string(key));
        return Form::on_key_down(key);
    }
    bool on_key_up(skinner::Key key) override {
        note("form_key_up " + std::to_string(key));
        return Form::on_key_up(key);
    }
    void on_click(skinner::Control* sender, const skinner::ClickEvent& e) override {
        note("click " + (sender ? narrow(sender->get_name()) : std::string("-")) + " " + str(e.point));
    }

    // Test access to the placement fields.
    void set_full_screen(bool f) { full_screen = f; }
    void set_locks(int32_t minimize, int32_t placement, int32_t position) {
        minimize_box = minimize;
        placement_lock = placement;
        position_lock = position;
    }
    void set_start_position(int32_t s) { start_position = s; }
    bool is_first_placement() const { return first_placement; }
    void set_maximize_box(int32_t m) { maximize_box = m; }
    void set_skin_size(Point s) { skin_size = s; }
    skinner::FormImpl& impl() { return get_impl(); }

    void note(const std::string& what) {
        if (journal_) journal_->push_back(narrow(name) + ":" + what);
    }

  private:
    Journal* journal_;
};

// A compiled test skin (from tests/fixtures/skins).
inline std::filesystem::path skin_path(std::string_view file = "framework.skin") {
    return std::filesystem::path(TOLVANE_BIN_DIR) / "test_skins" / file;
}

class FrameworkTest : public testing::Test {
  protected:
    void SetUp() override { open_screen(240, 320); }

    void TearDown() override {
        platform::script_modal_answers({});
        for (auto kind : {platform::ModalKind::MessageBox, platform::ModalKind::PopupMenu, platform::ModalKind::Gesture})
            platform::script_modal_answers(kind, {});
        platform::clear_modal_history();
        platform::reset_window_system();
        platform::reset_shell();
        platform::set_test_font(0);
        platform::use_real_clock();
        skinner::reset_picture_failure_report();
        // The forms' class goes with the application: a later test may register a
        // class of that name with a procedure of its own.
        if (app) platform::unregister_class(app->get_window_class_name());
        app.reset();
    }

    // A fresh headless screen of the size with the skin chosen for it.
    void open_screen(int32_t width, int32_t height) {
        platform::reset_window_system();
        platform::reset_shell();
        platform::set_test_font(6);
        platform::use_virtual_clock(1000);
        ASSERT_TRUE(platform::screen_open(platform::DisplayBackend::Headless, width, height));
        app.reset();
        app.emplace(nullptr, u"Tolvane");
        props = std::make_unique<skinner::Properties>(liba::from_utf8(skin_path().string()), Point{width, height});
        ASSERT_TRUE(props->has_skin()) << skin_path();
    }

    // Handles every queued message the way the modal loop does.
    static void pump() {
        platform::pump_until_idle([](const platform::Msg& m) {
            (void)skinner::dispatch_message(m);
            return true;
        });
    }

    // Reloads the form from the skin (which places its window) and pumps until idle.
    static void show(skinner::Form& form) {
        form.reload_skin();
        form.activate(true);
        pump();
    }

    static platform::Point on_screen(skinner::Form& form, Point p) {
        Point at = form.get_window_position() + p;
        return platform::Point{at.x, at.y};
    }
    static void press(skinner::Form& form, Point p) {
        platform::input_stylus(platform::StylusAction::Down, on_screen(form, p));
        pump();
    }
    static void release(skinner::Form& form, Point p) {
        platform::input_stylus(platform::StylusAction::Up, on_screen(form, p));
        pump();
    }
    static void tap(skinner::Form& form, Point p) {
        press(form, p);
        release(form, p);
    }
    static void drag(skinner::Form& form, Point from, Point to) {
        press(form, from);
        platform::input_stylus(platform::StylusAction::Move, on_screen(form, to));
        pump();
        release(form, to);
    }
    // The stylus held still at the point for longer than the shell's hold time.
    static void hold(skinner::Form& form, Point p) {
        platform::input_stylus(platform::StylusAction::Down, on_screen(form, p));
        platform::advance_clock(platform::gesture_hold_time_ms + 100);
        pump();
        release(form, p);
    }
    // The colour on the composed screen at a point of the form.
    static platform::Colour pixel(skinner::Form& form, Point p) {
        Point at = form.get_window_position() + p;
        const platform::Bitmap* screen = platform::screen_compose();
        platform::BitmapDesc d;
        if (!platform::get_object(screen, &d)) return platform::Colour{};
        platform::DcPtr dc = platform::create_surface_dc(const_cast<platform::Bitmap*>(screen), {},
                                                         platform::Rect{0, 0, d.width, d.height});
        return platform::get_pixel(dc.get(), at.x, at.y);
    }
    static void type(uint32_t vk, char16_t character = 0) {
        platform::input_key(vk, true, character);
        platform::input_key(vk, false);
        pump();
    }

    // Runs the form modally; each step runs once the program is idle (queued input
    // handled) after the step before it returned, then the form is closed. A step may
    // run another form the same way: its steps then run inside that form's loop. A
    // runner replaces form.run() for forms whose own call runs them (an exec).
    static void run_modal(skinner::Form& form, std::vector<std::function<void()>> steps,
                          const std::function<void()>& runner = {}) {
        steps.push_back([&form] { form.close(); });
        Script script;
        script.steps = std::move(steps);
        platform::register_class(platform::WndClass{0, &Script::proc, u"TestScript"});
        script.window = platform::create_window(0, u"TestScript", u"", platform::WS_POPUP, 0, 0, 1, 1, {});
        Script::all()[script.window.id] = &script;
        script.arm();
        if (runner)
            runner();
        else
            form.run();
        Script::all().erase(script.window.id);
        platform::destroy_window(script.window);
    }

    // The screen as a PNG, compared pixel by pixel with tests/fixtures/golden/NAME.
    // TOLVANE_UPDATE_GOLDEN=1 rewrites the golden instead (review it by eye).
    static void expect_screen_matches(const std::string& name) {
        std::filesystem::path actual = test::temp_dir() / name;
        ASSERT_TRUE(platform::screen_dump_png(liba::from_utf8(actual.string())));
        test::expect_matches_golden(actual, name);
    }

    // The lines of the journal that begin with the prefix, in order.
    std::vector<std::string> lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : journal)
            if (l.starts_with(prefix)) out.push_back(l);
        return out;
    }

    std::optional<os::Application> app;
    std::unique_ptr<skinner::Properties> props;
    Journal journal;

  private:
    // The steps of run_modal, each taken on a timer of a hidden window (timers come
    // only when nothing else is queued) with the virtual clock moved just enough.
    struct Script {
        std::vector<std::function<void()>> steps;
        size_t next = 0;
        platform::Hwnd window;
        static std::map<uint32_t, Script*>& all() {
            static std::map<uint32_t, Script*> scripts;
            return scripts;
        }
        void arm() {
            platform::set_timer(window, 1, 10);
            platform::advance_clock(10);
        }
        static platform::LResult proc(platform::Hwnd h, uint32_t m, platform::WParam w, platform::LParam l) {
            auto it = all().find(h.id);
            if (m != platform::WM_TIMER || it == all().end()) return platform::default_window_proc(h, m, w, l);
            Script* s = it->second;
            platform::kill_timer(h, 1);
            if (s->next < s->steps.size()) {
                auto step = s->steps[s->next++];
                step();
                if (all().count(h.id) && s->next < s->steps.size()) s->arm();
            }
            return 0;
        }
    };
};

// One form of a test skin of its own, at 240 × 320; derived fixtures place their
// controls on `form` and drop them before this tear-down drops the form.
class SkinFormTest : public FrameworkTest {
  protected:
    void open_skin_form(std::string_view file, std::u16string_view form_name) {
        skin = std::make_unique<skinner::Properties>(liba::from_utf8(skin_path(file).string()), Point{240, 320});
        ASSERT_TRUE(skin->has_skin()) << skin_path(file);
        form = std::make_unique<TestForm>(nullptr, skin.get(), form_name, &journal);
    }
    void TearDown() override {
        form.reset();
        skin.reset();
        FrameworkTest::TearDown();
    }
    void repaint() {
        form->invalidate_rect(Point{}, form->get_window_size());
        pump();
    }

    std::unique_ptr<skinner::Properties> skin;
    std::unique_ptr<TestForm> form;
};

}  // namespace fw
