// The infrared stand-in: a cancel wakes a connect that the peer leaves hanging.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <string>
#include <thread>

#include "platform/irda.h"

namespace {

using namespace std::chrono_literals;

TEST(IrdaStream, CancelWakesABlockedConnectAndFailsLaterCalls) {
    // A listener that never accepts, with its queue already full: the kernel drops
    // further handshakes, so the next connect blocks.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    std::string peers = "peer=127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    setenv("TOLVANE_IRDA_PEERS", peers.c_str(), 1);

    platform::IrdaDeviceInfo devices[9];
    ASSERT_EQ(platform::irda_enum_devices(devices), 1);
    int port = 0;
    ASSERT_TRUE(platform::irda_query_ias(devices[0].id, "OBEX", "IrDA:TinyTP:LsapSel", &port));
    EXPECT_EQ(port, ntohs(address.sin_port));
    platform::IrdaAddress target;
    target.device_id = devices[0].id;
    snprintf(target.service_name, sizeof target.service_name, "LSAP-SEL%d", port);

    platform::IrdaStream stream;
    ASSERT_TRUE(stream.is_valid());
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        stream.cancel();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(stream.connect(target));
    EXPECT_EQ(errno, ECANCELED);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    char byte = 0;
    EXPECT_EQ(stream.receive(&byte, 1), -1);
    EXPECT_FALSE(stream.pause(10000));
    EXPECT_FALSE(stream.connect(target));
    EXPECT_EQ(errno, ECANCELED);

    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

TEST(IrdaStream, PeerListIsCheckedAndBounded) {
    platform::IrdaDeviceInfo devices[2];
    struct Case {
        const char* peers;
        int count;
    };
    for (Case c : {Case{"", 0}, Case{"a=h;b=h:1;c=h:65535", 2}, Case{"a=h:0", -1}, Case{"a=h:65536", -1},
                   Case{"=h", -1}, Case{"a=", -1}, Case{"a=h:x", -1}, Case{"a", -1}}) {
        SCOPED_TRACE(c.peers);
        setenv("TOLVANE_IRDA_PEERS", c.peers, 1);
        EXPECT_EQ(platform::irda_enum_devices(devices), c.count);
    }
    int port = 0;
    setenv("TOLVANE_IRDA_PEERS", "a=h", 1);
    EXPECT_FALSE(platform::irda_query_ias(2, "OBEX", "IrDA:TinyTP:LsapSel", &port));
    EXPECT_EQ(errno, ENODEV);
    EXPECT_FALSE(platform::irda_query_ias(1, "OBEX", "other", &port));
    EXPECT_TRUE(platform::irda_query_ias(1, "OBEX", "IrDA:TinyTP:LsapSel", &port));
    EXPECT_EQ(port, 650);
}

}  // namespace
