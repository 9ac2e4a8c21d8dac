// The nested loops of message boxes, popup menus and tap-and-hold, and the popup
// menus themselves. Each loop dispatches the calling thread's other messages before
// it is decided; the decision is scripted (tests, headless) or the default.
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "platform/window.h"

namespace platform {

namespace {

struct MenuItem {
    uint32_t flags = 0;
    uintptr_t id = 0;
    std::u16string label;
};

struct ModalState {
    std::mutex mutex;
    std::deque<int32_t> answers;
    std::vector<ModalShown> history;
    std::map<Hmenu, std::vector<MenuItem>> menus;
    Hmenu next_menu = 1;
};

ModalState& modal() {
    static auto* m = new ModalState;
    return *m;
}

// Runs the nested loop: the thread's queued messages are handled first (a message
// box does not stop the form's timers and paints), then the answer is taken.
int32_t run_modal(ModalShown shown, int32_t fallback) {
    pump_until_idle();
    ModalState& m = modal();
    std::lock_guard lock(m.mutex);
    shown.answer = fallback;
    if (!m.answers.empty()) {
        shown.answer = m.answers.front();
        m.answers.pop_front();
    }
    m.history.push_back(shown);
    return shown.answer;
}

// The items a user can choose, depth first through sub-menus.
void choosable_locked(Hmenu menu, std::vector<const MenuItem*>& out, int depth = 0) {
    auto it = modal().menus.find(menu);
    if (it == modal().menus.end() || depth > 32) return;
    for (const MenuItem& item : it->second) {
        if (item.flags & MF_SEPARATOR) continue;
        if (item.flags & MF_POPUP)
            choosable_locked(static_cast<Hmenu>(item.id), out, depth + 1);
        else if (!(item.flags & MF_GRAYED))
            out.push_back(&item);
    }
}

}  // namespace

std::atomic<MessageBoxRunner> message_box_runner{nullptr};

int32_t message_box(Hwnd owner, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    ModalShown shown;
    shown.kind = ModalKind::MessageBox;
    shown.owner = owner;
    shown.caption = caption;
    shown.text = text;
    if (MessageBoxRunner runner = message_box_runner.load()) {
        shown.answer = runner(owner, text, caption, type);
        std::lock_guard lock(modal().mutex);
        modal().history.push_back(shown);
        return shown.answer;
    }
    return run_modal(std::move(shown), IDOK);
}

void set_message_box_runner(MessageBoxRunner runner) {
    message_box_runner.store(runner);
}

int32_t recognize_gesture(Hwnd h, Point client) {
    ModalShown shown;
    shown.kind = ModalKind::Gesture;
    shown.owner = h;
    shown.at = client;
    client_to_screen(h, &shown.at);
    return run_modal(std::move(shown), 0) ? GN_CONTEXTMENU : 0;
}

Hmenu create_popup_menu() {
    std::lock_guard lock(modal().mutex);
    Hmenu h = modal().next_menu++;
    modal().menus[h];
    return h;
}

bool append_menu(Hmenu menu, uint32_t flags, uintptr_t id, std::u16string_view label) {
    std::lock_guard lock(modal().mutex);
    auto it = modal().menus.find(menu);
    if (it == modal().menus.end()) return false;
    it->second.push_back(MenuItem{flags, id, std::u16string(label)});
    return true;
}

bool delete_menu(Hmenu menu, uint32_t position) {
    std::lock_guard lock(modal().mutex);
    auto it = modal().menus.find(menu);
    if (it == modal().menus.end() || position >= it->second.size()) return false;
    it->second.erase(it->second.begin() + position);
    return true;
}

bool destroy_menu(Hmenu menu) {
    std::lock_guard lock(modal().mutex);
    auto it = modal().menus.find(menu);
    if (it == modal().menus.end()) return false;
    std::vector<Hmenu> subs;
    for (const MenuItem& item : it->second)
        if (item.flags & MF_POPUP) subs.push_back(static_cast<Hmenu>(item.id));
    modal().menus.erase(it);
    for (Hmenu sub : subs)
        modal().menus.erase(sub);  // a sub-menu goes with its menu
    return true;
}

int32_t get_menu_item_count(Hmenu menu) {
    std::lock_guard lock(modal().mutex);
    auto it = modal().menus.find(menu);
    return it == modal().menus.end() ? -1 : static_cast<int32_t>(it->second.size());
}

int32_t track_popup_menu(Hmenu menu, uint32_t, int32_t x, int32_t y, Hwnd owner) {
    ModalShown shown;
    shown.kind = ModalKind::PopupMenu;
    shown.owner = owner;
    std::vector<uintptr_t> ids;
    {
        std::lock_guard lock(modal().mutex);
        if (!modal().menus.count(menu)) return 0;
        std::vector<const MenuItem*> items;
        choosable_locked(menu, items);
        for (const MenuItem* item : items) {
            shown.items.push_back(item->label);
            ids.push_back(item->id);
        }
    }
    shown.at = Point{x, y};
    int32_t n = run_modal(std::move(shown), 0);
    if (n < 1 || static_cast<size_t>(n) > ids.size()) return 0;
    return static_cast<int32_t>(ids[static_cast<size_t>(n - 1)]);
}

void script_modal_answers(std::vector<int32_t> answers) {
    std::lock_guard lock(modal().mutex);
    modal().answers.assign(answers.begin(), answers.end());
}

std::vector<ModalShown> modal_history() {
    std::lock_guard lock(modal().mutex);
    return modal().history;
}

void clear_modal_history() {
    std::lock_guard lock(modal().mutex);
    modal().history.clear();
}

}  // namespace platform
