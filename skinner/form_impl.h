// The window of a form: a hook on the window that turns its messages into calls on
// the form (form.h). It keeps the per-channel press state, the pending paint
// rectangle and the back buffer. Interface thread only.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/window.h"
#include "skinner/pocketpc/control_subclass.h"
#include "skinner/pocketpc/menu_manager.h"
#include "skinner/point.h"

namespace skinner {

class Form;

class FormImpl : public ControlSubclass {
  public:
    // Registers the form window class (once) and creates the window titled
    // "Loading...": a popup owned by the parent form's window, or a top-level
    // window without one; shown when `visible`.
    FormImpl(Form* parent, bool popup, bool visible);
    // Hooks an existing window.
    FormImpl(platform::Hwnd window, bool popup);
    // Destroys the window (when it still exists) and the back buffer.
    virtual ~FormImpl();

    platform::LResult window_proc(uint32_t message, platform::WParam w, platform::LParam l,
                                  bool& pass_on) override;

    // Brings the window to the foreground; when a modal form runs above it (it is
    // disabled), that form's window instead.
    void bring_to_front();
    // The same, asked from outside the program (a later launch, the home screen): the
    // screen comes to the front of the desktop too. The program's own activations (a
    // modal form that ends, a file operation done) leave the desktop's focus alone.
    void bring_to_front_of_desktop();

    bool is_popup() const { return popup; }

    MenuManagerImpl menu_impl;  // the soft-key bar
    Form* owner = nullptr;      // set by FormImplHolder; cleared when the form goes
    bool pressed[3] = {false, false, false};
    bool double_tap[3] = {false, false, false};
    Point last_pointer_position;
    bool flicker = false;
    bool popup = false;
    Point dirty_position;
    Point dirty_size;  // (0, 0): nothing pending
    platform::BitmapPtr back_buffer;

  private:
    void on_size();
    void on_button_down(const Point& point, int32_t channel, bool double_tap);
    void on_button_up(const Point& point, int32_t channel);
    void on_capture_changed(platform::LParam new_holder);
    void on_my_text(platform::WParam key, platform::LParam character);
    // A desktop keyboard's Escape that no control took: a dialog answers it as its
    // Cancel (else No, else the title-bar OK or close) button would; without them a
    // modal dialog is closed as by its window's close. The main window, drop-downs
    // and other forms stay as they are.
    void leave_by_escape(Form& form);
    void on_setting_change(platform::WParam what);
    void paint();
};

}  // namespace skinner
