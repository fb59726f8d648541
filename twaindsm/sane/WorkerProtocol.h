// The messages between the SANE bridge and its worker process
// (leafrun-sane-worker), which alone loads libsane and the backends.
//
// Transport: an AF_UNIX SOCK_SEQPACKET socket pair, one datagram per message,
// so message boundaries are kept by the kernel. Every message is a 12-byte
// header (magic "LRSW", protocol version, type, payload length, all
// little-endian) and a payload of 32-bit words and length-prefixed strings.
// A finished page travels as a sealed memfd passed with SCM_RIGHTS: the
// bridge maps it instead of receiving the pixels through the socket.
//
// Either side drops a message whose header, length or payload does not
// parse; the worker answers it with Malformed, the bridge ends the worker.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_SANE_WORKERPROTOCOL_H
#define LEAFRUN_PLATFORM_TWAINDSM_SANE_WORKERPROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace leafrun::saneworker {

inline constexpr std::uint32_t kMagic = 0x5753524cu; // "LRSW"
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kMaxMessage = 1u << 20;
// The socket the worker finds its end on.
inline constexpr int kWorkerFd = 3;
inline constexpr const char* kWorkerName = "leafrun-sane-worker";

enum class Type : std::uint16_t {
    // worker -> bridge
    Hello = 1,     // version
    Reply = 2,     // status, then what the request returns
    Progress = 3,  // bytes read so far
    Page = 4,      // status, width, height, bits per pixel, byte count; memfd attached
    Malformed = 5, // the last message was refused
    // bridge -> worker
    List = 10,
    Open = 11,    // device name
    Options = 12, // -> option records
    Control = 13, // index, action, kind (0 none, 1 words, 2 text), value -> info
    Start = 14,   // -> SANE_Parameters
    Read = 15,    // -> Progress..., Page
    Cancel = 16,  // during Read: sane_cancel, the page ends; never answered
    Close = 17,
    Quit = 18,
    Stop = 19, // sane_cancel between pages
};

// Builds a payload.
class Writer {
public:
    void word(std::int32_t value);
    void text(const std::string& value);
    void words(const std::vector<std::int32_t>& values);
    void texts(const std::vector<std::string>& values);
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads a payload; every read fails (and stays failed) past its end.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::int32_t word();
    std::string text();
    std::vector<std::int32_t> words();
    std::vector<std::string> texts();
    bool ok() const { return m_ok; }
    // All of the payload was read, and nothing failed.
    bool done() const { return m_ok && m_at == m_size; }

private:
    bool take(std::size_t count);
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    bool m_ok = true;
};

struct Message {
    Type type = Type::Malformed;
    std::vector<std::uint8_t> payload;
    int fd = -1; // a received descriptor, owned by the receiver
    Reader reader() const { return Reader(payload.data(), payload.size()); }
};

// Sends one message (and fd, when not -1). False when the socket failed.
bool send(int socket, Type type, const std::vector<std::uint8_t>& payload, int fd = -1);

enum class ReceiveResult { Ok, Closed, Malformed, Failed };

// Receives one message. A datagram with a bad header is Malformed (any
// descriptor it carried is closed); the peer gone is Closed.
ReceiveResult receive(int socket, Message& message);

// Parses a header; exposed for tests.
std::optional<Message> parse(const std::uint8_t* data, std::size_t size);

} // namespace leafrun::saneworker

#endif // LEAFRUN_PLATFORM_TWAINDSM_SANE_WORKERPROTOCOL_H
