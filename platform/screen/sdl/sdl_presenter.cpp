// The SDL2 window that shows the framebuffer at an integer zoom: the left mouse button
// is the stylus, the keyboard gives keys and characters, F1-F8 are the hardware buttons.
#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/clipboard/mirror.h"
#include "platform/lower_case.h"
#include "platform/screen/presenter.h"
#include "platform/screen/sdl/x11_connection.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "platform/window/state.h"

namespace platform::screen {

namespace {

// TOLVANE_ZOOM when it is a zoom from 1 to 8; else 2 for the small screens and 1 for
// the large ones, lowered until the window fits the display's usable area.
int32_t zoom_for(int32_t width, int32_t height) {
    if (const char* z = std::getenv("TOLVANE_ZOOM")) {
        char* end = nullptr;
        long v = std::strtol(z, &end, 10);
        if (end != z && *end == 0 && v >= 1 && v <= 8) return static_cast<int32_t>(v);
        std::fprintf(stderr, "Tolvane: TOLVANE_ZOOM=%s is not a zoom from 1 to 8; the default is used\n", z);
    }
    int32_t zoom = width <= 320 ? 2 : 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        while (zoom > 1 && (width * zoom > usable.w || height * zoom > usable.h))
            --zoom;
    return zoom;
}

// The key at a place of the keyboard, for keys whose layout gives them a character the
// handheld has no key code for (ä, ö, ß, letters of other scripts).
uint32_t vk_of_scancode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return 'A' + static_cast<uint32_t>(s - SDL_SCANCODE_A);
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + static_cast<uint32_t>(s - SDL_SCANCODE_1);
    switch (s) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_MINUS:
            return VK_OEM_MINUS;
        case SDL_SCANCODE_EQUALS:
            return VK_OEM_PLUS;
        case SDL_SCANCODE_LEFTBRACKET:
            return VK_OEM_4;
        case SDL_SCANCODE_RIGHTBRACKET:
            return VK_OEM_6;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH:
            return VK_OEM_5;
        case SDL_SCANCODE_SEMICOLON:
            return VK_OEM_1;
        case SDL_SCANCODE_APOSTROPHE:
            return VK_OEM_7;
        case SDL_SCANCODE_GRAVE:
            return VK_OEM_3;
        case SDL_SCANCODE_COMMA:
            return VK_OEM_COMMA;
        case SDL_SCANCODE_PERIOD:
            return VK_OEM_PERIOD;
        case SDL_SCANCODE_SLASH:
            return VK_OEM_2;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return VK_OEM_102;
        default:
            return 0;
    }
}

// The handheld's key code of an SDL key; 0 for keys it has none for.
uint32_t vk_of(const SDL_Keysym& key) {
    SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + static_cast<uint32_t>(k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + static_cast<uint32_t>(k - SDLK_0);
    if (k >= SDLK_F9 && k <= SDLK_F12) return VK_F1 + 8 + static_cast<uint32_t>(k - SDLK_F9);
    if (k >= SDLK_F13 && k <= SDLK_F24) return VK_F1 + 12 + static_cast<uint32_t>(k - SDLK_F13);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<uint32_t>(k - SDLK_KP_1);
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_INSERT:
            return VK_INSERT;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_END:
            return VK_END;
        case SDLK_PAGEUP:
            return VK_PRIOR;
        case SDLK_PAGEDOWN:
            return VK_NEXT;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return VK_MENU;
        case SDLK_LGUI:
            return VK_LWIN;
        case SDLK_RGUI:
            return VK_RWIN;
        case SDLK_APPLICATION:
            return VK_APPS;
        case SDLK_CAPSLOCK:
            return VK_CAPITAL;
        case SDLK_NUMLOCKCLEAR:
            return VK_NUMLOCK;
        case SDLK_SCROLLLOCK:
            return VK_SCROLL;
        case SDLK_PAUSE:
            return VK_PAUSE;
        case SDLK_PRINTSCREEN:
            return VK_SNAPSHOT;
        case SDLK_KP_0:
            return VK_NUMPAD0;
        case SDLK_KP_MULTIPLY:
            return VK_MULTIPLY;
        case SDLK_KP_PLUS:
            return VK_ADD;
        case SDLK_KP_MINUS:
            return VK_SUBTRACT;
        case SDLK_KP_PERIOD:
            return VK_DECIMAL;
        case SDLK_KP_DIVIDE:
            return VK_DIVIDE;
    }
    return vk_of_scancode(key.scancode);
}

