#include "skinner/pocketpc/control_subclass.h"

#include <algorithm>
#include <map>
#include <vector>

namespace skinner {

namespace {

struct Entry {
    platform::WndProc previous;
    std::vector<ControlSubclass*> hooks;  // in the order attached; not owned
};

// The hook registry, keyed by window handle. UI thread only, so no lock.
std::map<uint32_t, Entry>& registry() {
    static auto* r = new std::map<uint32_t, Entry>;
    return *r;
}

bool is_attached(platform::Hwnd window, const ControlSubclass* hook) {
    auto it = registry().find(window.id);
    return it != registry().end() &&
           std::find(it->second.hooks.begin(), it->second.hooks.end(), hook) != it->second.hooks.end();
}

}  // namespace

platform::LResult ControlSubclass::window_proc(uint32_t, platform::WParam, platform::LParam, bool&) {
    return 0;
}

void ControlSubclass::subclass(platform::Hwnd window) {
    hwnd_ = window;
    auto [it, added] = registry().try_emplace(window.id);
    if (added) it->second.previous = platform::set_window_proc(window, &ControlSubclass::shared_window_proc);
    it->second.hooks.push_back(this);
}

void ControlSubclass::unsubclass() {
    if (!hwnd_) return;
    auto it = registry().find(hwnd_.id);
    if (it != registry().end()) {
        std::erase(it->second.hooks, this);
        if (it->second.hooks.empty()) {
            platform::set_window_proc(hwnd_, it->second.previous);
            registry().erase(it);
        }
    }
    hwnd_ = {};
}

platform::LResult ControlSubclass::shared_window_proc(platform::Hwnd window, uint32_t message,
                                                      platform::WParam w, platform::LParam l) {
    auto it = registry().find(window.id);
    if (it == registry().end()) return 0;
    // Hooks may detach themselves or others (or be deleted, which detaches them) while
    // the message is walked, so walk a copy and skip any hook that is gone by its turn.
    std::vector<ControlSubclass*> hooks = it->second.hooks;
    platform::WndProc previous = it->second.previous;
    bool handled = false;
    platform::LResult result = 0;
    for (auto h = hooks.rbegin(); h != hooks.rend(); ++h) {
        if (!is_attached(window, *h)) continue;
        bool pass_on = true;
        platform::LResult r = (*h)->window_proc(message, w, l, pass_on);
        if (!pass_on) {
            handled = true;
            result = r;  // the earliest attached hook that handled it decides
        }
    }
    if (message == platform::WM_DESTROY) {
        it = registry().find(window.id);
        while (it != registry().end() && !it->second.hooks.empty()) {
            it->second.hooks.back()->unsubclass();
            it = registry().find(window.id);
        }
    }
    if (handled) return result;
    return platform::call_window_proc(previous, window, message, w, l);
}

}  // namespace skinner
