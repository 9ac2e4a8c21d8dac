#include "today/main_form.h"

#include <string>

#include "base/path.h"
#include "link/comm_module.h"
#include "platform/today.h"
#include "platform/window.h"
#include "skinner/canvas.h"
#include "today/today_item.h"

namespace {

// The program's states (the status record's `state`).
constexpr int32_t kStopped = 1;
constexpr int32_t kPlaying = 2;
constexpr int32_t kRecording = 3;
constexpr int32_t kPlaybackPaused = 4;
constexpr int32_t kRecordingPaused = 5;

// The name of the file, without its folders, from the path up to its NUL (the
// record always holds one within its room): the strip is narrow, and a path cut
// at the right would lose the very part that tells files apart.
std::u16string file_name_of(const PlayerStatus& status) {
    std::u16string_view path(status.file_name, std::size(status.file_name));
    path = path.substr(0, path.find(u'\0'));
    const std::u16string name = os::get_file_name(path);
    return name.empty() ? std::u16string(path) : name;
}

}  // namespace

std::u16string today_format_two_digits(int n) {
    std::u16string text;
    for (char c : std::to_string(n)) text += char16_t(c);
    if (text.size() == 1) return u"0" + text;
    return text.size() == 2 ? text : text.substr(text.size() - 2);
}

std::u16string format_elapsed_time(double seconds) {
    int s = int(seconds);
    int hours = s / 3600;
    int minutes = (s % 3600) / 60;
    int secs = s % 60;
    if (hours != 0) return today_format_two_digits(hours) + u":" + today_format_two_digits(minutes);
    return today_format_two_digits(minutes) + u":" + today_format_two_digits(secs);
}

// ---- TodayPainter ----

TodayPainter::~TodayPainter() = default;

void TodayPainter::paint(skinner::Canvas& canvas, const skinner::Point&, const skinner::Point&) {
    platform::Hwnd window = get_form()->get_hwnd();
    platform::TodayDrawWatermarkInfo info;
    info.hdc = canvas.get_dc();
    platform::get_client_rect(window, &info.rc);
    info.hwnd = window;
    platform::send_message(platform::get_parent(window), platform::TODAYM_DRAWWATERMARK, 0,
                           reinterpret_cast<platform::LParam>(&info));
}

// ---- TodayPluginControl ----

TodayPluginControl::TodayPluginControl(today::MainForm* f) : form(f) {
    subclass(form->get_hwnd());
}

TodayPluginControl::~TodayPluginControl() = default;

platform::LResult TodayPluginControl::window_proc(uint32_t message, platform::WParam w, platform::LParam,
                                                  bool& pass_on) {
    switch (message) {
        case platform::WM_DESTROY:
            // The form is deleted later, outside its own window's procedure.
            queue_form_deletion(form);
            return 0;
        case platform::WM_MOVE:
            form->invalidate_rect(skinner::Point{0, 0}, form->get_window_size());
            return 0;
        case platform::WM_TODAYCUSTOM_CLEARCACHE:
        case platform::WM_TODAYCUSTOM_QUERYREFRESHCACHE: {
            // The item messages come from the home screen, which hosts this window in
            // its own process; from another process wParam would point anywhere.
            if (platform::is_message_from_peer()) {
                pass_on = false;
                return 0;
            }
            if (message == platform::WM_TODAYCUSTOM_CLEARCACHE) return 0;
            auto* item = reinterpret_cast<platform::TodayListItem*>(w);
            if (reported || !item) return 0;
            reported = true;
            pass_on = false;
            item->cyp = form->get_skin_size().y;
            return 1;
        }
        default:
            return 0;
    }
}

// ---- MainForm ----

