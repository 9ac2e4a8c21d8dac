// The beam worker's thread: its states, its waits and its stop, with a transport
// that blocks where the real one can (a search, a connect, a send).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/utf.h"
#include "fake_transport.h"
#include "obex_peer.h"
#include "support/test_support.h"
#include "ui/beam_worker.h"
#include "ui/obex_client.h"

namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakeTransport;
using test::ObexPeer;

// Waits (bounded) until the worker reaches the state.
bool reaches(const ui::BeamWorker& worker, int state) {
    return test::wait_until([&] { return worker.get_state() == state; });
}

TEST(BeamWorkerConcurrency, SearchesThenSendsToTheSelectedDevice) {
    for (bool send_result : {true, false}) {
        FakeTransport transport;
        transport.devices = {u"phone", u"laptop"};
        transport.send_result = send_result;
        ui::BeamWorker worker(transport, u"/tmp/a.wav");
        EXPECT_EQ(worker.get_state(), ui::BeamWorker::SEARCHING);
        ASSERT_TRUE(worker.start_worker());
        ASSERT_TRUE(reaches(worker, ui::BeamWorker::SEARCH_DONE));
        EXPECT_EQ(worker.get_devices(), transport.devices);
        worker.set_devices_shown();
        EXPECT_EQ(worker.get_state(), ui::BeamWorker::DEVICES_SHOWN);
        worker.set_selected_device(1);
        worker.request_beam();
        ASSERT_TRUE(reaches(worker, ui::BeamWorker::FINISHED));
        EXPECT_EQ(transport.connected_index, 1);
        EXPECT_EQ(worker.get_result(), send_result);
        EXPECT_EQ(transport.searches, 1);
        worker.stop();
        worker.stop();  // joining twice is harmless
    }
}

TEST(BeamWorkerConcurrency, EveryRefreshSearchesAgain) {
    // The refresh comes right when the search ends, often before the worker waits:
    // it must never be lost (the worker would sit on "searching" for ever).
    FakeTransport transport;
    ui::BeamWorker worker(transport, u"x.wav");
    ASSERT_TRUE(worker.start_worker());
    for (int i = 1; i <= 200; ++i) {
        ASSERT_TRUE(reaches(worker, ui::BeamWorker::SEARCH_DONE)) << i;
        ASSERT_EQ(transport.searches, i);
        worker.restart_search();
    }
    ASSERT_TRUE(reaches(worker, ui::BeamWorker::SEARCH_DONE));
    EXPECT_TRUE(worker.get_devices().empty());
}

TEST(BeamWorkerConcurrency, StopReturnsFromEveryBlockedStep) {
    for (const char* step : {"discover", "connect", "send", "waiting"}) {
        SCOPED_TRACE(step);
        FakeTransport transport;
        transport.block_in = step;
        transport.devices = {u"phone"};
        auto start = std::chrono::steady_clock::now();
        {
            ui::BeamWorker worker(transport, u"x.wav");
            ASSERT_TRUE(worker.start_worker());
            if (std::string(step) != "discover") {
                ASSERT_TRUE(reaches(worker, ui::BeamWorker::SEARCH_DONE));
                if (std::string(step) != "waiting") worker.request_beam();
            }
            std::this_thread::sleep_for(50ms);
            worker.stop();
            EXPECT_FALSE(worker.is_running());
        }  // the destructor stops again
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

TEST(BeamWorkerConcurrency, StopWakesTheRealClientBlockedOnAPeer) {
    // The peer answers the CONNECT and then nothing: the worker blocks in the send.
    test::ObexPeer peer({.answered = 1});
    std::string peers = peer.entry("phone");
    setenv("TOLVANE_IRDA_PEERS", peers.c_str(), 1);
    std::filesystem::path file = test::make_temp_subdir("beam") / "e.wav";
    test::write_file(file, std::string(5000, 'x'));
    ui::ObexClient client;
    ui::BeamWorker worker(client, liba::from_utf8(file.string()));
    ASSERT_TRUE(worker.start_worker());
    ASSERT_TRUE(reaches(worker, ui::BeamWorker::SEARCH_DONE));
    ASSERT_EQ(worker.get_devices(), std::vector<std::u16string>{u"phone"});
    worker.set_devices_shown();
    worker.request_beam();
    ASSERT_TRUE(reaches(worker, ui::BeamWorker::SENDING));
    std::this_thread::sleep_for(100ms);
    worker.stop();
    EXPECT_FALSE(worker.is_running());
    EXPECT_FALSE(worker.get_result());
}

// The worker with the real client against peers that refuse, garble, ignore or
// trickle their answer to the CONNECT: the beam fails and the peer gets no PUT.
// A peer that accepts with a small maximum gets the file in packets within it.
TEST(BeamWorker, SendsOnlyOverAnAcceptedSessionWithinThePeersMaximum) {
    using Reply = ObexPeer::Reply;
    struct Case {
        const char* what;
        ObexPeer::Script script;
        bool stalls;  // needs the short idle time-out
        bool sent;
    };
    const Case cases[] = {
        {"refuses", {.replies = {Reply{Bytes{0xC3, 0x00, 0x03}}}}, false, false},
        {"answers a length below 3", {.replies = {Reply{Bytes{0xA0, 0x00, 0x02}}}}, false, false},
        {"answers too short", {.replies = {Reply{Bytes{0xA0, 0x00, 0x05, 0x10, 0x00}}}}, false, false},
        {"never answers", {.answered = 0}, true, false},
        {"trickles its answer", {.replies = {test::drip(0xA0, 100, 200)}}, true, false},
        {"accepts with a 300-byte maximum", {.max_packet = 300}, false, true},
    };
    const std::filesystem::path file = test::make_temp_subdir("beam") / "f.wav";
    test::write_file(file, std::string(5000, 'f'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<test::ShortIdleTimeout> idle;
        if (c.stalls) idle.emplace(300);
        ObexPeer peer(c.script);
        std::string peers = peer.entry("phone");
        setenv("TOLVANE_IRDA_PEERS", peers.c_str(), 1);
        ui::ObexClient client;
        ui::BeamWorker worker(client, liba::from_utf8(file.string()));
        ASSERT_TRUE(worker.start_worker());
        ASSERT_TRUE(reaches(worker, ui::BeamWorker::SEARCH_DONE));
        worker.set_devices_shown();
        worker.request_beam();
        // Bounded: a trickling peer would otherwise hold the worker for 20 s.
        ASSERT_TRUE(reaches(worker, ui::BeamWorker::FINISHED));
        EXPECT_EQ(worker.get_result(), c.sent);
        EXPECT_EQ(client.is_ok(), c.sent);
        const std::vector<Bytes> requests = peer.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0][0], 0x80);
        if (!c.sent) {
            EXPECT_EQ(requests.size(), 1u);  // the CONNECT, nothing of the file
            continue;
        }
        size_t body = 0;
        for (size_t i = 1; i < requests.size(); ++i) {
            EXPECT_LE(requests[i].size(), c.script.max_packet);
            body += requests[i].size() - 26;  // opcode, Name "f.wav", Length, Body header
        }
        EXPECT_EQ(body, 5000u);
    }
}

}  // namespace
