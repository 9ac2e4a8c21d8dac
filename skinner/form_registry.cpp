/*
 * Keeps the live forms and the running one, and runs forms modally. run makes the form the running
 * one, reloads and lays out, and spins message_loop until its window handles WM_MY_END_LOOP;
 * afterwards it restores the previous running form. While a form with a parent runs, FormDisabler
 * disables the other enabled, non-popup form windows and later re-enables them. dispatch_message
 * joins each key-down with the character it produced into one WM_MY_TEXT.
 */
#include "skinner/form_registry.h"

#include <algorithm>
#include <optional>

#include "skinner/form.h"
#include "skinner/form_impl.h"
#include "skinner/properties.h"

namespace skinner {

using namespace platform;

namespace {

// Properties::reload_forms: every live form on the handle reloads, in registration
// order; the list is read afresh at each step, since a reload may add or drop forms.
void reload_forms_of(Properties& handle) {
    std::vector<Form*>& forms = all_forms();
    for (size_t i = 0; i < forms.size(); ++i)
        if (forms[i]->get_properties() == &handle) forms[i]->reload_skin();
}

}  // namespace

// The list is created on first use and never freed. That first call also installs reload_forms_of
// as the form reloader.
std::vector<Form*>& all_forms() {
    static auto* forms = [] {
        set_form_reloader(reload_forms_of);
        return new std::vector<Form*>;
    }();
    return *forms;
}

// A reference, so that run can set and restore it; null when no form runs modally.
Form*& running_form() {
    static Form* running = nullptr;
    return running;
}

bool dispatch_message(const Msg& msg) {
    translate_message(msg);
    platform::dispatch_message(msg);
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            // The character this key made was just queued: it travels with the key
            // and is never dispatched on its own.
            Msg ch;
            char16_t character = 0;
            // A character below 32 is removed but sent as 0, so such a key reaches the form with
            // no text.
            if (peek_message(&ch, Hwnd{}, WM_CHAR, WM_CHAR, PM_REMOVE) && ch.wparam >= 32)
                character = static_cast<char16_t>(ch.wparam);
            send_message(msg.hwnd, WM_MY_TEXT, msg.wparam, static_cast<LParam>(character));
            return true;
        }
        case WM_CHAR:
            // A WM_CHAR that no key-down took carries its value as both the key and the text.
            send_message(msg.hwnd, WM_MY_TEXT, msg.wparam, msg.wparam >= 32 ? static_cast<LParam>(msg.wparam) : 0);
            return true;
        // False stops process_pending_messages; message_loop ignores the result and relies on
        // end_of_loop.
        case WM_MY_END_LOOP:
            return false;
    }
    return true;
}

void process_pending_messages() {
    Msg msg;
    while (peek_message(&msg, Hwnd{}, 0, 0, PM_REMOVE))
        if (!skinner::dispatch_message(msg)) break;
}

void relayout_all_forms() {
    std::vector<Form*>& forms = all_forms();
    for (size_t i = 0; i < forms.size(); ++i)
        if (Hwnd h = forms[i]->get_hwnd()) send_message(h, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
}

FormDisabler::FormDisabler(Form* modal_form) : modal_form_(modal_form) {
    for (Form* f : all_forms()) {
        Hwnd h = f->get_hwnd();
        // Drop-downs and windows already disabled are skipped, so the destructor re-enables only
        // what this constructor disabled.
        if (f == modal_form || !h || f->get_impl().is_popup() || !is_window_enabled(h)) continue;
        disabled_.push_back(f);
        enable_window(h, false);
    }
}

FormDisabler::~FormDisabler() {
    // Forms destroyed meanwhile have left the live list and are skipped.
    std::vector<Form*>& forms = all_forms();
    for (size_t i = 0; i < forms.size(); ++i) {
        Form* f = forms[i];
        if (std::find(disabled_.begin(), disabled_.end(), f) == disabled_.end()) continue;
        if (Hwnd h = f->get_hwnd()) enable_window(h, true);
    }
    // The parent comes to the front only if both the modal form and its parent are still live and
    // the parent is shown.
    bool modal_alive = std::find(forms.begin(), forms.end(), modal_form_) != forms.end();
    Form* parent = modal_alive ? modal_form_->get_parent_form() : nullptr;
    if (parent && std::find(forms.begin(), forms.end(), parent) != forms.end() && parent->is_visible())
        parent->get_impl().bring_to_front();
}

void Form::run() {
    // The previous running form is saved so nested runs unwind in order. Every form is relaid out
    // before and after, because the running form's full-screen state changes the work area.
    Form* remembered = running_form();
    running_form() = this;
    modal_run = true;
    end_of_loop = false;
    reload_skin();
    relayout_all_forms();
    activate(true);
    message_loop();
    activate(false);
    modal_run = false;
    running_form() = remembered;
    relayout_all_forms();
}

void Form::message_loop() {
    std::optional<FormDisabler> disabler;
    // Only a form with a parent disables the others; the main form's loop runs without a disabler.
    if (parent_form) disabler.emplace(this);
    Msg msg;
    while (!end_of_loop) {
        if (get_message(&msg) == 0) break;  // WM_QUIT ends this loop only
        (void)skinner::dispatch_message(msg);
    }
    // Cleared on exit, so a later run starts afresh.
    end_of_loop = false;
}

}  // namespace skinner
