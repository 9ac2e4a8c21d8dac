// A form: one skin form shown in one window of its own.
//
// `Form` is a Container whose window belongs to its FormImpl (form_impl.h): the
// window's hook turns messages into container input (pointer channels, keys, text,
// timers), paints through a back buffer, and handles closing, activation, setting
// changes and a second copy's command line. A form is constructed (its window shows
// "Loading..."), reloaded from the skin (controls created, window placed), run
// modally (Form::run, form_registry.h), closed (window hidden, its loop ended) and
// destroyed (the window with it). Every form appends itself to the live forms on
// construction and leaves them on destruction. Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/nocopy.h"
#include "platform/window.h"
#include "skinner/container.h"
#include "skinner/font.h"
#include "skinner/picture.h"
#include "skinner/pocketpc/menu_manager.h"
#include "skinner/point.h"

namespace skinner {

class ControlMenuMain;
class Form;
class FormImpl;
class Properties;

// The form windows' private messages.
inline constexpr uint32_t WM_MY_TEXT = platform::WM_USER + 2;           // wParam key, lParam character or 0
inline constexpr uint32_t WM_MY_END_LOOP = platform::WM_USER + 3;       // ends the modal loop of its form
inline constexpr uint32_t WM_MY_SETTINGCHANGE = platform::WM_USER + 4;  // as WM_SETTINGCHANGE

// Owns the form's window implementation; constructed before the container part, so
// that the window outlives every control.
class FormImplHolder : private liba::Nocopy {
  public:
    // A new window: owned by the parent form's window (top-level without one), not a
    // popup, shown.
    FormImplHolder(Form* owner, Form* parent);
    // Adopts a given implementation and makes `owner` its form.
    FormImplHolder(Form* owner, FormImpl* impl);
    ~FormImplHolder();

    FormImpl& get_impl() const { return *impl_; }

  protected:
    std::unique_ptr<FormImpl> impl_;
};

class Form : public FormImplHolder, public Container {
  public:
    Form(Form* parent, Properties* properties, std::u16string_view name, Listener* listener);
    // The same with a given window implementation (drop-down forms).
    Form(Form* parent, FormImpl* impl, Properties* properties, std::u16string_view name, Listener* listener);
    // Leaves the live forms, detaches from its window (so that the messages of the
    // window's destruction reach no half-destroyed form), then destroys the window.
    ~Form() override;

    // The container's reload, then background, start position, default font;
    // places the window and repaints it all.
    void reload_skin() override;

    // Whether the window may close; true by default.
    virtual bool on_close_query() { return true; }
    // A second copy of the program handed over its command line; brings the window
    // to the front by default.
    virtual void on_command_line(const std::u16string& command_line);
    // A picture that failed to load: the first failure of the program's life shows a
    // message; the form closes when it runs modally, and tells its parent form.
    virtual void on_picture_failed_to_load(const Picture& picture);

    // Adds the rectangle to the pending one and invalidates the window there.
    void invalidate_rect(const Point& position, const Point& size);
    // A drop-down closes as after a tap outside; any other form is sent WM_CLOSE, so
    // on_close_query has run when this returns.
    void close();
    // Shows or hides the window.
    void set_visible(bool v);
    bool is_visible() const;
    // False once the window was destroyed (a closed drop-down).
    bool has_window() const;
    platform::Hwnd get_hwnd() const;
    Point get_window_size() const;
    Point get_window_position() const;
    void move_window(const Point& position, const Point& size);

    // A window timer with a program-wide id (never 0); the period is truncated to
    // whole milliseconds. Returns the id.
    int32_t start_timer(double seconds);
    // Ignores 0.
    void stop_timer(int32_t id);

    // A plain OK box with the form's window as owner.
    void message_box(std::u16string_view caption, std::u16string_view text);
    // Asks the shell to show or hide the input panel for this window.
    void show_input_panel(bool show);
    bool is_full_screen() const { return full_screen; }

    // ---- placement (form_placement.cpp) ----
    // Places the window by start position, needed size and work area, and lays
    // the controls out.
    void place_window();
    // Title-bar style bits and the shell's full-screen state.
    void apply_window_style();
    bool keeps_size() const;
    bool keeps_position() const;
    void add_placement_lock(int32_t n) { placement_lock += n; }

    // ---- modal run (form_registry.cpp) ----
    // Reloads the skin, runs the form's loop until it closes, then relays out every form.
    void run();
    // The loop of one run: ends when this form's window handled WM_MY_END_LOOP, or
    // at WM_QUIT.
    void message_loop();
    bool is_modal_run() const { return modal_run; }

    // ---- the soft-key bar (skinner/pocketpc/menu_main.cpp) ----
    // Stores the form's main menu control; a second one ends the program.
    void register_menu_main(ControlMenuMain* control);
    // Clears it; another control than the stored one ends the program.
    void unregister_menu_main(ControlMenuMain* control);
    // With a main menu control, asks for a rebuild of the bar after the current message.
    void refresh_soft_buttons();
    MenuManager& get_menu_manager() { return menu_manager; }

    Form* get_parent_form() const { return parent_form; }
    ControlMenuMain* get_main_menu() const { return main_menu; }
    int32_t get_start_position() const { return start_position; }
    const Font& get_default_font() const { return default_font; }
    const Picture& get_background() const { return background; }

    // The window asked this form's loop to end (set by the window procedure).
    void mark_end_of_loop() { end_of_loop = true; }

  protected:
    Font default_font{1.0};
    bool first_placement = true;
    int32_t maximize_box = 0;
    int32_t minimize_box = 0;
    int32_t placement_lock = 0;
    int32_t position_lock = 0;
    bool modal_run = false;
    Form* parent_form;
    ControlMenuMain* main_menu = nullptr;
    Picture background;
    int32_t start_position = 0;
    bool full_screen = false;
    MenuManager menu_manager{this};

  private:
    bool end_of_loop = false;

    friend class FormImpl;
};

// A drop-down list's form: a popup window at a point of the parent form, holding the
// capture; a tap outside it, a close or any capture loss destroys its window.
class FormCombo : public Form {
  public:
    // Position in the parent form's client coordinates.
    FormCombo(Form* parent, Properties* properties, std::u16string_view name, Listener* listener,
              const Point& position, const Point& size);
    // Gives the focus back to the parent and raises on_dropdown_closed (no sender).
    bool on_close_query() override;
};

// Reports a picture whose image failed to load to the form; nothing for a loaded or
// an unbound picture, or without a form.
void report_if_failed(Form* form, const Picture& picture);
// True once a picture failure has been reported: the forms it reached have closed,
// so the program ends on a failure.
bool picture_failure_reported();
// Makes the next picture failure reported again (tests: one per process otherwise).
void reset_picture_failure_report();

// The "Flicker" setting: true paints straight to the window, false (the default)
// through the back buffer.
bool read_flicker_setting();

// The screen's width and height in pixels.
Point get_screen_size();
// The part of the screen left to forms by the taskbar, the soft-key bar and the
// input panel (form_placement.cpp).
void get_work_area(Point& position, Point& size);

}  // namespace skinner
