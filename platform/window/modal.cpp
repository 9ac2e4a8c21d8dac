// The nested loops of message boxes and popup menus, the popup menus themselves, and
// the scripted answers and history that tap-and-hold (input.cpp) shares. Each loop
// dispatches the calling thread's messages queued when it starts before it is decided;
// the decision is scripted (tests, headless) or the default.
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "platform/window/state.h"

namespace platform {

namespace {

struct MenuItem {
    uint32_t flags = 0;
    uintptr_t id = 0;
    std::u16string label;
};

struct ModalState {
    std::mutex mutex;
    std::deque<int32_t> answers[3];  // by ModalKind
    std::deque<int32_t> shared;      // boxes and menus in turn
    std::deque<MenuAnswer> menu_answers;  // before the numbered ones
    std::deque<ModalShown> history;
    std::map<Hmenu, std::vector<MenuItem>> menus;
    Hmenu next_menu = 1;
};

ModalState& modal() {
    static auto* m = new ModalState;
    return *m;
}

// Runs the nested loop: the messages queued for the thread are handled first (a
// message box does not stop the form's timers and paints), then the answer is taken.
int32_t run_modal(ModalShown shown, int32_t fallback) {
    win::pump_queued();
    if (!win::take_scripted_answer(shown.kind, &shown.answer)) shown.answer = fallback;
    win::record_modal(shown);
    return shown.answer;
}

// Every item as shown, depth first through sub-menus.
void entries_locked(Hmenu menu, std::vector<ShownMenuItem>& out, int32_t level = 0) {
    auto it = modal().menus.find(menu);
    if (it == modal().menus.end() || level > 32) return;
    for (const MenuItem& item : it->second) {
        out.push_back(ShownMenuItem{item.label, item.flags, item.id, level});
        if (item.flags & MF_POPUP) entries_locked(static_cast<Hmenu>(item.id), out, level + 1);
    }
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

// The label a user reads for an item: the text before its tab (the shortcut follows it).
std::u16string_view label_of(const MenuItem& item) {
    std::u16string_view label = item.label;
    return label.substr(0, label.find(u'\t'));
}

// The id a user reaching for the scripted item gets: the item's id when it can be
// chosen (found through sub-menus that can be opened, neither grayed nor a separator
// nor a sub-menu itself), else 0, as if the menu was dismissed.
uintptr_t find_command_locked(Hmenu menu, uintptr_t id, int depth = 0) {
    auto it = modal().menus.find(menu);
    if (it == modal().menus.end() || depth > 32) return 0;
    for (const MenuItem& item : it->second) {
        if (item.flags & (MF_SEPARATOR | MF_GRAYED)) continue;
        if (item.flags & MF_POPUP) {
            if (uintptr_t found = find_command_locked(static_cast<Hmenu>(item.id), id, depth + 1)) return found;
        } else if (item.id == id) {
            return id;
        }
    }
    return 0;
}

uintptr_t resolve_locked(Hmenu menu, const MenuAnswer& answer) {
    if (answer.kind == MenuAnswer::Kind::Command) return answer.id ? find_command_locked(menu, answer.id) : 0;
    if (answer.kind != MenuAnswer::Kind::Path || answer.labels.empty()) return 0;
    for (size_t level = 0; level < answer.labels.size(); ++level) {
        auto it = modal().menus.find(menu);
        if (it == modal().menus.end()) return 0;
        const MenuItem* found = nullptr;
        for (const MenuItem& item : it->second)
            if (!(item.flags & MF_SEPARATOR) &&
                (item.label == answer.labels[level] || label_of(item) == answer.labels[level])) {
                found = &item;
                break;
            }
        if (!found || (found->flags & MF_GRAYED)) return 0;
        bool last = level + 1 == answer.labels.size();
        if (last != !(found->flags & MF_POPUP)) return 0;  // a leaf at the end, sub-menus on the way
        if (last) return found->id;
        menu = static_cast<Hmenu>(found->id);
    }
    return 0;
}

bool take_menu_answer(MenuAnswer* answer) {
    std::lock_guard lock(modal().mutex);
    if (modal().menu_answers.empty()) return false;
    *answer = std::move(modal().menu_answers.front());
    modal().menu_answers.pop_front();
    return true;
}

// The screen's own menu windows, when it shows them.
std::atomic<PopupMenuRunner> popup_menu_runner{nullptr};

}  // namespace

// The screen's own box window, when it has a display.
std::atomic<MessageBoxRunner> message_box_runner{nullptr};

namespace win {

bool take_scripted_answer(ModalKind kind, int32_t* answer) {
    ModalState& m = modal();
    std::lock_guard lock(m.mutex);
    auto& own = m.answers[static_cast<size_t>(kind)];
    auto& from = !own.empty() || kind == ModalKind::Gesture ? own : m.shared;
    if (from.empty()) return false;
    *answer = from.front();
    from.pop_front();
    return true;
}

void record_modal(const ModalShown& shown) {
    ModalState& m = modal();
    std::lock_guard lock(m.mutex);
    m.history.push_back(shown);
    if (m.history.size() > kModalHistoryLimit) m.history.pop_front();
}

}  // namespace win

int32_t message_box(Hwnd owner, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    ModalShown shown;
    shown.kind = ModalKind::MessageBox;
    shown.owner = owner;
    shown.caption = caption;
    shown.text = text;
    shown.type = type;
    // The box is modal to its owner's top-level window: disabled, so taps queued for
    // it are dropped rather than re-entering the handler that opened the box.
    Hwnd top = owner;
    for (Hwnd up = get_parent(top); up && (get_window_long(top, GWL_STYLE) & WS_CHILD); up = get_parent(top))
        top = up;
    bool was_active = top && get_active_window() == top;
    Hwnd focus = get_focus();
    bool disabled_here = top && is_window_enabled(top);
    if (disabled_here) enable_window(top, false);
    if (was_active) send_message(top, WM_ACTIVATE, WA_INACTIVE, 0);
    MessageBoxRunner runner = message_box_runner.load();
    int32_t answer;
    if (runner) {
        shown.answer = answer = runner(owner, text, caption, type);
        win::record_modal(shown);
    } else {
        answer = run_modal(std::move(shown), IDOK);
    }
    if (disabled_here) enable_window(top, true);
    // The box window took the activation; it goes back to the owner.
    if (runner && was_active && get_active_window() != top && is_window(top)) set_active_window(top);
    if (was_active && get_active_window() == top) {
        send_message(top, WM_ACTIVATE, WA_ACTIVE, 0);
        if (focus && (focus == top || is_child(top, focus)) && is_window(focus)) set_focus(focus);
    }
    return answer;
}

void set_message_box_runner(MessageBoxRunner runner) {
    message_box_runner.store(runner);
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
    if (!modal().menus.count(menu)) return false;
    // Sub-menus go with their menu, at any depth.
    std::vector<Hmenu> doomed{menu};
    while (!doomed.empty()) {
        Hmenu h = doomed.back();
        doomed.pop_back();
        auto it = modal().menus.find(h);
        if (it == modal().menus.end()) continue;
        for (const MenuItem& item : it->second)
            if (item.flags & MF_POPUP) doomed.push_back(static_cast<Hmenu>(item.id));
        modal().menus.erase(it);
    }
    return true;
}

int32_t get_menu_item_count(Hmenu menu) {
    std::lock_guard lock(modal().mutex);
    auto it = modal().menus.find(menu);
    return it == modal().menus.end() ? -1 : static_cast<int32_t>(it->second.size());
}

std::vector<MenuItemInfo> get_menu_items(Hmenu menu) {
    std::lock_guard lock(modal().mutex);
    std::vector<MenuItemInfo> out;
    auto it = modal().menus.find(menu);
    if (it == modal().menus.end()) return out;
    for (const MenuItem& item : it->second)
        out.push_back(MenuItemInfo{item.flags, item.id, item.label});
    return out;
}

bool is_menu(Hmenu menu) {
    std::lock_guard lock(modal().mutex);
    return modal().menus.count(menu) != 0;
}

int32_t track_popup_menu(Hmenu menu, uint32_t flags, int32_t x, int32_t y, Hwnd owner) {
    ModalShown shown;
    shown.kind = ModalKind::PopupMenu;
    shown.owner = owner;
    shown.type = flags;
    shown.at = Point{x, y};
    std::vector<uintptr_t> ids;
    {
        std::lock_guard lock(modal().mutex);
        auto it = modal().menus.find(menu);
        if (it == modal().menus.end() || it->second.empty()) return 0;  // nothing to show
        entries_locked(menu, shown.entries);
        std::vector<const MenuItem*> items;
        choosable_locked(menu, items);
        for (const MenuItem* item : items) {
            shown.items.push_back(item->label);
            ids.push_back(item->id);
        }
    }
    if (PopupMenuRunner runner = popup_menu_runner.load()) {
        shown.answer = runner(menu, flags, x, y, owner);
        win::record_modal(shown);
        return shown.answer;
    }
    win::pump_queued();
    shown.answer = 0;
    MenuAnswer answer;
    int32_t n = 0;
    if (take_menu_answer(&answer)) {
        std::lock_guard lock(modal().mutex);
        shown.answer = static_cast<int32_t>(resolve_locked(menu, answer));
    } else if (win::take_scripted_answer(ModalKind::PopupMenu, &n) && n >= 1 &&
               static_cast<size_t>(n) <= ids.size()) {
        shown.answer = static_cast<int32_t>(ids[static_cast<size_t>(n - 1)]);
    }
    win::record_modal(shown);
    return shown.answer;
}

MenuAnswer MenuAnswer::dismiss() {
    return MenuAnswer{};
}

MenuAnswer MenuAnswer::command(uintptr_t id) {
    MenuAnswer a;
    a.kind = Kind::Command;
    a.id = id;
    return a;
}

MenuAnswer MenuAnswer::path(std::vector<std::u16string> labels) {
    MenuAnswer a;
    a.kind = Kind::Path;
    a.labels = std::move(labels);
    return a;
}

void script_menu_answers(std::vector<MenuAnswer> answers) {
    std::lock_guard lock(modal().mutex);
    modal().menu_answers.assign(answers.begin(), answers.end());
}

void set_popup_menu_runner(PopupMenuRunner runner) {
    popup_menu_runner.store(runner);
}

void script_modal_answers(ModalKind kind, std::vector<int32_t> answers) {
    std::lock_guard lock(modal().mutex);
    modal().answers[static_cast<size_t>(kind)].assign(answers.begin(), answers.end());
}

void script_modal_answers(std::vector<int32_t> answers) {
    std::lock_guard lock(modal().mutex);
    modal().shared.assign(answers.begin(), answers.end());
}

std::vector<ModalShown> modal_history() {
    std::lock_guard lock(modal().mutex);
    return {modal().history.begin(), modal().history.end()};
}

void clear_modal_history() {
    std::lock_guard lock(modal().mutex);
    modal().history.clear();
}

}  // namespace platform
