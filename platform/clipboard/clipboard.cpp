#include "platform/clipboard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clipboard/mirror.h"

namespace platform {

namespace {

constexpr uint32_t kUnicodeText = 13;  // CF_UNICODETEXT

struct Clipboard {
    std::mutex mutex;
    bool open = false;
    std::map<uint32_t, ClipboardBlock> blocks;
    // The desktop clipboard while a display runs, used by the thread that serves it.
    clipboard::Mirror* mirror = nullptr;
    std::thread::id mirror_thread;
    // The text last exchanged with the desktop: while the desktop still holds it, the
    // process's own block (exact to the byte) is the answer.
    std::u16string exchanged;
};

Clipboard& store() {
    static Clipboard instance;
    return instance;
}

clipboard::Mirror* mirror_of_this_thread(const Clipboard& c) {
    return c.mirror && c.mirror_thread == std::this_thread::get_id() ? c.mirror : nullptr;
}

// The text of a UTF-16 block: its code units up to the first NUL (an odd last byte
// is no unit).
std::u16string text_of(const std::vector<uint8_t>& block) {
    std::u16string text(block.size() / 2, u'\0');
    std::memcpy(text.data(), block.data(), text.size() * 2);
    text.erase(std::find(text.begin(), text.end(), u'\0'), text.end());
    return text;
}

ClipboardBlock block_of(const std::u16string& text) {
    std::vector<uint8_t> block((text.size() + 1) * 2, 0);
    std::memcpy(block.data(), text.data(), text.size() * 2);
    return std::make_shared<const std::vector<uint8_t>>(std::move(block));
}

}  // namespace

namespace clipboard {

void set_mirror(Mirror* mirror) {
    Clipboard& c = store();
    std::lock_guard lock(c.mutex);
    c.mirror = mirror;
    c.mirror_thread = std::this_thread::get_id();
    c.exchanged.clear();
}

}  // namespace clipboard

bool open_clipboard() {
    Clipboard& c = store();
    std::lock_guard lock(c.mutex);
    if (c.open) return false;
    c.open = true;
    return true;
}

void close_clipboard() {
    Clipboard& c = store();
    std::lock_guard lock(c.mutex);
    c.open = false;
}

bool empty_clipboard() {
    Clipboard& c = store();
    std::lock_guard lock(c.mutex);
    if (!c.open) return false;
    c.blocks.clear();
    return true;
}

bool set_clipboard_data(uint32_t format, std::vector<uint8_t> block) {
    Clipboard& c = store();
    std::lock_guard lock(c.mutex);
    if (!c.open) return false;
    if (clipboard::Mirror* mirror = mirror_of_this_thread(c); mirror && format == kUnicodeText) {
        c.exchanged = text_of(block);
        mirror->publish(c.exchanged);
    }
    c.blocks[format] = std::make_shared<const std::vector<uint8_t>>(std::move(block));
    return true;
}

ClipboardBlock get_clipboard_data(uint32_t format) {
    Clipboard& c = store();
    std::lock_guard lock(c.mutex);
    if (!c.open) return nullptr;
    if (clipboard::Mirror* mirror = mirror_of_this_thread(c); mirror && format == kUnicodeText) {
        // Another program copied since: its text is the clipboard's now.
        std::optional<std::u16string> desktop = mirror->read();
        if (desktop && *desktop != c.exchanged) {
            c.exchanged = *desktop;
            c.blocks[format] = block_of(*desktop);
        }
    }
    auto it = c.blocks.find(format);
    return it == c.blocks.end() ? nullptr : it->second;
}

}  // namespace platform
