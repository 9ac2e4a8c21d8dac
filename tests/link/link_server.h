// The program's side of the link commands as the tests need it, shared by the
// test programs and their helper processes: each string command pops its text and
// replies true; the status command pops its show flag and pushes a status record,
// then true. A refusing server pops the request and answers 0 without pushing.
// Every request is told to `report` as one line: "got ID TEXT" (or "refused ID
// TEXT") for a text, "status USED SHOW" for a status request, USED being the
// stack's length on entry, and "nothing ID" when the stack held no request.
#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "link/comm_clipboard.h"
#include "link/comm_module.h"
#include "link/comm_requests.h"
#include "link/tolvane_status.h"
#include "platform/window.h"

namespace test {

// The record of a stopped program.
inline PlayerStatus idle_status() {
    PlayerStatus s{};
    s.state = 1;
    s.length = -1;
    s.position = -1;
    s.format = {2, 0, 0, 0, 2};
    return s;
}

// A record with every field set, so that a reply cut or shifted anywhere shows.
inline PlayerStatus busy_status() {
    PlayerStatus s{};
    s.state = 2;
    const std::u16string name = u"/music/track \u00e9t\u00e9 \U0001F3B5.mp3";
    name.copy(s.file_name, name.size());
    s.length = 123456;
    s.position = 7890;
    s.format = {0, 44100, 16, 128, 1};
    s.position_ms = 4321;
    return s;
}

class LinkServer {
  public:
    LinkServer(bool answer, const PlayerStatus& status, std::function<void(const std::string&)> report)
        : answer_(answer), status_(status), report_(std::move(report)) {
        for (int id = COMM_CMD_PLAY; id <= COMM_CMD_SKIP; ++id) {
            delegates_.push_back(std::make_unique<Delegate>(this, id));
            comm_register_object(id, delegates_.back().get());
        }
    }
    ~LinkServer() {
        for (int id = COMM_CMD_PLAY; id <= COMM_CMD_SKIP; ++id)
            comm_unregister_object(id, delegates_[static_cast<size_t>(id)].get());
    }

  private:
    struct Delegate : CCommandDelegate {
        Delegate(LinkServer* server, int id) : server(server), id(id) {}
        bool execute() override { return server->handle(id); }
        LinkServer* server;
        int id;
    };

    bool handle(int id) {
        CCommClipboard* clipboard = comm_get_clipboard();
        unsigned used = 0;
        (void)clipboard->get_used(&used);
        if (id == COMM_CMD_STATUS) {
            CSerializableBool show;
            if (!comm_read(clipboard, &show)) return nothing(id);
            report_("status " + std::to_string(used) + (show.get_value() ? " y" : " n"));
            if (!answer_) return false;
            CTolvaneStatus status(status_);
            CSerializableBool ok(true);
            return comm_write(clipboard, &status) && comm_write(clipboard, &ok);
        }
        CSerializableString text;
        if (!comm_read(clipboard, &text)) return nothing(id);
        report_((answer_ ? "got " : "refused ") + std::to_string(id) + " " + liba::to_utf8(text.get_value()));
        if (!answer_) return false;
        CSerializableBool ok(true);
        return comm_write(clipboard, &ok);
    }

    bool nothing(int id) {
        report_("nothing " + std::to_string(id));
        return false;
    }

    bool answer_;
    PlayerStatus status_;
    std::function<void(const std::string&)> report_;
    std::vector<std::unique_ptr<Delegate>> delegates_;
};

// A helper's loop: dispatches messages until its standard input ends.
inline void serve_until_input_ends() {
    constexpr uint32_t kEndOfInput = platform::WM_USER + 100;
    const uint32_t thread = platform::get_current_thread_id();
    std::thread([thread] {
        char c;
        while (read(0, &c, 1) > 0) {
        }
        platform::post_thread_message(thread, kEndOfInput);
    }).detach();
    platform::Msg msg;
    while (platform::get_message(&msg) > 0 && msg.message != kEndOfInput) {
        platform::translate_message(msg);
        platform::dispatch_message(msg);
    }
}

}  // namespace test
