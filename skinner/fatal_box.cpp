#include "skinner/fatal_box.h"

#include <atomic>
#include <cstdint>
#include <string_view>

#include "base/fatal_error.h"
#include "platform/window.h"

namespace {

std::atomic<uint32_t> g_box_thread{0};

// The fatal error's box, owned by the foreground window. It runs a modal loop of
// the interface thread, so only that thread shows it; another thread's report
// stays on standard error and in the log.
void show_fatal_box(std::u16string_view where, std::u16string_view what) {
    if (platform::get_current_thread_id() != g_box_thread.load()) return;
    (void)platform::message_box(platform::get_foreground_window(), what, where, platform::MB_OK);
}

}  // namespace

void install_fatal_box() {
    g_box_thread.store(platform::get_current_thread_id());
    liba::set_fatal_box(&show_fatal_box);
}
