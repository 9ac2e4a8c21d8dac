/*
 * Implements the clipboard over a shared block. The constructor maps the block and sets the
 * capacity to the size minus the 4-byte length word; it zeroes that word only when this process
 * created the block. Each operation reads the length through read_used, moves bytes between the
 * caller and the stack's top, then writes the new length and counts the change. The free functions
 * keep one current clipboard per process in g_clipboard and delete the old one whenever another is
 * installed.
 */
#include "link/comm_clipboard.h"

#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "base/log.h"
#include "platform/ipc.h"

namespace {

constexpr unsigned kLengthBytes = 4;

CCommClipboard* g_clipboard = nullptr;

// Without the block the two programs cannot talk: said where the user and the log
// reader look, with the reason.
void report_no_block(const std::string& why) {
    const std::string line = "link: the shared block cannot be made: " + why + "\n";
    std::fputs(line.c_str(), stderr);
    os::get_log() << line.c_str();
}

}  // namespace

CCommMemoryMappedFilesClipboard::CCommMemoryMappedFilesClipboard(unsigned size, const char16_t* name)
    : CCommClipboard(size), name_(name ? name : u"") {
    // A size too small for the length word, or an empty name, leaves view_ null, so every
    // operation fails.
    if (size < kLengthBytes || name_.empty()) return;
    std::string why;
    mapping_ = platform::SharedMemory::open(name_, size, &why);
    if (!mapping_) {
        report_no_block(why);
        return;
    }
    view_ = mapping_->data();
    capacity_ = size - kLengthBytes;
    // The first opener starts the stack empty; a later one keeps what is there.
    if (!mapping_->already_existed()) write_used(0);
}

CCommMemoryMappedFilesClipboard::~CCommMemoryMappedFilesClipboard() = default;

bool CCommMemoryMappedFilesClipboard::read_used(unsigned* length) {
    if (!view_) return false;
    const uint32_t used = liba::load_le32(view_);
    // Only a corrupt block can hold such a word, since push never writes a length above capacity_.
    if (used > capacity_) {
        os::get_log() << "link: shared block length " << used << " above its capacity " << capacity_
                      << ", block emptied\n";
        write_used(0);
        return false;
    }
    *length = used;
    return true;
}

void CCommMemoryMappedFilesClipboard::write_used(unsigned length) {
    liba::store_le32(view_, length);
}

bool CCommMemoryMappedFilesClipboard::clear() {
    if (!view_) return false;
    write_used(0);
    note_change();
    return true;
}

bool CCommMemoryMappedFilesClipboard::push(const void* data, unsigned n) {
    unsigned used = 0;
    // Because read_used guarantees used ≤ capacity_, capacity_ - used cannot wrap. For example,
    // with capacity 1024 and used 1000, pushing 30 bytes fails.
    if (!read_used(&used) || n > capacity_ - used || (n && !data)) return false;
    if (n) std::memcpy(view_ + kLengthBytes + used, data, n);
    write_used(used + n);
    note_change();
    return true;
}

bool CCommMemoryMappedFilesClipboard::pop(void* data, unsigned n) {
    unsigned used = 0;
    if (!read_used(&used) || n > used || (n && !data)) return false;
    write_used(used - n);
    // The top n bytes start at 4 + used − n. With used 10 and n 4, this copies block bytes 10 to
    // 13.
    if (n) std::memcpy(data, view_ + kLengthBytes + (used - n), n);
    note_change();
    return true;
}

bool CCommMemoryMappedFilesClipboard::peek(void* data, unsigned n) {
    unsigned used = 0;
    if (!read_used(&used) || n > used || (n && !data)) return false;
    if (n) std::memcpy(data, view_ + kLengthBytes + (used - n), n);
    return true;
}

bool CCommMemoryMappedFilesClipboard::get_used(unsigned* length) {
    return length && read_used(length);
}

CCommClipboard* comm_create_mmf_clipboard(unsigned capacity, const char16_t* name) {
    // A capacity so large that the size would wrap gets no block.
    const unsigned size = capacity <= ~0u - kLengthBytes ? capacity + kLengthBytes : 0;
    comm_set_clipboard(new CCommMemoryMappedFilesClipboard(size, name));
    return g_clipboard;
}

CCommClipboard* comm_create_clipboard(unsigned size) {
    comm_set_clipboard(new CCommClipboard(size));
    return g_clipboard;
}

CCommClipboard* comm_get_clipboard() {
    // Installing an inert clipboard here means callers never receive null.
    if (!g_clipboard) g_clipboard = new CCommClipboard(0);
    return g_clipboard;
}

void comm_set_clipboard(CCommClipboard* clipboard) {
    // Installing the current clipboard again must not delete it.
    if (!clipboard || clipboard == g_clipboard) return;
    delete g_clipboard;
    g_clipboard = clipboard;
}

void comm_delete_clipboard() {
    delete g_clipboard;
    g_clipboard = nullptr;
}
