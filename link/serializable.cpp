/*
 * Turns bools, 32-bit ints and UTF-16 texts into little-endian bytes pushed onto a clipboard
 * stack, and pops them back. Each kind's write and read go through push_bytes and pop_bytes, which
 * refuse a null clipboard. comm_write and comm_read add the same refusal for a null value. A text
 * pushes its bytes first and its count last, so its read pops the count first and uses it to size
 * the next pop.
 */
#include "link/serializable.h"

#include <vector>

#include "base/byte_order.h"
#include "link/comm_clipboard.h"

bool CSerializable::push_bytes(CCommClipboard* clipboard, const void* data, unsigned n) {
    return clipboard && clipboard->push(data, n);
}

bool CSerializable::pop_bytes(CCommClipboard* clipboard, void* data, unsigned n) {
    return clipboard && clipboard->pop(data, n);
}

bool CSerializableBool::read(CCommClipboard* clipboard) {
    uint8_t byte = 0;
    if (!pop_bytes(clipboard, &byte, 1)) return false;
    value_ = byte != 0;
    return true;
}

bool CSerializableBool::write(CCommClipboard* clipboard) {
    const uint8_t byte = value_ ? 1 : 0;
    return push_bytes(clipboard, &byte, 1);
}

bool CSerializableInt::read(CCommClipboard* clipboard) {
    uint8_t bytes[4];
    if (!pop_bytes(clipboard, bytes, 4)) return false;
    // The bytes come back unsigned and the cast restores the sign: FF FF FF FF reads as -1.
    value_ = static_cast<int32_t>(liba::load_le32(bytes));
    return true;
}

bool CSerializableInt::write(CCommClipboard* clipboard) {
    uint8_t bytes[4];
    liba::store_le32(bytes, static_cast<uint32_t>(value_));
    return push_bytes(clipboard, bytes, 4);
}

CSerializableString::CSerializableString(const char16_t* text) {
    if (text) text_ = std::u16string(text);
}

const std::u16string& CSerializableString::get_value() const {
    static const std::u16string none;
    return text_ ? *text_ : none;
}

bool CSerializableString::write(CCommClipboard* clipboard) {
    // Below 0x7FFFFFFF units, the byte count (length + 1) x 2 is at most 0xFFFFFFFE, which still
    // fits the 32-bit count pushed after it.
    if (!text_ || text_->size() >= 0x7FFFFFFFu) return false;
    std::vector<uint8_t> bytes;
    bytes.reserve((text_->size() + 1) * 2);
    for (char16_t c : *text_)
        liba::append_le16(bytes, c);
    liba::append_le16(bytes, 0);
    // For "hi" the vector holds 6 bytes: two units and the NUL.
    const auto count = static_cast<uint32_t>(bytes.size());
    if (!push_bytes(clipboard, bytes.data(), count)) return false;
    uint8_t count_bytes[4];
    liba::store_le32(count_bytes, count);
    return push_bytes(clipboard, count_bytes, 4);
}

bool CSerializableString::read(CCommClipboard* clipboard) {
    uint8_t count_bytes[4];
    if (!pop_bytes(clipboard, count_bytes, 4)) return false;
    const uint32_t count = liba::load_le32(count_bytes);
    // The count comes from the other process: it is checked against what the stack
    // holds before anything is allocated or popped.
    unsigned held = 0;
    if (count % 2 != 0 || count < 2 || !clipboard->get_used(&held) || count > held) return false;
    std::vector<uint8_t> bytes(count);
    if (!pop_bytes(clipboard, bytes.data(), count)) return false;
    if (liba::load_le16(bytes.data() + count - 2) != 0) return false;
    std::u16string text;
    // The condition at + 2 < count leaves out the final NUL checked above; an earlier NUL ends the
    // text there, so get_value holds only the part before it.
    for (uint32_t at = 0; at + 2 < count; at += 2) {
        const char16_t c = liba::load_le16(bytes.data() + at);
        if (c == 0) break;
        text += c;
    }
    text_ = std::move(text);
    return true;
}

bool comm_write(CCommClipboard* clipboard, CSerializable* value) {
    return value && value->write(clipboard);
}

bool comm_read(CCommClipboard* clipboard, CSerializable* value) {
    return value && value->read(clipboard);
}
