// Inside the screen area: the runner of a scripted run (platform/script.h), served by
// the screen from the interface thread's message retrieval.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script.h"

namespace platform::screen {

// What the screen shows as PNG: with a display, the frame read back from its window;
// headless, the composed framebuffer. False when it cannot be written. Interface thread.
bool dump_shown_png(std::u16string_view path);

// The entry labelled `label` (up to its tab) in the innermost popup menu shown as
// windows, or in its sub-menus: the sub-menus on the way open, and the entry is
// chosen (or, a sub-menu itself, opened). Interface thread.
enum class MenuPick { NoMenu, NotFound, Disabled, Opened, Chosen };
MenuPick choose_popup_menu_item(std::u16string_view label);

class ScriptRunner {
  public:
    // The script of TOLVANE_SCRIPT; null when it is not set. A file that cannot be read
    // or holds a malformed line ends the program with the reason on stderr.
    static std::unique_ptr<ScriptRunner> from_environment();

    // The thread has handled everything queued: runs the next step when it is due.
    void on_idle();
    // How long the thread may wait for news before the next step is due.
    int32_t wait_limit(int32_t timeout_ms) const;

  private:
    ScriptRunner() = default;
    [[noreturn]] void fail(const ScriptStep& step, const std::string& why) const;
    // A menu step: the open popup's entry, else the soft-key bar's button.
    void choose_menu(const ScriptStep& step) const;

    std::string file_;
    std::vector<ScriptStep> steps_;
    size_t next_ = 0;
    bool waiting_ = false;
    uint32_t due_ = 0;  // the layer's clock, while waiting_
    bool releasing_ = false;  // a hold's pen goes up at due_, at release_at_
    Point release_at_;
};

}  // namespace platform::screen