// Whether the key types a character of the layout (its text follows as SDL_TEXTINPUT).
bool types_text(SDL_Keycode k) {
    return k >= 32 && k != SDLK_DELETE && !(k & SDLK_SCANCODE_MASK);
}

// Whether the text a key brought is typed. Ctrl and Alt make shortcuts and menu keys,
// so a key held with either types nothing (SDL passes on some such text: Alt+A's "a",
// Ctrl+1's "1"), except AltGr's characters: SDL reports AltGr as the right Alt, and
// some systems as Ctrl with Alt, the handheld's own AltGr. A right Alt that is plain Alt
// (a layout without AltGr) brings the key's own character, which does not type either.
bool types_with(uint16_t mod, SDL_Keycode sym, char16_t first) {
    if (!(mod & (KMOD_CTRL | KMOD_ALT))) return true;
    const bool alt_gr = (mod & (KMOD_RALT | KMOD_MODE)) || ((mod & KMOD_CTRL) && (mod & KMOD_ALT));
    if (!alt_gr) return false;
    if (sym < 0 || sym > 0xFFFF) return true;
    return to_lower(first) != to_lower(static_cast<char16_t>(sym));
}

// Pixels of the window to the screen's, rounding down also left of and above it.
int32_t unzoom(int32_t v, int32_t zoom) {
    return v >= 0 ? v / zoom : -((-v + zoom - 1) / zoom);
}

class SdlPresenter final : public Presenter {
  public:
    ~SdlPresenter() override {
        if (mirroring_) clipboard::mirror_to_sdl(false);
        for (SDL_Cursor* cursor : cursors_)
            if (cursor) SDL_FreeCursor(cursor);
        if (window_) SDL_DestroyWindow(window_);
        if (wake_fd_ >= 0) close(wake_fd_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last user of SDL also lets go of what it holds process-wide (its D-Bus link).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    bool open(int32_t width, int32_t height, std::string* why) {
        // The frame goes straight onto the window's own pixels, and only its changed
        // part: the same frames as over an OpenGL texture, at a fraction of the start-up
        // and drawing cost. The user's own setting of the variable wins.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_APP_NAME, "Tolvane");
        // SDL keeps the desktop's screen saver off for as long as it shows a window;
        // the program asks for that only while it plays or records.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        setenv("SDL_VIDEO_X11_WMCLASS", "Tolvane", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *why = SDL_GetError();
            return false;
        }
        video_ = true;
        // SDL falls back to drivers that show nothing; a display was asked for.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
            *why = std::string("SDL found no display, only its \"") + (driver ? driver : "") + "\" video driver";
            return false;
        }
        zoom_ = zoom_for(width, height);
        // Unmapped until the program shows a window (show).
        window_ = SDL_CreateWindow("Tolvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width * zoom_,
                                   height * zoom_, SDL_WINDOW_HIDDEN);
        if (!window_) return fail(why);
        width_ = width;
        height_ = height;
        if (!SDL_GetWindowSurface(window_)) return fail(why);
        wake_type_ = SDL_RegisterEvents(1);
        watch_x11_connection();
        SDL_StartTextInput();
        // Text copied in the program reaches the desktop, and the desktop's reaches it.
        clipboard::mirror_to_sdl(true);
        mirroring_ = true;
        return true;
    }

