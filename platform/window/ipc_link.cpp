// The window layer's side of the ipc layer. A message from another process arrives
// on an ipc thread, which sends it on to the window like any other thread would: it
// then runs on the window's own thread when that thread takes its messages (in its
// main loop and in every nested modal loop alike), and the result goes back.
#include "platform/window/ipc_link.h"

#include <mutex>

#include "platform/window/state.h"

namespace platform::win {

namespace {

// What a peer may send: messages whose parameters are plain values. Messages of the
// system below WM_USER often carry pointers, which from another process would point
// anywhere in ours; WM_COPYDATA's pointer is made here, to the copied bytes. A
// setting change comes without its optional text (lParam 0).
bool is_plain_message(uint32_t message, int64_t lparam) {
    return message == WM_NULL || message == WM_CLOSE || message == WM_COPYDATA || message >= WM_USER ||
           (message == WM_SETTINGCHANGE && lparam == 0);
}

bool serve_incoming(const IncomingMessage& in, int64_t* result) {
    const Hwnd h{in.handle};
    if (!is_window(h) || !is_plain_message(in.message, in.lparam)) return false;
    LParam l = static_cast<LParam>(in.lparam);
    CopyDataStruct copy;
    if (in.message == WM_COPYDATA) {
        copy.dw_data = in.tag;
        copy.cb_data = static_cast<uint32_t>(in.data.size());
        copy.lp_data = in.data.data();
        l = reinterpret_cast<LParam>(&copy);
    } else if (in.has_data) {
        return false;
    }
    // No time-out here: the copied bytes must outlive the call. The sender has its own.
    // Marked, so a window can tell that pointers among the parameters are not ours.
    set_sending_for_peer(true);
    *result = send_message(h, in.message, static_cast<WParam>(in.wparam), l);
    set_sending_for_peer(false);
    return true;
}

}  // namespace

void publish_top_level() {
    // One publisher at a time, so an older list never overwrites a newer one.
    static std::mutex publishing;
    std::lock_guard order(publishing);
    static std::once_flag serving;
    std::call_once(serving, [] { set_ipc_incoming_handler(serve_incoming); });
    std::vector<PublishedWindow> list;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        for (Hwnd h : s.top) {
            Window* w = find_locked(h);
            if (!w || w->destroying) continue;
            list.push_back({h.id, w->cls->name, w->owner.id});
        }
    }
    // A process that never had a top-level window needs no entry in the session folder.
    static bool ever_published = false;
    if (list.empty() && !ever_published) return;
    ever_published = true;
    (void)ipc_publish_windows(list);  // without a session folder the process stays private
}

bool enum_foreign(const std::function<bool(Hwnd)>& visit) {
    for (const auto& w : ipc_foreign_windows())
        if (!visit(Hwnd{w.handle})) return false;
    return true;
}

bool is_foreign_window(Hwnd h) {
    return ipc_foreign_window(h.id, nullptr);
}

std::u16string foreign_class_name(Hwnd h) {
    ForeignWindow w;
    return ipc_foreign_window(h.id, &w) ? w.class_name : std::u16string();
}

Hwnd foreign_parent(Hwnd h) {
    ForeignWindow w;
    return ipc_foreign_window(h.id, &w) ? Hwnd{w.owner} : Hwnd{};
}

bool send_foreign(Hwnd h, uint32_t message, WParam w, LParam l, int64_t timeout_ms, LResult* result) {
    CopyData data;
    const CopyData* copied = nullptr;
    if (message == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const CopyDataStruct*>(l);
        if (!cds || (cds->cb_data && !cds->lp_data)) return false;
        data.tag = cds->dw_data;
        data.bytes = std::span<const uint8_t>(static_cast<const uint8_t*>(cds->lp_data), cds->cb_data);
        copied = &data;
        l = 0;
    }
    const uint32_t timeout = timeout_ms < 0 ? ipc_send_timeout() : static_cast<uint32_t>(timeout_ms);
    int64_t answer = 0;
    const bool ok = ipc_send_message(h.id, message, w, l, copied, timeout, &answer) == IpcSend::ok;
    if (result) *result = ok ? static_cast<LResult>(answer) : 0;
    return ok;
}

}  // namespace platform::win
