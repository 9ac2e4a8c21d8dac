/*
 * Wraps a PlayerStatus record as a serializable value. Its write pushes the fields one by one in
 * declaration order, and its read pops them in the opposite order, as the clipboard stack
 * requires.
 */
#include "link/tolvane_status.h"

#include <iterator>

CTolvaneStatus::CTolvaneStatus() : status_{} {
    // Zero-initialisation leaves every field at 0; file_type and stereo get the 2 the record uses
    // for a stopped player.
    status_.format.file_type = 2;
    status_.format.stereo = 2;
}

CTolvaneStatus::CTolvaneStatus(const PlayerStatus& status) : status_{} {
    status_.state = status.state;
    // Stops one unit short of the field, so the last unit, zeroed by status_{}, always ends the
    // name.
    for (size_t i = 0; i + 1 < std::size(status_.file_name) && status.file_name[i]; ++i)
        status_.file_name[i] = status.file_name[i];
    status_.length = status.length;
    status_.position = status.position;
    status_.format = status.format;
    status_.position_ms = status.position_ms;
}

bool CTolvaneStatus::write(CCommClipboard* clipboard) {
    return push_bytes(clipboard, &status_.state, sizeof status_.state) &&
           push_bytes(clipboard, status_.file_name, sizeof status_.file_name) &&
           push_bytes(clipboard, &status_.length, sizeof status_.length) &&
           push_bytes(clipboard, &status_.position, sizeof status_.position) &&
           push_bytes(clipboard, &status_.format, sizeof status_.format) &&
           push_bytes(clipboard, &status_.position_ms, sizeof status_.position_ms);
}

bool CTolvaneStatus::read(CCommClipboard* clipboard) {
    if (!pop_bytes(clipboard, &status_.position_ms, sizeof status_.position_ms) ||
        !pop_bytes(clipboard, &status_.format, sizeof status_.format) ||
        !pop_bytes(clipboard, &status_.position, sizeof status_.position) ||
        !pop_bytes(clipboard, &status_.length, sizeof status_.length))
        return false;
    const bool name = pop_bytes(clipboard, status_.file_name, sizeof status_.file_name);
    // Whatever the other side sent, the name ends inside its field.
    status_.file_name[std::size(status_.file_name) - 1] = 0;
    // The state is popped only when the name pop succeeded; a failed name pop stops here.
    return name && pop_bytes(clipboard, &status_.state, sizeof status_.state);
}
