// The OBEX client against a scripted loopback peer that records every byte, and
// against Debian's obex_tcp as a real receiver.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/text.h"
#include "base/utf.h"
#include "obex_peer.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "ui/obex_client.h"

namespace {

using test::Bytes;
using test::ObexPeer;

constexpr char16_t kLogKey[] = u"HKEY_CURRENT_USER\\Software\\Brask";

void set_peers(const std::string& peers) { setenv("TOLVANE_IRDA_PEERS", peers.c_str(), 1); }

// Captures the program log from construction to text().
class LogCapture {
  public:
    // Starts from an empty log, also after another capture in this process.
    LogCapture() {
        close_log();
        std::filesystem::remove(path());
        EXPECT_TRUE(os::write_registry_dword(kLogKey, u"Log", 1));
    }
    ~LogCapture() { os::write_registry_dword(kLogKey, u"Log", 0); }
    std::string text() {
        close_log();
        Bytes bytes = test::read_file(path());
        std::string out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += char(bytes[i]);  // ASCII lines only
        return out;
    }

  private:
    static std::string path() { return liba::to_utf8(os::expand_path_macros(u"%app_full_name%.txt")); }
    static void close_log() {
        os::write_registry_dword(kLogKey, u"Log", 0);
        os::get_log() << "";  // closes the file
    }
};

std::filesystem::path make_file(const std::string& name, size_t size) {
    std::filesystem::path path = test::make_temp_subdir("send") / name;
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    test::write_file(path, bytes);
    return path;
}

std::u16string wide(const std::filesystem::path& path) { return liba::from_utf8(path.string()); }

// Searches, connects to the first device and sends the file.
bool beam(ui::ObexClient& client, const std::filesystem::path& file) {
    return client.discover() && client.connect(0) && client.send_file(wide(file));
}

// The body bytes of the PUT requests, joined, after checking each request's
// framing: Name and Length headers, one Body header, End-of-Body only in the last.
Bytes check_puts(const std::vector<Bytes>& requests, const std::string& name, uint32_t size, size_t max) {
    Bytes body;
    for (size_t i = 1; i < requests.size(); ++i) {
        const Bytes& r = requests[i];
        SCOPED_TRACE("request " + std::to_string(i));
        bool last = i + 1 == requests.size();
        EXPECT_LE(r.size(), max);
        EXPECT_EQ(r[0], last ? 0x82 : 0x02);
        size_t at = 3;
        EXPECT_EQ(r[at], 0x01);
        size_t name_length = size_t(r[at + 1] << 8 | r[at + 2]);
        EXPECT_EQ(name_length, 3 + 2 * (name.size() + 1));
        for (size_t k = 0; k < name.size(); ++k) EXPECT_EQ(r[at + 4 + 2 * k], uint8_t(name[k]));
        at += name_length;
        EXPECT_EQ(r[at], 0xC3);
        EXPECT_EQ(uint32_t(r[at + 1] << 24 | r[at + 2] << 16 | r[at + 3] << 8 | r[at + 4]), size);
        at += 5;
        EXPECT_EQ(r[at], last ? 0x49 : 0x48);
        size_t body_length = size_t(r[at + 1] << 8 | r[at + 2]);
        EXPECT_EQ(at + body_length, r.size());
        body.insert(body.end(), r.begin() + long(at) + 3, r.end());
    }
    return body;
}

TEST(ObexClient, SendsConnectThenPutsWithinThePeersMaximum) {
    struct Case {
        uint16_t peer_max;
        size_t limit;
        size_t file_size;
    };
    for (Case c : {Case{0x0400, 1024, 5000}, Case{0xFFFF, 2048, 5000}, Case{0x00FF, 255, 700}}) {
        SCOPED_TRACE(c.peer_max);
        ObexPeer peer({.max_packet = c.peer_max});
        set_peers(peer.entry("phone"));
        std::filesystem::path file = make_file("take.wav", c.file_size);
        ui::ObexClient client;
        ASSERT_TRUE(beam(client, file));
        EXPECT_TRUE(client.is_ok());
        EXPECT_EQ(client.get_progress(), 1.0);
        EXPECT_EQ(client.get_peer_max_packet(), c.limit);
        std::vector<Bytes> requests = peer.requests();
        ASSERT_GE(requests.size(), 3u);
        EXPECT_EQ(requests[0], (Bytes{0x80, 0x00, 0x07, 0x10, 0x00, 0x08, 0x00}));
        EXPECT_EQ(check_puts(requests, "take.wav", uint32_t(c.file_size), c.limit), test::read_file(file));
        for (size_t i = 1; i + 1 < requests.size(); ++i) EXPECT_EQ(requests[i].size(), c.limit);
    }
}

TEST(ObexClient, AnEmptyFileGoesAsOneFinalPacket) {
    ObexPeer peer({});
    set_peers(peer.entry("phone"));
    ui::ObexClient client;
    ASSERT_TRUE(beam(client, make_file("a.wav", 0)));
    std::vector<Bytes> requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], (Bytes{0x82, 0x00, 0x1A,                                            // PUT, final, 26
                                  0x01, 0x00, 0x0F, 0x00, 0x61, 0x00, 0x2E, 0x00, 0x77, 0x00,  // Name "a.wav"
                                  0x61, 0x00, 0x76, 0x00, 0x00,                                //
                                  0xC3, 0x00, 0x00, 0x00, 0x00,                                // Length 0
                                  0x49, 0x00, 0x03}));                                         // End-of-Body
}

