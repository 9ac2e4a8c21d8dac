// Inside the window area: other processes' windows (platform/ipc.h) in enumeration,
// class and parent queries and sends, and this process's top-level windows published
// to them. None of these is called with the window lock held.
#pragma once

#include <functional>
#include <string>

#include "platform/ipc.h"
#include "platform/window.h"

namespace platform::win {

inline bool is_foreign(Hwnd h) {
    return (h.id & kForeignWindowBit) != 0;
}

// After a top-level window came, went or changed owner: lists this process's
// top-level windows for the others (and starts serving their messages).
void publish_top_level();

// Visits the other processes' windows after this process's own; false when `visit` stopped.
bool enum_foreign(const std::function<bool(Hwnd)>& visit);
bool is_foreign_window(Hwnd h);
std::u16string foreign_class_name(Hwnd h);
Hwnd foreign_parent(Hwnd h);

// A send to another process's window; timeout_ms < 0 takes the layer's time-out.
bool send_foreign(Hwnd h, uint32_t message, WParam w, LParam l, int64_t timeout_ms, LResult* result);

}  // namespace platform::win
