// Windows of other processes: this process publishes its top-level windows through
// the ipc layer, finds the others' there, and sends to them over it; messages that
// arrive for its own windows are sent on to them on their own threads.
#include <mutex>

#include "platform/ipc.h"
#include "platform/window/state.h"

namespace platform::win {

bool is_foreign(Hwnd h) {
    return (h.id & kForeignWindowBit) != 0;
}

bool foreign_window(Hwnd h, ForeignWindow* out) {
    return is_foreign(h) && ipc_foreign_window(h.id, out);
}

namespace {

std::mutex publish_mutex;
std::vector<PublishedWindow> published;
bool has_published = false;

bool serve_incoming(const IncomingMessage& in, int64_t* result) {
    Hwnd h{in.handle};
    if (is_foreign(h) || !is_window(h)) return false;
    CopyDataStruct cds{in.tag, static_cast<uint32_t>(in.data.size()), in.data.data()};
    LParam l = in.has_data ? reinterpret_cast<LParam>(&cds) : static_cast<LParam>(in.lparam);
    LResult r = 0;
    if (!send_message_timeout(h, in.message, static_cast<WParam>(in.wparam), l, ipc_send_timeout(), &r))
        return false;
    *result = r;
    return true;
}

}  // namespace

void publish_top_level() {
    std::lock_guard publishing(publish_mutex);
    std::vector<PublishedWindow> now;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        for (Hwnd h : s.top) {
            Window* w = find_locked(h);
            if (w && !w->destroying) now.push_back(PublishedWindow{h.id, w->cls->name, w->owner.id});
        }
    }
    // A process that never had a top-level window stays out of the session folder.
    if (!has_published && now.empty()) return;
    auto same = [](const PublishedWindow& a, const PublishedWindow& b) {
        return a.handle == b.handle && a.class_name == b.class_name && a.owner == b.owner;
    };
    if (has_published && std::equal(now.begin(), now.end(), published.begin(), published.end(), same)) return;
    if (!has_published) set_ipc_incoming_handler(serve_incoming);
    has_published = true;
    published = now;
    ipc_publish_windows(now);
}

bool send_foreign(Hwnd h, uint32_t message, WParam w, LParam l, uint32_t timeout_ms, LResult* result) {
    CopyData data;
    const CopyData* with = nullptr;
    if (message == WM_COPYDATA && l) {
        const auto* cds = reinterpret_cast<const CopyDataStruct*>(l);
        data.tag = cds->dw_data;
        data.bytes = std::span<const uint8_t>(static_cast<const uint8_t*>(cds->lp_data), cds->cb_data);
        with = &data;
    }
    int64_t r = 0;
    IpcSend sent = ipc_send_message(h.id, message, w, with ? 0 : l, with, timeout_ms, &r);
    if (result) *result = sent == IpcSend::ok ? static_cast<LResult>(r) : 0;
    return sent == IpcSend::ok;
}

}  // namespace platform::win
