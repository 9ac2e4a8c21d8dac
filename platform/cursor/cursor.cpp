/*
 * Serves the handheld's system cursors from a constant table that lives for the whole process, so
 * a handle is a pointer into it. The current cursor, the load count and the listener are atomics,
 * so any thread may load, set or read them without a lock.
 */
#include <atomic>

#include "platform/cursor.h"

namespace platform {

namespace {

constexpr SystemCursor kCursors[] = {
    {32512, CursorShape::arrow},     {32513, CursorShape::ibeam},        {32514, CursorShape::wait},
    {32642, CursorShape::size_nwse}, {32643, CursorShape::size_nesw},    {32644, CursorShape::size_we},
    {32645, CursorShape::size_ns},   {32646, CursorShape::size_all},     {32648, CursorShape::no},
    {32649, CursorShape::hand},      {32650, CursorShape::app_starting}, {32651, CursorShape::help},
};

std::atomic<CursorHandle> g_current{nullptr};
std::atomic<unsigned> g_loads{0};
std::atomic<CursorListener> g_listener{nullptr};

}  // namespace

CursorHandle load_cursor(int id) {
    ++g_loads;
    for (const SystemCursor& cursor : kCursors)
        if (cursor.id == id) return &cursor;
    return nullptr;
}

CursorHandle set_cursor(CursorHandle cursor) {
    CursorHandle previous = g_current.exchange(cursor);
    // The listener runs after the exchange, so get_cursor already returns the new cursor; it runs
    // even when the cursor set is the same.
    if (CursorListener listener = g_listener.load()) listener();
    return previous;
}

void set_cursor_listener(CursorListener listener) {
    g_listener.store(listener);
}

CursorHandle get_cursor() {
    return g_current.load();
}

unsigned cursor_load_count() {
    return g_loads.load();
}

}  // namespace platform
