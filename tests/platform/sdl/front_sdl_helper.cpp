// Opens the SDL display on the desktop that DISPLAY names, with no window of its own
// shown yet (a hidden start), and answers the test's lines on its standard input,
// one answer line each, serving the display between them:
//   "show"      shows a window of the program; answers "shown"
//   "front"     brings the screen to the front of the desktop; answers "done"
//   "in front?" answers "in front" or "not in front"
// It ends at the end of its input. Exit 2 when there is no display.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/screen.h"
#include "platform/window.h"

using namespace platform;

namespace {

// The next line of standard input, the display served while it comes; false at its end.
bool next_line(std::string& line) {
    line.clear();
    for (;;) {
        pump_until_idle();
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 10) <= 0) continue;
        char c;
        if (read(0, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

}  // namespace

int main() {
    if (!screen_open(DisplayBackend::Sdl) || screen_backend() != DisplayBackend::Sdl) {
        std::printf("no SDL display\n");
        return 2;
    }
    register_class(WndClass{0, default_window_proc, u"Form"});
    const Hwnd window = create_window(0, u"Form", u"Front", WS_POPUP, 0, 0, 240, 320, {});
    std::string line;
    while (next_line(line)) {
        if (line == "show") {
            show_window(window, SW_SHOW);
            pump_until_idle();
            std::printf("shown\n");
        } else if (line == "front") {
            bring_screen_to_front();
            std::printf("done\n");
        } else if (line == "in front?") {
            std::printf(is_screen_in_front() ? "in front\n" : "not in front\n");
        } else {
            std::printf("unknown line %s\n", line.c_str());
        }
        std::fflush(stdout);
    }
    destroy_window(window);
    screen_close();
    return 0;
}
