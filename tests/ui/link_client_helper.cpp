// The home-screen side of the link as the main form's tests need it: a second
// process that sends what its input lines say and prints each reply on one line.
//   status               the status request; "status STATE LENGTH POSITION TYPE RATE BITS
//                        STEREO KBPS MS NAME" (NAME in UTF-8, may be empty), or "failed"
//   record PATH PRESET   the client's own record request (PATH "-" for an empty one)
//   stop                 the client's own stop request
//   raw ID TEXT          TEXT (UTF-8, the rest of the line) pushed as the request of
//                        command ID; "reply 0" / "reply 1", or "unanswered"
// Prints "ready" once the link runs; ends when its input ends.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "base/utf.h"
#include "link/comm_clipboard.h"
#include "link/comm_module.h"
#include "link/comm_requests.h"
#include "link/serializable.h"
#include "link/tolvane_status.h"
#include "platform/window.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string status_line() {
    PlayerStatus s{};
    if (!comm_send_status(&s, false)) return "failed";
    std::ostringstream out;
    out << "status " << s.state << " " << s.length << " " << s.position << " " << s.format.file_type << " "
        << s.format.rate << " " << s.format.bits << " " << s.format.stereo << " " << s.format.kbps << " "
        << s.position_ms << " " << liba::to_utf8(std::u16string(s.file_name));
    return out.str();
}

std::string raw(int id, const std::string& text) {
    CSerializableString request(liba::from_utf8(text));
    if (!comm_write(comm_get_clipboard(), &request)) return "push failed";
    if (!comm_find_module(kCommModuleName)->send(id)) {
        comm_get_clipboard()->clear();
        return "unanswered";
    }
    CSerializableBool reply;
    return comm_read(comm_get_clipboard(), &reply) ? (reply.get_value() ? "reply 1" : "reply 0") : "no reply";
}

}  // namespace

int main() {
    // Sends go through the link module, but without a window of its own: it would be
    // one more window of the class for the sends to try.
    comm_start_default();
    platform::destroy_window(static_cast<CWindowCommModule*>(comm_find_module(kCommModuleName))->get_window());
    say("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "status") {
            say(status_line());
        } else if (what == "record") {
            std::string path;
            int preset = 0;
            in >> path >> preset;
            say(comm_send_record(path == "-" ? u"" : liba::from_utf8(path), preset, false) ? "reply 1" : "reply 0");
        } else if (what == "stop") {
            say(comm_send_stop(false) ? "reply 1" : "reply 0");
        } else if (what == "raw") {
            int id = 0;
            in >> id;
            std::string text;
            std::getline(in, text);
            if (!text.empty() && text[0] == ' ') text.erase(0, 1);
            say(raw(id, text));
        } else {
            say("unknown");
        }
    }
    comm_stop();
    return 0;
}