namespace today {

MainForm::MainForm(skinner::FormImpl* impl, skinner::Properties* properties, TodayLink& link_)
    : Form(nullptr, impl, properties, u"Main", nullptr),
      painter(this, u"TodayPainter"),
      activate_button(this, u"btnActivate"),
      play_button(2, this, u"btnPlay"),
      stop_button(this, u"btnStop"),
      record_button(2, this, u"btnRec"),
      next_button(this, u"btnNext"),
      previous_button(this, u"btnPrev"),
      file_name_frame(this, u"frmFilename"),
      elapsed_time(this, u"frmElapsedTime"),
      hook(this),
      link(link_) {
    auto colour = uint32_t(platform::send_message(platform::get_parent(get_hwnd()), platform::TODAYM_GETCOLOR,
                                                  platform::TODAYCOLOR_TEXT, 0));
    text_colour = skinner::Colour{uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 255};
    link.start();
    refresh_timer = start_timer(kTodayRefreshSeconds);
}

MainForm::~MainForm() {
    stop_timer(refresh_timer);
}

void MainForm::on_timer(int32_t id) {
    if (id == refresh_timer) {
        if (ticks_to_skip > 0) --ticks_to_skip;
        refresh_status();
    }
    Form::on_timer(id);
}

template <class Request>
bool MainForm::ask(Request request) {
    link.set_send_timeout(not_answering ? kTodayNotAnsweringTimeoutMs : kCommSendTimeoutMs);
    const bool answered = request();
    not_answering = link.last_request_timed_out();
    return answered;
}

bool MainForm::ask_status(PlayerStatus* status, bool show) {
    return ask([&] { return link.status(status, show); });
}

bool MainForm::backed_off_after_timeout() {
    if (!not_answering) return false;
    file_name_frame.set_text(std::u16string(kTodayNotAnsweringHint));
    ticks_to_skip = kTodayBackOffTicks;
    return true;
}

void MainForm::refresh_status() {
    file_name_frame.set_text_colour(text_colour);
    if (!link.is_running()) {
        // Looking for the window costs no request: a program that ended shows at once.
        ticks_to_skip = 0;
        not_answering = false;
        play_button.set_state(0);
        record_button.set_state(0);
        file_name_frame.set_text(std::u16string(kTodayStartHint));
        elapsed_time.set_text(std::u16string(kTodayNoTime));
        play_button.set_enabled(true);
        record_button.set_enabled(true);
        stop_button.set_enabled(false);
        previous_button.set_enabled(false);
        next_button.set_enabled(false);
        return;
    }
    if (ticks_to_skip > 0) return;  // backing off from a program that did not answer
    CTolvaneStatus request;
    PlayerStatus status = request.get_status();
    if (!ask_status(&status, false)) {
        (void)backed_off_after_timeout();
        return;  // otherwise keeps what it showed
    }
    elapsed_time.set_text(format_elapsed_time(status.position_ms / 1000.0));
    std::u16string name = file_name_of(status);
    file_name_frame.set_text(name.empty() ? std::u16string(kTodayActivateHint) : name);
    int32_t state = status.state;
    bool playing = state == kPlaying || state == kPlaybackPaused;
    stop_button.set_enabled(state != kStopped);
    next_button.set_enabled(playing);
    previous_button.set_enabled(playing);
    play_button.set_enabled(state == kStopped || playing);
    record_button.set_enabled(state == kStopped || state == kRecording || state == kRecordingPaused);
    play_button.set_state(state == kPlaying ? 1 : 0);
    record_button.set_state(state == kRecording ? 1 : 0);
}

int32_t MainForm::request_state() {
    // A failed request leaves the default status: neither playing nor recording.
    PlayerStatus status = CTolvaneStatus().get_status();
    (void)ask_status(&status, false);
    return status.state;
}

void MainForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (sender == &activate_button) {
        // The first request starts the program hidden when it is not running, the
        // second brings it to the front.
        PlayerStatus status = CTolvaneStatus().get_status();
        if (!ask_status(&status, false) && backed_off_after_timeout()) return;
        (void)ask_status(&status, true);
        (void)backed_off_after_timeout();
        return;
    }
    // A program that does not answer is not asked again within the same tap.
    if (sender == &play_button) {
        int32_t state = request_state();
        if (backed_off_after_timeout()) return;
        if (state == kPlaying || state == kPlaybackPaused) {
            (void)ask([&] { return link.pause(false); });
        } else if (!ask([&] { return link.play(u"", false); }) && !not_answering) {
            PlayerStatus status = CTolvaneStatus().get_status();
            (void)ask_status(&status, true);  // shows the program, which tells why
        }
    } else if (sender == &stop_button) {
        (void)ask([&] { return link.stop(false); });
    } else if (sender == &record_button) {
        int32_t state = request_state();
        if (backed_off_after_timeout()) return;
        if (state == kRecording || state == kRecordingPaused)
            (void)ask([&] { return link.pause(false); });
        else
            (void)ask([&] { return link.record(u"", 0, false); });
    } else if (sender == &next_button) {
        (void)ask([&] { return link.skip(1, false); });
    } else if (sender == &previous_button) {
        (void)ask([&] { return link.skip(-1, false); });
    } else {
        return;
    }
    if (!backed_off_after_timeout()) refresh_status();
}

}  // namespace today
