// The pointer cursor: the system cursors the program names, loaded by the
// handheld's cursor ids. The screen shows the cursor last set (with SDL's
// system cursors once the SDL2 screen exists); headless, it is only recorded.
#pragma once

namespace platform {

// The shapes of the platform's cursors.
enum class CursorShape {
    arrow,
    ibeam,
    wait,
    app_starting,
    size_nwse,
    size_nesw,
    size_we,
    size_ns,
    size_all,
    no,
    hand,
    help
};

// One system cursor; a cursor handle (HCURSOR) points at one, null is no cursor.
struct SystemCursor {
    int id;  // the handheld's id, IDC_ARROW (32512) ...
    CursorShape shape;
};
using CursorHandle = const SystemCursor*;

// LoadCursor(no instance, id): the system cursor with that id, null for an id
// the platform does not have. Cursors live for the whole process. Any thread.
CursorHandle load_cursor(int id);

// SetCursor: makes the cursor current (null hides it) and returns the previous one.
CursorHandle set_cursor(CursorHandle cursor);

// GetCursor: the cursor last set (null when none).
CursorHandle get_cursor();

// How many times load_cursor was called in this process (tests).
unsigned cursor_load_count();

// Told of every set_cursor, on the thread that called it, after the change: the
// screen shows the new cursor at once, also while its thread is busy and reads no
// display events. Null: nobody is told.
using CursorListener = void (*)();
void set_cursor_listener(CursorListener listener);

}  // namespace platform