TEST(ObexClient, AFileThatFitsGoesAsOneFinalPacket) {
    ObexPeer peer({});
    set_peers(peer.entry("phone"));
    // With a 1024-byte maximum and the name "a.wav" (23 header bytes), 998 body bytes fit.
    std::filesystem::path file = make_file("a.wav", 1000);
    ui::ObexClient client;
    ASSERT_TRUE(beam(client, file));
    std::vector<Bytes> requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);  // 998 bytes, then the last 2
    EXPECT_EQ(requests[1].size(), 1024u);

    ObexPeer fits({});
    set_peers(fits.entry("phone"));
    std::filesystem::path small = make_file("a.wav", 998);
    ui::ObexClient second;
    ASSERT_TRUE(beam(second, small));
    requests = fits.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1][0], 0x82);
    EXPECT_EQ(check_puts(requests, "a.wav", 998, 1024), test::read_file(small));
}

TEST(ObexClient, LongerResponsesAreReadWhole) {
    // A CONNECT response with a header after its 7 bytes, and a Continue with one:
    // each must be read whole or the next response would start in the wrong place.
    ObexPeer peer({.replies = {{Bytes{0xA0, 0x00, 0x0C, 0x10, 0x00, 0x04, 0x00, 0xCB, 0x00, 0x00, 0x00, 0x01}},
                               {Bytes{0x90, 0x00, 0x08, 0xCB, 0x00, 0x00, 0x00, 0x01}}}});
    set_peers(peer.entry("phone"));
    std::filesystem::path file = make_file("b.wav", 3000);
    ui::ObexClient client;
    ASSERT_TRUE(beam(client, file));
    EXPECT_EQ(check_puts(peer.requests(), "b.wav", 3000, 1024), test::read_file(file));
}

