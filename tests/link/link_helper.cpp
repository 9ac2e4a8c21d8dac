// Second process of the link tests. Each mode prints "ready" (or its findings) on
// standard output and keeps what it holds until its input ends.
//   serve answer|refuse   starts the link, serves every command (see link_server.h)
//                         on its interface thread and prints each request.
//   block                 opens the shared block and prints "used N"; then each
//                         input line "push N" pushes N bytes of 0xEE and prints
//                         "used N" again.
//   status-client N       starts the link without a window of its own and makes
//                         N status requests; prints "ok N" when every reply
//                         was the busy record of link_server.h, else "bad I".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "tests/link/link_server.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int serve(bool answer) {
    comm_start_default();
    test::LinkServer server(answer, test::idle_status(), say);
    say("ready");
    test::serve_until_input_ends();
    return 0;
}

std::string used_line() {
    unsigned used = 0;
    return comm_get_clipboard()->get_used(&used) ? "used " + std::to_string(used) : "no block";
}

int block() {
    comm_create_mmf_clipboard(kCommClipboardCapacity, kCommClipboardName);
    say(used_line());
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.starts_with("push ")) {
            const std::vector<uint8_t> bytes(static_cast<size_t>(std::atoi(line.c_str() + 5)), 0xEE);
            (void)comm_get_clipboard()->push(bytes.data(), static_cast<unsigned>(bytes.size()));
        }
        say(used_line());
    }
    comm_delete_clipboard();
    return 0;
}

int status_client(int count) {
    // Sends go through the link module, but without its window: a client blocked
    // in its own request cannot answer another client's, which would wait for it
    // until the send time-out.
    comm_start_default();
    platform::destroy_window(static_cast<CWindowCommModule*>(comm_find_module(kCommModuleName))->get_window());
    const PlayerStatus expected = test::busy_status();
    for (int i = 0; i < count; ++i) {
        PlayerStatus status{};
        if (!comm_send_status(&status, false) || std::memcmp(&status, &expected, sizeof status) != 0) {
            say("bad " + std::to_string(i));
            return 1;
        }
    }
    say("ok " + std::to_string(count));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve" && argc == 3) return serve(std::strcmp(argv[2], "answer") == 0);
    if (mode == "block") return block();
    if (mode == "status-client" && argc == 3) return status_client(std::atoi(argv[2]));
    return 2;
}
