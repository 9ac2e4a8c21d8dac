// Stands in for the main program as the home-screen item sees it: a window of the
// program's application class and the link's server, which answers every status
// request with the state of its argument (2, playing, without one), the file
// "take.wav" and 61.5 s, and prints each request (tests/link/link_server.h).
// Prints "ready"; runs until its input ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/window.h"
#include "tests/link/link_server.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    comm_start_default();
    platform::WndClass wc;
    wc.name = u"SkinnerClass_Tolvane";
    platform::register_class(wc);
    platform::Hwnd window = platform::create_window(0, u"SkinnerClass_Tolvane", u"Tolvane", 0, 0, 0, 10, 10, {});
    PlayerStatus status = test::idle_status();
    status.state = argc > 1 ? std::atoi(argv[1]) : 2;
    std::u16string name = u"take.wav";
    name.copy(status.file_name, name.size());
    status.position_ms = 61500;
    test::LinkServer server(true, status, say);
    say("ready");
    test::serve_until_input_ends();
    platform::destroy_window(window);
    comm_stop();
    return 0;
}