TEST(ObexClient, RefusalsAndBrokenResponsesFailTheBeam) {
    using Reply = ObexPeer::Reply;
    const Reply accept{};
    struct Case {
        const char* what;
        std::vector<Reply> replies;
        const char* log_line;
    };
    const Case cases[] = {
        {"connect refused", {{Bytes{0xC3, 0x00, 0x03}}}, "recv WSAGetLastError() "},
        {"connect forbidden", {{Bytes{0xCD, 0x00, 0x03}}}, "recv WSAGetLastError() "},
        {"connect refused, small max", {{Bytes{0xC3, 0x00, 0x07, 0x10, 0x00, 0x01, 0x00}}},
         "recv WSAGetLastError() 71"},
        {"connect max below 255", {{Bytes{0xA0, 0x00, 0x07, 0x10, 0x00, 0x00, 0xFE}}}, "recv WSAGetLastError() 71"},
        {"connect response short", {{Bytes{0xA0, 0x00, 0x05, 0x10, 0x00}}}, "recv WSAGetLastError() 71"},
        {"connect response truncated", {{Bytes{0xA0, 0x00, 0x07, 0x10}, true}}, "recv WSAGetLastError() 104"},
        {"closed before connect response", {{Bytes{}, true}}, "recv WSAGetLastError() 104"},
        {"put refused", {accept, {Bytes{0xC3, 0x00, 0x03}}}, "recv1 WSAGetLastError() 71"},
        {"put forbidden", {accept, {Bytes{0xCD, 0x00, 0x03}}}, "recv1 WSAGetLastError() 71"},
        {"success before the last packet", {accept, {Bytes{0xA0, 0x00, 0x03}}}, "recv1 WSAGetLastError() 71"},
        {"put response truncated", {accept, {Bytes{0x90, 0x00}, true}}, "recv1 WSAGetLastError() 104"},
        {"closed during put", {accept, accept, {Bytes{}, true}}, "recv1 WSAGetLastError() 104"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        ObexPeer peer({.replies = c.replies});
        set_peers(peer.entry("phone"));
        ui::ObexClient client;
        ASSERT_TRUE(client.discover());
        // Every step is tried, even after a failed one: a peer that refused the
        // session (the socket stays open) must receive nothing of the file.
        const bool connected = client.connect(0);
        EXPECT_FALSE(client.send_file(wide(make_file("c.wav", 5000))));
        EXPECT_FALSE(client.is_ok());
        const std::string text = log.text();
        EXPECT_NE(text.find(c.log_line), std::string::npos) << text;
        if (!connected) {
            EXPECT_EQ(peer.requests().size(), 1u);
            EXPECT_NE(text.find("send WSAGetLastError() 107\n"), std::string::npos) << text;
        }
    }
}

TEST(ObexClient, AStalledPeerEndsTheTransferWithinTheIdleTimeOut) {
    test::ShortIdleTimeout idle(1500);  // room for the good exchanges of a busy machine
    struct Case {
        const char* what;
        ObexPeer::Script script;
        const char* log_line;
    };
    const Case cases[] = {
        {"accepts and never answers", {.answered = 0}, "recv WSAGetLastError() 110\n"},
        {"announces a long response and stops", {.replies = {{Bytes{0xA0, 0x04, 0x00, 0x10}}}},
         "recv WSAGetLastError() 110\n"},
        {"stalls mid-transfer", {.answered = 3}, "recv1 WSAGetLastError() 110\n"},
        // A byte every 100 ms never lets a single wait run out: only a bound on the
        // whole response ends these (the 200 bytes would take 20 s).
        {"drips the CONNECT answer", {.replies = {test::drip(0xA0, 100, 200)}}, "recv WSAGetLastError() 110\n"},
        {"drips a PUT answer", {.replies = {{}, test::drip(0x90, 100, 200)}}, "recv1 WSAGetLastError() 110\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        ObexPeer peer(c.script);
        set_peers(peer.entry("phone"));
        ui::ObexClient client;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(beam(client, make_file("s.wav", 5000)));
        // Far below the 30 s of the real bound, far above the 1.5 s set here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(client.is_ok());
        const std::string text = log.text();
        EXPECT_NE(text.find(c.log_line), std::string::npos) << text;
    }
}

TEST(ObexClient, FailedStepsAreLoggedWithTheirErrorCode) {
    LogCapture log;
    // Nobody listens: ten refused attempts.
    int port = 0;
    {
        ObexPeer gone({});
        port = gone.port();
    }
    set_peers("phone=127.0.0.1:" + std::to_string(port));
    ui::ObexClient refused;
    ASSERT_TRUE(refused.discover());
    EXPECT_FALSE(refused.connect(0));
    EXPECT_EQ(refused.get_progress(), 0.0);
    // A connect after a failed one returns at once.
    EXPECT_FALSE(refused.connect(0));

    // A name that leaves no body byte within the peer's least maximum fails cleanly.
    ObexPeer peer({.max_packet = 0x00FF});
    set_peers(peer.entry("phone"));
    ui::ObexClient client;
    ASSERT_TRUE(client.discover());
    ASSERT_TRUE(client.connect(0));
    EXPECT_FALSE(client.send_file(wide(make_file(std::string(120, 'n'), 10))));
    EXPECT_EQ(peer.requests().size(), 1u);

    // A malformed peer list fails the search.
    set_peers("phone");
    ui::ObexClient malformed;
    EXPECT_FALSE(malformed.discover());

    std::string text = log.text();
    EXPECT_NE(text.find("connect WSAGetLastError() 111\n"), std::string::npos) << text;
    EXPECT_NE(text.find("send WSAGetLastError() 90\n"), std::string::npos) << text;
    EXPECT_NE(text.find("getsockopt WSAGetLastError() 22\n"), std::string::npos) << text;
}

TEST(ObexClient, SearchListsThePeersInOrder) {
    set_peers("Kitchen phone=127.0.0.1:7001;;laptop=localhost;A name longer than twenty-one bytes=h:9");
    ui::ObexClient client;
    ASSERT_TRUE(client.discover());
    std::vector<ui::ObexClient::Device> devices = client.get_devices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, u"Kitchen phone");
    EXPECT_EQ(std::string(devices[0].address.service_name), "LSAP-SEL7001");
    EXPECT_EQ(devices[1].name, u"laptop");
    EXPECT_EQ(std::string(devices[1].address.service_name), "LSAP-SEL650");
    EXPECT_EQ(devices[2].name, u"A name longer than tw");
    EXPECT_EQ(devices[0].address.family, 22);
    EXPECT_NE(devices[0].address.device_id, devices[1].address.device_id);
    EXPECT_EQ(client.get_progress(), 1.0);
}

TEST(ObexClient, NoPeerEndsTheSearchAfterTenTries) {
    unsetenv("TOLVANE_IRDA_PEERS");
    ui::ObexClient client;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.discover());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9 * 200));
    EXPECT_TRUE(client.get_devices().empty());
    EXPECT_TRUE(client.is_ok());
}

