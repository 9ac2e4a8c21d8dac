#include "platform/clipboard.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct Clipboard {
    std::mutex mutex;
    bool open = false;
    std::map<uint32_t, ClipboardBlock> blocks;
};

Clipboard& clipboard() {
    static Clipboard instance;
    return instance;
}

}  // namespace

bool open_clipboard() {
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (c.open) return false;
    c.open = true;
    return true;
}

void close_clipboard() {
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    c.open = false;
}

bool empty_clipboard() {
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!c.open) return false;
    c.blocks.clear();
    return true;
}

bool set_clipboard_data(uint32_t format, std::vector<uint8_t> block) {
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!c.open) return false;
    c.blocks[format] = std::make_shared<const std::vector<uint8_t>>(std::move(block));
    return true;
}

ClipboardBlock get_clipboard_data(uint32_t format) {
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!c.open) return nullptr;
    auto it = c.blocks.find(format);
    return it == c.blocks.end() ? nullptr : it->second;
}

}  // namespace platform
