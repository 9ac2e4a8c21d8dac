// Second process of the ipc tests. Each mode prints "ready" (or its findings) on
// standard output and, where it holds something, keeps it until its input ends.
//   serve CLASS RESULT [deny]  publishes window 7 of CLASS (and an owned window 9 of
//                              it); prints each message it gets; answers RESULT.
//                              "deny": serves nobody (fails every peer's credentials).
//   send CLASS MESSAGE TEXT    sends MESSAGE with TEXT as copied data (tag 42) to the
//                              first unowned window of CLASS; prints the outcome.
//   window-send CLASS MESSAGE TEXT  the same through the window layer: the first
//                              unowned window of CLASS in enum_windows gets MESSAGE (with
//                              TEXT as copied data for WM_COPYDATA, else wParam 3, lParam 4).
//   mutex NAME                 holds the named mutex.
//   shm NAME SIZE BYTE         opens the shared block, reports it, fills it with BYTE.
//   exit NAME                  publishes window 7 of class "Leaving" and opens the
//                              shared block NAME, keeps both to the end as a library
//                              global would, and publishes again at exit after the
//                              layer's own clean-up (as windows destroyed late do).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/utf.h"
#include "platform/ipc.h"
#include "platform/window.h"

namespace {

void wait_for_end_of_input() {
    char c;
    while (read(0, &c, 1) > 0) {
    }
}

int serve(const std::string& cls, int64_t answer, bool deny) {
    if (deny) platform::set_ipc_allowed_uid(getuid() + 1);
    platform::set_ipc_incoming_handler([answer](const platform::IncomingMessage& m, int64_t* result) {
        std::string data;  // in hex, so that every byte shows
        for (uint8_t b : m.data)
            data += "0123456789abcdef"[b >> 4], data += "0123456789abcdef"[b & 15];
        if (m.data.size() > 32) {  // long data: its length and the sum of its bytes
            unsigned sum = 0;
            for (uint8_t b : m.data)
                sum += b;
            data = std::to_string(m.data.size()) + " bytes, sum " + std::to_string(sum);
        }
        std::printf("got %u %u %llu %lld %d %u [%s]\n", m.handle, m.message,
                    static_cast<unsigned long long>(m.wparam), static_cast<long long>(m.lparam),
                    m.has_data ? 1 : 0, m.tag, data.c_str());
        std::fflush(stdout);
        if (m.handle != 7 && m.handle != 9) return false;
        *result = answer;
        return true;
    });
    const std::u16string name = liba::from_utf8(cls);
    if (!platform::ipc_publish_windows({{7, name, 0}, {9, name, 7}})) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    wait_for_end_of_input();
    return 0;
}

int send(const std::string& cls, uint32_t message, const std::string& text) {
    for (const auto& w : platform::ipc_foreign_windows()) {
        if (w.class_name != liba::from_utf8(cls) || w.owner) continue;
        platform::CopyData data{42, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}};
        int64_t result = 0;
        const auto status = platform::ipc_send_message(w.handle, message, 5, -6, &data, 3000, &result);
        std::printf("status %d result %lld\n", static_cast<int>(status), static_cast<long long>(result));
        return 0;
    }
    std::printf("no window\n");
    return 1;
}

int window_send(const std::string& cls, uint32_t message, const std::string& text) {
    platform::Hwnd target;
    platform::enum_windows([&](platform::Hwnd h) {
        if (platform::get_class_name(h) != liba::from_utf8(cls) || platform::get_parent(h)) return true;
        target = h;
        return false;
    });
    if (!target) {
        std::printf("no window\n");
        return 1;
    }
    platform::LResult result = 0;
    if (message == platform::WM_COPYDATA) {
        platform::CopyDataStruct data{42, static_cast<uint32_t>(text.size()), text.data()};
        result = platform::send_message(target, message, 0, reinterpret_cast<platform::LParam>(&data));
    } else {
        result = platform::send_message(target, message, 3, 4);
    }
    std::printf("result %lld\n", static_cast<long long>(result));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve" && argc >= 4)
        return serve(argv[2], std::atoll(argv[3]), argc > 4 && !std::strcmp(argv[4], "deny"));
    if (mode == "send" && argc == 5) return send(argv[2], static_cast<uint32_t>(std::atoi(argv[3])), argv[4]);
    if (mode == "window-send" && argc == 5)
        return window_send(argv[2], static_cast<uint32_t>(std::atoi(argv[3])), argv[4]);
    if (mode == "mutex" && argc == 3) {
        auto mutex = platform::NamedMutex::create(liba::from_utf8(argv[2]));
        if (!mutex || mutex->wait(platform::INFINITE) != platform::NamedMutex::Wait::acquired) return 1;
        std::printf("held\n");
        std::fflush(stdout);
        wait_for_end_of_input();
        return 0;
    }
    if (mode == "exit" && argc == 3) {
        // Registered before the layer's own handler, so it runs after it.
        std::atexit([] { (void)platform::ipc_publish_windows({{8, u"Leaving", 0}}); });
        if (!platform::ipc_publish_windows({{7, u"Leaving", 0}})) return 1;
        static platform::SharedMemory* kept = nullptr;  // reachable to the end, never deleted
        kept = platform::SharedMemory::open(liba::from_utf8(argv[2]), 64).release();
        if (!kept) return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        wait_for_end_of_input();
        return 0;
    }
    if (mode == "shm" && argc == 5) {
        auto memory =
            platform::SharedMemory::open(liba::from_utf8(argv[2]), static_cast<uint32_t>(std::atoi(argv[3])));
        if (!memory) return 1;
        std::printf("existed %d first %d\n", memory->already_existed() ? 1 : 0, memory->data()[0]);
        std::memset(memory->data(), std::atoi(argv[4]), memory->size());
        std::printf("written\n");
        std::fflush(stdout);
        wait_for_end_of_input();
        return 0;
    }
    return 2;
}