TEST(ObexClientConcurrency, CancelStopsEveryStepAtOnce) {
    // During the search: false at the next step, without waiting out the tries.
    unsetenv("TOLVANE_IRDA_PEERS");
    {
        LogCapture log;
        ui::ObexClient client;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            client.cancel();
        });
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.discover());
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        EXPECT_TRUE(client.is_ok());  // a cancel is no failure
        EXPECT_FALSE(client.connect(0));
        EXPECT_EQ(log.text().find("WSAGetLastError"), std::string::npos);
    }
    // Blocked waiting for the CONNECT response, and for a PUT response: each call
    // returns when cancelled, without a log line.
    for (int answered : {0, 1}) {
        SCOPED_TRACE(answered);
        LogCapture log;
        ObexPeer peer({.answered = answered});
        set_peers(peer.entry("phone"));
        ui::ObexClient client;
        ASSERT_TRUE(client.discover());
        // Cancelled once the peer holds the request it leaves unanswered, however
        // long a busy machine takes to get the client there.
        std::thread canceller([&] {
            (void)test::wait_until([&] { return int(peer.requests().size()) > answered; });
            client.cancel();
            client.cancel();  // harmless
        });
        EXPECT_EQ(client.connect(0), answered == 1);
        EXPECT_FALSE(client.send_file(wide(make_file("d.wav", 10))));
        canceller.join();
        EXPECT_TRUE(client.is_ok());
        EXPECT_EQ(log.text().find("WSAGetLastError"), std::string::npos);
    }
}

TEST(ObexClient, ObexTcpReceivesTheFilesWhole) {
    ASSERT_TRUE(test::has_tool("obex_tcp"));
    ASSERT_TRUE(test::has_tool("cmp"));
    set_peers("receiver=127.0.0.1");
    for (size_t size : {5000u, 998u, 999u}) {
        SCOPED_TRACE(size);
        std::filesystem::path inbox = test::make_temp_subdir("inbox" + std::to_string(size));
        std::filesystem::path file = make_file("take" + std::to_string(size) + ".wav", size);
        test::ChildProcess receiver({"/usr/bin/env", "-C", inbox.string(), "obex_tcp"});
        ASSERT_TRUE(receiver.is_running());
        ui::ObexClient client;
        ASSERT_TRUE(client.discover());
        // The receiver may still be starting to listen: search and connect again.
        bool connected = false;
        for (int i = 0; i < 50 && !connected; ++i) {
            connected = client.connect(0);
            if (!connected) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ASSERT_TRUE(client.discover());  // clears the failure
            }
        }
        ASSERT_TRUE(connected);
        ASSERT_TRUE(client.send_file(wide(file)));
        std::filesystem::path received = inbox / file.filename();
        for (int i = 0; i < 100 && !std::filesystem::exists(received); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(test::run({"cmp", file.string(), received.string()}).exit_code, 0);
    }
}

}  // namespace