    void present(const Bitmap& framebuffer, const Rect& changed) override {
        BitmapDesc d;
        SDL_Surface* shown = SDL_GetWindowSurface(window_);
        if (!shown || !get_object(&framebuffer, &d) || d.width != width_ || std::abs(d.height) != height_) return;
        const Rect r = intersect(changed, Rect{0, 0, width_, height_});
        if (r.is_empty()) return;
        SDL_Rect zoomed{r.left * zoom_, r.top * zoom_, r.width() * zoom_, r.height() * zoom_};
        if (!copy_zoomed(d, r, shown)) {
            SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(d.bits, d.width, height_, 32, d.width_bytes,
                                                                    SDL_PIXELFORMAT_RGB888);
            if (!frame) return;
            SDL_Rect from{r.left, r.top, r.width(), r.height()};
            SDL_BlitScaled(frame, &from, shown, &zoomed);
            SDL_FreeSurface(frame);
        }
        SDL_UpdateWindowSurfaceRects(window_, &zoomed, 1);
    }

    bool poll() override {
        if (x_display_ && !pump_needed()) return true;
        pump_due_ = false;
        last_pump_ = SDL_GetTicks64();
        SDL_Event e;
        bool open = true;
        while (SDL_PollEvent(&e)) {
            if (e.type != SDL_TEXTINPUT) flush_key();
            if (e.type == wake_type_) {
                wake_pending_.store(false);
                continue;
            }
            switch (e.type) {
                case SDL_QUIT:
                    open = false;
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT) {
                        bool down = e.type == SDL_MOUSEBUTTONDOWN;
                        // Held for the press, so a release outside the window still comes.
                        SDL_CaptureMouse(down ? SDL_TRUE : SDL_FALSE);
                        input_stylus(down ? StylusAction::Down : StylusAction::Up,
                                     Point{unzoom(e.button.x, zoom_), unzoom(e.button.y, zoom_)});
                    } else if (e.button.button == SDL_BUTTON_RIGHT && e.type == SDL_MOUSEBUTTONDOWN) {
                        // The desktop's context click: a tap-and-hold at once, the pen
                        // lifted as the hold time ends.
                        Point at{unzoom(e.button.x, zoom_), unzoom(e.button.y, zoom_)};
                        input_stylus(StylusAction::Down, at);
                        win::input_stylus_at(StylusAction::Up, at, win::now() + gesture_hold_time_ms);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.state & SDL_BUTTON_LMASK)
                        input_stylus(StylusAction::Move, Point{unzoom(e.motion.x, zoom_), unzoom(e.motion.y, zoom_)});
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    // F9 turns the handheld a quarter: the screen's sides swap.
                    if (e.key.keysym.sym == SDLK_F9)
                        rotation_asked_ |= e.type == SDL_KEYDOWN && !e.key.repeat;
                    else
                        on_key(e.key.keysym, e.type == SDL_KEYDOWN);
                    break;
                case SDL_TEXTINPUT:
                    on_text(e.text.text);
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_UpdateWindowSurface(window_);
                    break;
            }
        }
        flush_key();
        return open;
    }

    bool take_rotation() override {
        return std::exchange(rotation_asked_, false);
    }

    void wait(int32_t timeout_ms) override {
        if (!x_display_) {
            SDL_WaitEventTimeout(nullptr, timeout_ms);
            return;
        }
        // What Xlib or SDL already hold, or what the server sent meanwhile, is the next
        // poll's to take; sleeping on the socket would miss it.
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || x11::has_events(x_display_, true)) {
            pump_due_ = true;
            return;
        }
        pollfd fds[2] = {{x_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        int ready = ::poll(fds, 2, timeout_ms);
        // The server's events, or a signal that SDL turns into a quit when pumped.
        if (ready < 0 || fds[0].revents) pump_due_ = true;
        if (ready > 0 && fds[1].revents) take_wake();
    }

    void wake() override {
        if (wake_pending_.exchange(true)) return;  // one is on its way
        if (wake_fd_ >= 0) {
            uint64_t one = 1;
            if (write(wake_fd_, &one, sizeof one) != sizeof one) wake_pending_.store(false);
            return;
        }
        SDL_Event e{};
        e.type = wake_type_;
        if (SDL_PushEvent(&e) != 1) wake_pending_.store(false);
    }

    void set_title(std::u16string_view title) override {
        SDL_SetWindowTitle(window_, to_utf8(title).c_str());
    }

    // The screen presents the whole frame after a resize.
    void resize(int32_t width, int32_t height) override {
        SDL_SetWindowSize(window_, width * zoom_, height * zoom_);
        width_ = width;
        height_ = height;
    }

    std::vector<uint32_t> read_back() override {
        SDL_Surface* shown = SDL_GetWindowSurface(window_);
        if (!shown || shown->w < width_ * zoom_ || shown->h < height_ * zoom_) return {};
        SDL_Surface* pixels = SDL_ConvertSurfaceFormat(shown, SDL_PIXELFORMAT_RGB888, 0);
        if (!pixels) return {};
        std::vector<uint32_t> out;
        out.reserve(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        for (int y = 0; y < height_; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels->pixels) +
                                                                static_cast<ptrdiff_t>(y * zoom_) * pixels->pitch);
            for (int x = 0; x < width_; ++x) {
                uint32_t p = row[x * zoom_];
                out.push_back(rgb(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                  static_cast<uint8_t>(p)));
            }
        }
        SDL_FreeSurface(pixels);
        return out;
    }

    int32_t zoom() const override { return zoom_; }

    // On X11 neither waits for the window manager: SDL's own show waits for it without
    // a bound, and SDL's focus request ends the program when the window is not viewable.
    void show() override {
        if (x_display_) {
            x11::bring_to_front(x_display_, x_window_);
        } else {
            SDL_ShowWindow(window_);
        }
    }

    void bring_to_front() override {
        if (x_display_) {
            x11::bring_to_front(x_display_, x_window_);
            return;
        }
        // SDL acts on what it last heard of the window: it hears first of a minimize.
        SDL_PumpEvents();
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        // Raising asks a window manager for the focus too; without one only this gives it.
        SDL_SetWindowInputFocus(window_);
    }

    bool is_in_front() override {
        if (x_display_) return x11::is_in_front(x_display_, x_window_);
        SDL_PumpEvents();
        const uint32_t flags = SDL_GetWindowFlags(window_);
        return (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED) && (flags & SDL_WINDOW_INPUT_FOCUS);
    }

    // SDL's system cursor for each shape, made on first use; SDL has no help pointer.
    void set_cursor(CursorShape shape) override {
        static constexpr SDL_SystemCursor kSystem[] = {
            SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_WAIT,
            SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW,
            SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEALL,
            SDL_SYSTEM_CURSOR_NO,       SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_ARROW};
        static_assert(std::size(kSystem) == kCursorShapes);
        const size_t i = static_cast<size_t>(shape);
        if (i >= kCursorShapes) return;
        if (!cursors_[i]) cursors_[i] = SDL_CreateSystemCursor(kSystem[i]);
        // SDL sets it on the display's window and flushes it to the server at once.
        if (cursors_[i]) SDL_SetCursor(cursors_[i]);
    }

    void set_screen_saver_inhibited(bool inhibited) override {
        if (inhibited) {
            SDL_DisableScreenSaver();
        } else {
            SDL_EnableScreenSaver();
        }
    }

  private:
    bool fail(std::string* why) {
        *why = SDL_GetError();
        return false;
    }

    // On X11 the interface thread sleeps on the server's socket and a wake file of its
    // own, and pumps SDL only when the server sent something: SDL's own wait pumps its
    // whole event machinery several times a turn, a dozen socket reads each time, 20
    // times a second for the main form's tick alone. Other drivers keep SDL's wait.
    void watch_x11_connection() {
        void* display = x11::display_of(window_);
        if (!display) return;
        wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_fd_ < 0) return;
        x_display_ = display;
        x_window_ = x11::window_of(window_);
        x_fd_ = x11::socket_of(display);
    }

    // Whether SDL has anything to read: events queued in SDL or Xlib, a readable
    // server socket, or a wait that saw one. SDL is pumped now and then regardless, for
    // what it does on its own time (signals, the screen saver, input methods).
    bool pump_needed() {
        if (pump_due_ || SDL_GetTicks64() - last_pump_ >= kPumpAnywayMs) return true;
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || x11::has_events(x_display_, false))
            return true;
        pollfd fd{x_fd_, POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }

    // Empties the wake file before letting the next wake write to it, so that no wake
    // is lost between the two.
    void take_wake() {
        uint64_t count;
        while (read(wake_fd_, &count, sizeof count) > 0) {
        }
        wake_pending_.store(false);
    }

    // Copies `r` of the frame onto the window's pixels, each pixel a zoom x zoom block,
    // when the window keeps the frame's own pixel layout (X8 R8 G8 B8, as X servers of
    // 24 and 32 bits do); false otherwise.
    bool copy_zoomed(const BitmapDesc& d, const Rect& r, SDL_Surface* shown) {
        const uint32_t format = shown->format->format;
        if ((format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) ||
            shown->w < width_ * zoom_ || shown->h < height_ * zoom_ || SDL_LockSurface(shown) != 0)
            return false;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(d.bits + static_cast<ptrdiff_t>(y) * d.width_bytes);
            auto* first = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(shown->pixels) +
                                                      static_cast<ptrdiff_t>(y * zoom_) * shown->pitch);
            uint32_t* to = first + r.left * zoom_;
            for (int32_t x = r.left; x < r.right; ++x)
                for (int32_t i = 0; i < zoom_; ++i)
                    *to++ = from[x];
            for (int32_t i = 1; i < zoom_; ++i)
                std::memcpy(reinterpret_cast<uint8_t*>(first) + static_cast<ptrdiff_t>(i) * shown->pitch +
                                static_cast<ptrdiff_t>(r.left * zoom_) * 4,
                            first + r.left * zoom_, static_cast<size_t>(r.width() * zoom_) * 4);
        }
        SDL_UnlockSurface(shown);
        return true;
    }

    void on_key(const SDL_Keysym& key, bool down) {
        if (key.sym >= SDLK_F1 && key.sym <= SDLK_F8) {
            input_button(static_cast<int32_t>(key.sym - SDLK_F1) + 1, down);
            return;
        }

        uint32_t vk = vk_of(key);
        // A key that types waits for its text, so that its character is the one the
        // keyboard layout made (shifted digits, accents).
        if (down && types_text(key.sym)) {
            pending_vk_ = vk;
            pending_key_ = key;
            has_pending_ = true;
            return;
        }
        if (vk) input_key(vk, down);
    }

    void on_text(const char* utf8) {
        std::u16string text = from_utf8(utf8);
        size_t first = 0;
        if (has_pending_ && !text.empty()) {
            if (!types_with(pending_key_.mod, pending_key_.sym, text[0])) {
                // A shortcut: the key goes alone, as a key without text would.
                flush_key();
                return;
            }
            if (pending_vk_) {
                input_key(pending_vk_, true, text[0]);
                first = 1;
            }
        }
        has_pending_ = false;
        for (size_t i = first; i < text.size(); ++i)
            input_char(text[i]);
    }

    void flush_key() {
        if (!has_pending_) return;
        has_pending_ = false;
        if (pending_vk_) input_key(pending_vk_, true);
    }

    static constexpr size_t kCursorShapes = static_cast<size_t>(CursorShape::help) + 1;
    SDL_Window* window_ = nullptr;
    std::array<SDL_Cursor*, kCursorShapes> cursors_{};
    bool video_ = false;
    bool mirroring_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t zoom_ = 1;
    bool rotation_asked_ = false;
    uint32_t pending_vk_ = 0;
    SDL_Keysym pending_key_{};
    bool has_pending_ = false;
    uint32_t wake_type_ = SDL_USEREVENT;
    std::atomic<bool> wake_pending_{false};
    // X11 only (null and -1 elsewhere): see watch_x11_connection.
    static constexpr uint64_t kPumpAnywayMs = 500;
    void* x_display_ = nullptr;
    unsigned long x_window_ = 0;
    int x_fd_ = -1;
    int wake_fd_ = -1;
    bool pump_due_ = true;
    uint64_t last_pump_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> make_sdl_presenter(int32_t width, int32_t height, std::string* why) {
    auto p = std::make_unique<SdlPresenter>();
    if (!p->open(width, height, why)) return nullptr;
    return p;
}

}  // namespace platform::screen
