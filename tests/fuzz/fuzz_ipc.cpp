// Any bytes as a request off a peer's socket and as a peer's window list: a
// request that passes has its data inside the bytes; nothing reads past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/ipc/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    platform::IncomingMessage in;
    if (platform::ipc::parse_request(bytes, &in)) {
        if (in.data.data() < data || in.data.data() + in.data.size() > data + size) std::abort();
        if (in.data.size() > platform::kMaxCopyData) std::abort();
    }
    std::vector<platform::PublishedWindow> windows;
    uint64_t stamp = 0;
    if (platform::ipc::parse_window_list(bytes, &windows, &stamp)) {
        for (const auto& w : windows)
            if (w.handle == 0 || ((w.handle | w.owner) & platform::kForeignWindowBit) ||
                w.class_name.size() > 256)
                std::abort();
    }
    return 0;
}
