// The bench of the file operations' forms: a headless 240 x 320 screen with the
// program's secondary-forms skin ("Settings.skin") and English texts, an owner
// form, and FormAnswers, which answers the modal forms that the code under test
// runs by tapping their named buttons, recording what each form showed.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "skinner/controls/frame.h"
#include "skinner/default_skin_fixture.h"

namespace ui_test {

// The control of a form by its name, or null.
inline skinner::Control* find_control(skinner::Container& form, std::u16string_view name) {
    for (skinner::Control* c : form.get_controls())
        if (c->get_name() == name) return c;
    return nullptr;
}

// The text of a frame of the form; "<none>" when it has no such frame.
inline std::string frame_text(skinner::Container& form, std::u16string_view name) {
    auto* frame = dynamic_cast<skinner::ControlFrame*>(find_control(form, name));
    return frame ? fw::narrow(frame->get_text()) : "<none>";
}

// The lines a frame of the form lays its text out in; empty when it has no such frame.
inline std::vector<std::string> frame_lines(skinner::Container& form, std::u16string_view name) {
    std::vector<std::string> lines;
    if (auto* frame = dynamic_cast<skinner::ControlFrame*>(find_control(form, name)))
        for (const std::u16string& line : frame->get_lines())
            lines.push_back(fw::narrow(line));
    return lines;
}

// Queues a tap at the centre of the form's control; false when it has none.
inline bool tap_control(skinner::Form& form, std::u16string_view name) {
    skinner::Control* c = find_control(form, name);
    if (!c) return false;
    skinner::Point at = form.get_window_position() + c->get_position() + c->get_size() / 2;
    platform::input_stylus(platform::StylusAction::Down, platform::Point{at.x, at.y});
    platform::input_stylus(platform::StylusAction::Up, platform::Point{at.x, at.y});
    return true;
}

// When the form running modally is the error form: taps its close button and
// returns "caption: message"; otherwise an empty text and nothing is tapped.
inline std::string answer_error_form() {
    skinner::Form* form = skinner::running_form();
    if (!form || form->get_name() != u"Error") return {};
    std::string shown = frame_text(*form, u"frmCaption") + ": " + frame_text(*form, u"frmMessage");
    EXPECT_TRUE(tap_control(*form, u"btnClose"));
    return shown;
}

// While it lives, every form run modally is answered in turn: its name and the
// texts of its frmCaption and frmMessage are recorded, then the next scripted
// button is tapped. A form met with no answer left, without the button, or still
// open after the tap fails the test and is closed, so nothing hangs. The flush form
// of a stop is left to close itself, unanswered and unrecorded. While no modal form
// runs, the answers wait for the virtual clock to move: code that dispatches
// pending messages between its forms moves it (advance_clock).
class FormAnswers {
  public:
    struct Shown {
        std::string form, caption, message;
        std::vector<std::string> lines;  // of the message, as its frame lays them out
    };

    // `before_tap`, when given, acts on each answered form before its button is
    // tapped (what a user or a command does while the form is open); an empty button
    // name taps nothing, the action answers the form itself.
    using Action = std::function<void(skinner::Form& form)>;
    explicit FormAnswers(std::vector<std::u16string> buttons, Action before_tap = {})
        : buttons_(buttons.begin(), buttons.end()), before_tap_(std::move(before_tap)) {
        platform::register_class(platform::WndClass{0, &FormAnswers::proc, u"TestFormAnswers"});
        window_ = platform::create_window(0, u"TestFormAnswers", u"", platform::WS_POPUP, 0, 0, 1, 1, {});
        all()[window_.id] = this;
        arm();
    }
    ~FormAnswers() {
        all().erase(window_.id);
        platform::destroy_window(window_);
        EXPECT_TRUE(buttons_.empty()) << buttons_.size() << " answers not taken";
    }
    FormAnswers(const FormAnswers&) = delete;
    FormAnswers& operator=(const FormAnswers&) = delete;

    std::vector<Shown> shown;

  private:
    // Timers come only when nothing else is queued, so a tapped form has closed
    // by the next tick.
    void arm() {
        platform::set_timer(window_, 1, 10);
        platform::advance_clock(10);
    }
    void on_tick() {
        skinner::Form* form = skinner::running_form();
        if (!form) {
            // No modal loop: this is a dispatch of the pending messages, which a
            // timer due at once would never let end. The next tick waits for
            // the clock to move (a modal form starting, or the test moving it).
            platform::set_timer(window_, 1, 10);
            return;
        }
        // The flush form of a stop is no question: it closes itself once the queue
        // it shows is written, which takes a moment when the writer fell behind (a
        // busy machine), and none otherwise. Its timer runs on the clock moved here.
        if (form->get_name() == u"SaveActiveBuffer") {
            arm();
            return;
        }
        if (form->get_hwnd().id == answered_) {
            ADD_FAILURE() << shown.back().form << " stayed open after the tap";
            form->close();
        } else {
            answered_ = form->get_hwnd().id;
            shown.push_back({fw::narrow(form->get_name()), frame_text(*form, u"frmCaption"),
                             frame_text(*form, u"frmMessage"), frame_lines(*form, u"frmMessage")});
            if (before_tap_ && !buttons_.empty()) before_tap_(*form);
            if (buttons_.empty()) {
                ADD_FAILURE() << "unscripted form " << shown.back().form << ": " << shown.back().message;
                form->close();
            } else if (!buttons_.front().empty() && !tap_control(*form, buttons_.front())) {
                ADD_FAILURE() << shown.back().form << " has no " << fw::narrow(buttons_.front());
                form->close();
            }
            if (!buttons_.empty()) buttons_.pop_front();
        }
        arm();
    }
    static std::map<uint32_t, FormAnswers*>& all() {
        static std::map<uint32_t, FormAnswers*> answers;
        return answers;
    }
    static platform::LResult proc(platform::Hwnd h, uint32_t m, platform::WParam w, platform::LParam l) {
        auto it = all().find(h.id);
        if (m != platform::WM_TIMER || it == all().end()) return platform::default_window_proc(h, m, w, l);
        platform::kill_timer(h, 1);
        it->second->on_tick();
        return 0;
    }

    std::deque<std::u16string> buttons_;
    Action before_tap_;
    platform::Hwnd window_;
    uint32_t answered_ = 0;
};

// While it lives the virtual clock moves on its own, as time passes while files
// are worked on: a question or error that follows a progress step's dispatch of the
// pending messages is answered then too.
class ClockMoves {
  public:
    ClockMoves()
        : thread_([this] {
              while (!done_) {
                  platform::advance_clock(10);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~ClockMoves() {
        done_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The screen, the application, the program's secondary-forms skin with the
// English texts (`settings`) and an unnamed, shown owner form on it.
class FormsTest : public fw::DefaultSkinFixture {
  protected:
    void SetUp() override {
        DefaultSkinFixture::SetUp();
        settings = std::make_unique<skinner::Properties>(fw::default_skin("Settings.skin"), skinner::Point{240, 320});
        ASSERT_TRUE(settings->has_skin());
        ASSERT_TRUE(settings->load_language(
            liba::from_utf8((std::filesystem::path(TOLVANE_BIN_DIR) / "English.ln1").string())));
        owner = std::make_unique<fw::TestForm>(nullptr, settings.get(), u"", &journal);
        owner->set_skin_size({240, 294});
        show(*owner);
    }
    void TearDown() override {
        owner.reset();
        settings.reset();
        DefaultSkinFixture::TearDown();
    }

    std::unique_ptr<skinner::Properties> settings;
    std::unique_ptr<fw::TestForm> owner;
};

}  // namespace ui_test
