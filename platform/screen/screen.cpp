// The framebuffer, its composition from the windows' surfaces, display power and the
// choice of presenter.
#include "platform/screen.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/cursor.h"
#include "platform/hardware_buttons.h"
#include "platform/shell.h"
#include "platform/screen/presenter.h"
#include "platform/screen/script.h"
#include "platform/window.h"
#include "platform/window/state.h"

namespace platform {

namespace screen {
DisplayBackend default_backend(bool* asked);
void compose_taskbar(Dc* dst, int32_t screen_width);  // taskbar.cpp
int32_t run_message_box_window(Hwnd owner, std::u16string_view text, std::u16string_view caption,
                               uint32_t type);  // message_box.cpp
int32_t run_popup_menu_window(Hmenu menu, uint32_t flags, int32_t x, int32_t y, Hwnd owner);  // popup_menu.cpp
}

namespace {

struct ScreenState {
    std::mutex power_mutex;  // display power may be asked from any thread
    bool display_on = true;
    bool power_escapes = true;
    uint64_t power_serial = 0;
    // The rest belongs to the interface thread.
    BitmapPtr framebuffer;
    std::unique_ptr<screen::Presenter> presenter;
    std::unique_ptr<screen::ScriptRunner> script;  // a scripted run's steps
    DisplayBackend backend = DisplayBackend::Headless;
    uint32_t thread = 0;
    uint64_t presented_serial = 0;  // 0: the presenter shows nothing known
    uint64_t presented_power = 0;
    std::u16string taskbar_shown;  // what the composed taskbar strip shows
    uint32_t last_service = 0;  // tick of the last poll and present
    bool serviced = false;
    std::u16string title;  // shown on the display's window
    bool kept_awake = false;   // the last idle-timer reset still holds
    uint32_t last_reset = 0;   // tick of the last idle-timer reset
    bool window_shown = false;  // the display's window is mapped
    std::optional<CursorShape> cursor_shown;  // what the display's window shows
};

ScreenState& ss() {
    static auto* s = new ScreenState;
    return *s;
}

Bitmap* framebuffer() {
    ScreenState& s = ss();
    ScreenConfig c = get_screen_config();
    if (!s.framebuffer) {
        s.framebuffer = create_compatible_bitmap(nullptr, c.width, c.height);
        set_screen_surface(s.framebuffer.get());
    }
    return s.framebuffer.get();
}

uint64_t power_serial() {
    std::lock_guard lock(ss().power_mutex);
    return ss().power_serial;
}

// What the screen shows changed since the last present: a window's pixels, place or
// visibility, or the display power.
uint64_t change_serial() {
    uint64_t power = power_serial();
    std::lock_guard lock(win::state().mutex);
    return win::state().screen_serial + power;
}

// What the taskbar strip shows, for telling when it changed.
std::u16string taskbar_state() {
    if (!is_taskbar_shown()) return {};
    Hwnd foreground = get_foreground_window();
    return (is_done_button_shown(foreground) ? u"1" : u"0") + get_window_text(foreground);
}

// Composes the framebuffer within `area` only; what lies outside stays as it was.
const Bitmap* compose(const Rect& area);

// Lets the screen saver in again once the last idle-timer reset has run out.
void release_keep_awake_when_due() {
    ScreenState& s = ss();
    if (!s.kept_awake || win::now() - s.last_reset < kKeepAwakeHoldMs) return;
    s.kept_awake = false;
    if (s.presenter) s.presenter->set_screen_saver_inhibited(false);
}

// Shows the current cursor over the display's window when it changed. The null
// cursor shows the arrow there: the desktop's mouse stands for the stylus, so its
// pointer stays in sight.
void show_current_cursor() {
    ScreenState& s = ss();
    if (!s.presenter) return;
    const CursorHandle current = get_cursor();
    const CursorShape shape = current ? current->shape : CursorShape::arrow;
    if (s.cursor_shown == shape) return;
    s.cursor_shown = shape;
    s.presenter->set_cursor(shape);
}

// A change made on the interface thread shows at once, even while that thread is busy
// (a drain that waits for the disk); another thread's shows at the next service.
void on_cursor_set() {
    if (win::state().screen.thread.load(std::memory_order_relaxed) != get_current_thread_id()) return;
    show_current_cursor();
}

// Called from the interface thread's message retrieval (platform/window/queue.cpp):
// reads the display's events, follows the foreground window's title, and presents when
// the screen changed; when busy, at most once per frame time.
void service(bool idle) {
    ScreenState& s = ss();
    if (!s.presenter) return;
    uint32_t t = win::now();
    if (!idle && s.serviced && t - s.last_service < screen::kFrameMs) return;
    s.serviced = true;
    s.last_service = t;
    release_keep_awake_when_due();
    bool open = s.presenter->poll();
    if (s.presenter->take_rotation()) {
        const ScreenConfig c = get_screen_config();
        set_screen_size(c.height, c.width);
    }
    show_current_cursor();
    // Started hidden, the program maps its display's window with its first shown window.
    if (!s.window_shown && !win::visible_layers().empty()) {
        s.window_shown = true;
        s.presenter->show();
        s.presented_serial = 0;  // the whole frame
    }
    std::u16string title = get_window_text(get_active_window());
    if (title.empty()) title = u"Tolvane";
    if (title != s.title) {
        s.title = title;
        s.presenter->set_title(title);
    }
    uint64_t serial = change_serial();
    if (s.window_shown && serial != s.presented_serial) {
        // Only what changed is composed and shown: the windows' painted parts, and the
        // whole screen when windows moved, appeared or went, or the display turned.
        const ScreenConfig c = get_screen_config();
        const Rect all{0, 0, c.width, c.height};
        Rect changed;
        bool known = win::take_screen_damage(&changed) && s.presented_serial != 0;
        uint64_t power = power_serial();
        if (power != s.presented_power) known = false;
        std::u16string taskbar = taskbar_state();
        if (taskbar != s.taskbar_shown)
            changed = bounding(changed, Rect{0, 0, c.width, taskbar_height(c.width)});
        if (!known) changed = all;
        s.presented_serial = serial;
        s.presented_power = power;
        s.taskbar_shown = std::move(taskbar);
        changed = intersect(changed, all);
        if (!changed.is_empty()) s.presenter->present(*compose(changed), changed);
    }
    // After the presenter is done: the windows' close handlers may run loops that
    // serve the screen again.
    if (!open) win::close_on_user_request();
    if (idle && s.script) s.script->on_idle();
}

void wait_for_display(int32_t timeout_ms) {
    ScreenState& s = ss();
    if (s.script) timeout_ms = s.script->wait_limit(timeout_ms);
    s.presenter->wait(timeout_ms);
}

// Hands the presenter to the interface thread's message retrieval.
void attach(screen::Presenter* p, uint32_t thread) {
    ScreenState& s = ss();
    s.presented_serial = 0;
    s.serviced = false;
    s.title.clear();
    s.window_shown = false;
    s.cursor_shown.reset();
    {
        win::State& st = win::state();
        std::lock_guard lock(st.mutex);
        st.screen.service = service;
        st.screen.wait = wait_for_display;
        st.screen.wake = [p] { p->wake(); };
        st.screen.thread = thread;
    }
    set_message_box_runner(screen::run_message_box_window);
    set_popup_menu_runner(screen::run_popup_menu_window);
    set_cursor_listener(on_cursor_set);
    show_current_cursor();
}

ScreenConfig config_for(int32_t width, int32_t height) {
    ScreenConfig c;
    c.width = width;
    c.height = height;
    c.bits_per_pixel = 32;
    c.dpi = width >= 480 || height >= 480 ? 192 : 96;
    return c;
}

}  // namespace

bool is_supported_screen_size(int32_t width, int32_t height) {
    return (width == 240 && height == 320) || (width == 320 && height == 240) ||
           (width == 480 && height == 640) || (width == 640 && height == 480);
}

bool screen_size_from_environment(int32_t* width, int32_t* height, std::string* error) {
    *width = 240;
    *height = 320;
    const char* value = std::getenv("TOLVANE_SCREEN");
    if (!value || !*value) return true;
    const std::string_view text = value;
    const size_t x = text.find('x');
    int32_t w = 0, h = 0;
    auto whole = [](std::string_view part, int32_t* out) {
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *out);
        return !part.empty() && ec == std::errc() && end == part.data() + part.size();
    };
    if (x == std::string_view::npos || !whole(text.substr(0, x), &w) || !whole(text.substr(x + 1), &h) ||
        !is_supported_screen_size(w, h)) {
        *error = "TOLVANE_SCREEN=" + std::string(text) +
                 " is not a screen size of the handheld; use 240x320, 480x640, 320x240 or 640x480";
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

namespace {

bool open_framebuffer(int32_t width, int32_t height) {
    if (!is_supported_screen_size(width, height)) return false;
    ScreenState& s = ss();
    screen_close();
    set_screen_config(config_for(width, height));
    s.framebuffer.reset();
    framebuffer();
    s.thread = get_current_thread_id();
    s.kept_awake = false;
    // A device that starts: display on, its driver's escapes there, its buttons listed.
    set_display_power(true);
    set_power_escapes_supported(true);
    seed_hardware_button_keys();
    return true;
}

// Headless shows nothing; only a scripted run needs serving.
bool attach_headless() {
    ScreenState& s = ss();
    if (!s.script) return true;
    s.presenter = screen::make_null_presenter();
    attach(s.presenter.get(), s.thread);
    return true;
}

}  // namespace

bool screen_open(std::optional<DisplayBackend> backend, int32_t width, int32_t height) {
    if (!open_framebuffer(width, height)) return false;
    ScreenState& s = ss();
    bool asked = backend.has_value();
    s.backend = backend ? *backend : screen::default_backend(&asked);
    s.script = screen::ScriptRunner::from_environment();
    if (s.backend != DisplayBackend::Sdl) return attach_headless();
    std::string why;
    s.presenter = screen::make_sdl_presenter(width, height, &why);
    if (!s.presenter) {
        s.backend = DisplayBackend::Headless;
        if (asked) {
            std::fprintf(stderr, "Tolvane: the display was asked for but cannot be opened: %s\n", why.c_str());
            return false;
        }
        std::fprintf(stderr, "Tolvane: no display can be opened (%s); running headless\n", why.c_str());
        return attach_headless();
    }
    attach(s.presenter.get(), s.thread);
    return true;
}

namespace screen {

bool screen_open_with(std::unique_ptr<Presenter> presenter, int32_t width, int32_t height) {
    if (!presenter || !open_framebuffer(width, height)) return false;
    ScreenState& s = ss();
    s.presenter = std::move(presenter);
    s.backend = DisplayBackend::Sdl;
    attach(s.presenter.get(), s.thread);
    return true;
}

}  // namespace screen

void screen_close() {
    ScreenState& s = ss();
    {
        win::State& st = win::state();
        std::lock_guard lock(st.mutex);
        st.screen.thread = 0;
        st.screen.service = nullptr;
        st.screen.wait = nullptr;
        st.screen.wake = nullptr;
    }
    set_message_box_runner(nullptr);
    set_popup_menu_runner(nullptr);
    set_cursor_listener(nullptr);
    s.presenter.reset();
    s.script.reset();
    s.backend = DisplayBackend::Headless;
}

DisplayBackend screen_backend() {
    return ss().backend;
}

void bring_screen_to_front() {
    ScreenState& s = ss();
    // A program started hidden maps nothing until it shows a window.
    if (s.presenter && !win::visible_layers().empty()) s.presenter->bring_to_front();
}

bool is_screen_in_front() {
    ScreenState& s = ss();
    return !s.presenter || s.presenter->is_in_front();
}

bool set_screen_size(int32_t width, int32_t height) {
    if (!is_supported_screen_size(width, height)) return false;
    ScreenState& s = ss();
    set_screen_config(config_for(width, height));
    set_screen_surface(nullptr);
    s.framebuffer.reset();
    framebuffer();
    if (s.presenter) s.presenter->resize(width, height);
    s.presented_serial = 0;
    broadcast_setting_change(SETTINGCHANGE_RESET);
    return true;
}

void set_display_power(bool on) {
    std::lock_guard lock(ss().power_mutex);
    if (ss().display_on != on) ss().power_serial++;
    ss().display_on = on;
}

bool is_display_on() {
    std::lock_guard lock(ss().power_mutex);
    return ss().display_on;
}

void system_idle_timer_reset() {
    ScreenState& s = ss();
    s.last_reset = win::now();
    if (s.kept_awake) return;
    s.kept_awake = true;
    if (s.presenter) s.presenter->set_screen_saver_inhibited(true);
}

bool is_kept_awake() {
    release_keep_awake_when_due();
    return ss().kept_awake;
}

void set_power_escapes_supported(bool supported) {
    std::lock_guard lock(ss().power_mutex);
    ss().power_escapes = supported;
}

int32_t ext_escape(Dc*, int32_t escape, const void* in, int32_t in_size, void* out, int32_t out_size) {
    struct PowerRecord {
        uint32_t length, dpms_version, power_state;
    };
    bool power_escapes;
    {
        std::lock_guard lock(ss().power_mutex);
        power_escapes = ss().power_escapes;
    }
    if (!power_escapes && (escape == SETPOWERMANAGEMENT || escape == GETPOWERMANAGEMENT)) return 0;
    switch (escape) {
        case QUERYESCSUPPORT: {
            if (!in || in_size < 4) return -1;
            int32_t asked;
            std::memcpy(&asked, in, 4);
            if (asked == QUERYESCSUPPORT) return 1;
            return power_escapes && (asked == SETPOWERMANAGEMENT || asked == GETPOWERMANAGEMENT) ? 1 : 0;
        }
        case SETPOWERMANAGEMENT: {
            PowerRecord r;
            if (!in || in_size < static_cast<int32_t>(sizeof r)) return -1;
            std::memcpy(&r, in, sizeof r);
            if (r.power_state != 1 && r.power_state != 4) return -1;
            set_display_power(r.power_state == 1);
            return 1;
        }
        case GETPOWERMANAGEMENT: {
            PowerRecord r{12, 1, is_display_on() ? 1u : 4u};
            if (!out || out_size < static_cast<int32_t>(sizeof r)) return -1;
            std::memcpy(out, &r, sizeof r);
            return 1;
        }
    }
    return 0;
}

namespace {

const Bitmap* compose(const Rect& area) {
    Bitmap* fb = framebuffer();
    ScreenConfig c = get_screen_config();
    DcPtr dst = create_surface_dc(fb, Point{}, Rect{0, 0, c.width, c.height});
    select_clip_rgn(dst.get(), &area);
    fill_rect(dst.get(), area, Brush{rgb(0, 0, 0)});
    if (!is_display_on()) return fb;
    DcPtr src = create_compatible_dc(nullptr);
    for (const win::Layer& layer : win::visible_layers()) {
        const Rect r = intersect(layer.clip, area);
        if (r.is_empty()) continue;
        Bitmap* previous = select_bitmap(src.get(), layer.surface.get());
        if (!previous) continue;
        bit_blt(dst.get(), r.left, r.top, r.width(), r.height(), src.get(), r.left - layer.screen.left,
                r.top - layer.screen.top, RasterOp::SrcCopy);
        select_bitmap(src.get(), previous);
    }
    if (area.top < taskbar_height(c.width)) screen::compose_taskbar(dst.get(), c.width);
    return fb;
}

}  // namespace

const Bitmap* screen_compose() {
    ScreenConfig c = get_screen_config();
    return compose(Rect{0, 0, c.width, c.height});
}

std::vector<uint8_t> screen_png() {
    return encode_png(screen_compose());
}

bool screen_dump_png(std::u16string_view path) {
    return write_png(screen_compose(), path);
}

void show_menu_windows(bool on) {
    set_popup_menu_runner(on ? screen::run_popup_menu_window : nullptr);
}

void screen_tap(Point at) {
    input_stylus(StylusAction::Down, at);
    input_stylus(StylusAction::Up, at);
}

void screen_key(uint32_t vk, char16_t character) {
    input_key(vk, true, character);
    input_key(vk, false);
}

namespace screen {

bool dump_shown_png(std::u16string_view path) {
    std::vector<uint32_t> shown = ss().presenter ? ss().presenter->read_back() : std::vector<uint32_t>{};
    if (shown.empty()) return screen_dump_png(path);
    ScreenConfig c = get_screen_config();
    if (shown.size() != static_cast<size_t>(c.width) * static_cast<size_t>(c.height)) return false;
    BitmapInfo info;
    info.width = c.width;
    info.height = -c.height;
    info.bit_count = 32;
    uint8_t* bits = nullptr;
    BitmapPtr frame = create_dib_section(nullptr, info, &bits);
    if (!frame || !bits) return false;
    for (size_t i = 0; i < shown.size(); ++i) {
        Colour p = shown[i];  // red in the low byte; the bitmap's pixels are B, G, R, X
        bits[i * 4] = static_cast<uint8_t>(p >> 16);
        bits[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
        bits[i * 4 + 2] = static_cast<uint8_t>(p);
        bits[i * 4 + 3] = 0;
    }
    return write_png(frame.get(), path);
}

}  // namespace screen

std::vector<uint32_t> screen_read_presented() {
    return ss().presenter ? ss().presenter->read_back() : std::vector<uint32_t>{};
}

int32_t screen_zoom() {
    return ss().presenter ? ss().presenter->zoom() : 1;
}

}  // namespace platform
