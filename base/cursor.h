// A pointer cursor named by text in skins ("ARROW", "HAND", "IBEAM", ...).
#pragma once

#include <string_view>

#include "platform/cursor.h"

namespace os {

class Cursor {
  public:
    Cursor() = default;  // the null cursor: the standard arrow when applied

    // The system cursor of a name of the table (exact case), null for any other name.
    static platform::CursorHandle load_system(std::u16string_view name);

    // The whole range [first, last) is the name: out becomes that cursor; returns
    // last, or null (out then the null cursor) for a name outside the table.
    static const char16_t* parse(Cursor& out, const char16_t* first, const char16_t* last);

    // Makes this the current cursor; the null cursor shows the standard arrow,
    // loaded once for the process. UI thread.
    void apply() const;

    platform::CursorHandle get_handle() const { return handle_; }

  private:
    platform::CursorHandle handle_ = nullptr;
};

}  // namespace os
