// Infrared device discovery, service lookup and a stream connection.
//
// There is no infrared here: "beaming" sends by OBEX over TCP to the peers the user
// configured in TOLVANE_IRDA_PEERS ("name=host[:port]" entries separated by ";",
// port 650 by default; no peers when unset). Each peer stands for one device in
// range: its id is its 1-based place in the list, its name is bounded as the
// handheld's device record was, and its OBEX service answers with the peer's port
// as the selector. Failures return -1 or false and leave the cause in errno.
//
// A peer is another machine that may stop answering at any moment, so a stream
// never waits for it without limit: a connect (host name lookup included), a send
// and a receive each end with ETIMEDOUT when not done within the idle time-out
// (30 s) as a whole, so a peer that trickles a byte now and then cannot hold one
// for longer. Calls that make up one exchange may share one deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace platform {

// Address family of an infrared socket address (AF_IRDA on the handheld).
constexpr uint16_t IRDA_ADDRESS_FAMILY = 22;
// The default port of a peer, the one OBEX over TCP listens on.
constexpr int IRDA_DEFAULT_PORT = 650;
// Bytes of a device name in an enumeration record, the closing zero included.
constexpr int IRDA_DEVICE_NAME_SIZE = 22;
// Characters of a service name in an address, the closing zero included.
constexpr int IRDA_SERVICE_NAME_SIZE = 25;

// The longest a stream call (or a shared deadline) waits for its peer.
constexpr int IRDA_IDLE_TIMEOUT_MS = 30000;
int irda_idle_timeout();
// For tests: a shorter time-out (milliseconds, > 0) for streams of this process.
void set_irda_idle_timeout(int milliseconds);

using IrdaDeadline = std::chrono::steady_clock::time_point;
// The idle time-out from now: the deadline of a call or an exchange that starts now.
IrdaDeadline irda_deadline();

// One device of an enumeration: its id and its 8-bit name, always zero-terminated.
struct IrdaDeviceInfo {
    uint32_t id = 0;
    char name[IRDA_DEVICE_NAME_SIZE] = {};
};

// The address a stream connects to: the device and its service, "LSAP-SEL" and a
// decimal selector (zero-terminated).
struct IrdaAddress {
    uint16_t family = IRDA_ADDRESS_FAMILY;
    uint32_t device_id = 0;
    char service_name[IRDA_SERVICE_NAME_SIZE] = {};
};

// Fills `out` with the devices in range, in order, as many as fit; the number
// written, or -1 (errno EINVAL) when TOLVANE_IRDA_PEERS holds an entry that is not
// "name=host[:port]" with a port of 1..65535.
int irda_enum_devices(std::span<IrdaDeviceInfo> out);

// The integer attribute `attribute` of the class `class_name` in the device's
// service directory. Only "OBEX" / "IrDA:TinyTP:LsapSel" exists: the peer's port.
// False with errno ENODEV for an unknown device, ENOENT for another entry.
bool irda_query_ias(uint32_t device_id, const char* class_name, const char* attribute, int* value);

// One stream to a device, with a cancel that wakes every call blocked on it at once
// (the worker blocks in connect, send and receive; the user-interface thread
// cancels). After a cancel every call fails at once with errno ECANCELED.
// connect, send, receive and pause on one thread at a time; cancel from any thread.
class IrdaStream {
  public:
    IrdaStream();
    ~IrdaStream();
    IrdaStream(const IrdaStream&) = delete;
    IrdaStream& operator=(const IrdaStream&) = delete;

    // False (errno kept) when the stream's wake-up could not be made: every call fails.
    bool is_valid() const { return wake_fd_ >= 0; }

    // Connects to the address's device and service with a fresh socket (a failed
    // socket is not reused); a previous connection is closed first. Blocks until
    // connected, refused, cancelled or the deadline (errno ETIMEDOUT). The host name
    // is looked up on a thread of its own, so a cancel never waits for the resolver.
    bool connect(const IrdaAddress& address, IrdaDeadline deadline);
    bool connect(const IrdaAddress& address) { return connect(address, irda_deadline()); }
    // Sends all n bytes; n or -1 (errno ETIMEDOUT when the peer had not taken them
    // all by the deadline).
    int send(const void* data, int n, IrdaDeadline deadline);
    int send(const void* data, int n) { return send(data, n, irda_deadline()); }
    // Receives exactly n bytes; n, or -1 (errno ECONNRESET when the peer closed
    // first, ETIMEDOUT when they had not all come by the deadline).
    int receive(void* data, int n, IrdaDeadline deadline);
    int receive(void* data, int n) { return receive(data, n, irda_deadline()); }
    // Waits `milliseconds` unless cancelled first; false when cancelled.
    bool pause(int milliseconds);
    // Wakes every blocked call and fails every later one. Any thread; idempotent.
    void cancel();

  private:
    // Waits until `fd` is ready for `events` (fd -1: only for the time), the stream
    // is cancelled or the deadline passed; false with errno ECANCELED, ETIMEDOUT or
    // that of a failed wait.
    bool wait(int fd, short events, IrdaDeadline deadline);
    bool is_cancelled();
    // The peer's addresses, looked up without blocking a cancel; null with errno set.
    struct addrinfo* look_up(const char* host, const char* service, IrdaDeadline deadline);

    int socket_fd_ = -1;
    int wake_fd_ = -1;  // an eventfd made readable by cancel()
};

}  // namespace platform
