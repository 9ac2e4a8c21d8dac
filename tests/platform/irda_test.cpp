// The infrared stand-in: a cancel wakes a connect that the peer leaves hanging, and
// a peer that stops answering ends each wait after the idle time-out.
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

// A loopback listener, the only configured peer. `jammed`: it never accepts and its
// queue is full, so the kernel drops further handshakes and a connect hangs.
class Listener {
  public:
    explicit Listener(bool jammed) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_), 0);
        EXPECT_EQ(::listen(fd_, jammed ? 0 : 4), 0);
        socklen_t len = sizeof address_;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &len);
        for (int i = 0; jammed && i < 4; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
            fillers_.push_back(fd);
        }
        std::string peers = "peer=127.0.0.1:" + std::to_string(port());
        setenv("TOLVANE_IRDA_PEERS", peers.c_str(), 1);
    }
    ~Listener() {
        for (int fd : fillers_) ::close(fd);
        ::close(fd_);
    }
    int port() const { return ntohs(address_.sin_port); }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    sockaddr_in address_{};
    std::vector<int> fillers_;
};

// The address of the listed peer, as a search finds it.
platform::IrdaAddress peer_address(int expected_port) {
    platform::IrdaDeviceInfo devices[9];
    EXPECT_EQ(platform::irda_enum_devices(devices), 1);
    int port = 0;
    EXPECT_TRUE(platform::irda_query_ias(devices[0].id, "OBEX", "IrDA:TinyTP:LsapSel", &port));
    EXPECT_EQ(port, expected_port);
    platform::IrdaAddress target;
    target.device_id = devices[0].id;
    snprintf(target.service_name, sizeof target.service_name, "LSAP-SEL%d", port);
    return target;
}

// Sets a short idle time-out for one test.
struct ShortIdleTimeout {
    explicit ShortIdleTimeout(int ms) { platform::set_irda_idle_timeout(ms); }
    ~ShortIdleTimeout() { platform::set_irda_idle_timeout(platform::IRDA_IDLE_TIMEOUT_MS); }
};

TEST(IrdaStream, CancelWakesABlockedConnectAndFailsLaterCalls) {
    Listener listener(true);
    platform::IrdaAddress target = peer_address(listener.port());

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
}

TEST(IrdaStream, APeerThatStopsEndsEachWaitAfterTheIdleTimeOut) {
    ShortIdleTimeout idle(300);
    const auto bound = 10s;  // far below the 30 s of a real stall, far above 300 ms
    {
        SCOPED_TRACE("connect to a peer that never completes the handshake");
        Listener listener(true);
        platform::IrdaStream stream;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(stream.connect(peer_address(listener.port())));
        EXPECT_EQ(errno, ETIMEDOUT);
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
    }
    // Accepted by the kernel, then neither read nor answered.
    Listener listener(false);
    platform::IrdaStream stream;
    ASSERT_TRUE(stream.connect(peer_address(listener.port())));
    char byte = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stream.receive(&byte, 1), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    // More than the socket buffers hold: the send waits for room that never comes.
    std::vector<char> lots(64 << 20);
    EXPECT_EQ(stream.send(lots.data(), int(lots.size())), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
    // A time-out is no cancel: the stream still pauses for the whole time.
    EXPECT_TRUE(stream.pause(1));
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
