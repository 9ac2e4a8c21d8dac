/*
 * Finds a skin's cursor name in a fixed table of system cursor ids, which are loaded on demand.
 * parse treats the whole range as the name. apply falls back to the standard arrow when the handle
 * is null.
 */
#include "base/cursor.h"

namespace os {

namespace {

struct Named {
    std::u16string_view name;
    int id;
};

constexpr Named kCursors[] = {
    {u"ARROW", 32512},   {u"HAND", 32649},     {u"IBEAM", 32513},  {u"SIZENESW", 32643},
    {u"SIZENS", 32645},  {u"SIZENWSE", 32642}, {u"SIZEWE", 32644}, {u"WAIT", 32514},
    {u"SIZEALL", 32646}, {u"NO", 32648},       {u"HELP", 32651},   {u"APPSTARTING", 32650},
};

constexpr int kArrow = 32512;

}  // namespace

platform::CursorHandle Cursor::load_system(std::u16string_view name) {
    // A linear search with exact comparison, so "arrow" or "ARROW " matches nothing and gives
    // null.
    for (const Named& cursor : kCursors)
        if (cursor.name == name) return platform::load_cursor(cursor.id);
    return nullptr;
}

const char16_t* Cursor::parse(Cursor& out, const char16_t* first, const char16_t* last) {
    out.handle_ = load_system(std::u16string_view(first, static_cast<size_t>(last - first)));
    return out.handle_ ? last : nullptr;
}

void Cursor::apply() const {
    // A function-local static, so the arrow is loaded on the first apply and reused afterward.
    static const platform::CursorHandle arrow = platform::load_cursor(kArrow);
    platform::set_cursor(handle_ ? handle_ : arrow);
}

}  // namespace os
