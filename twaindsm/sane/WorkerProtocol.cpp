/*
 * Packs and unpacks the messages the two processes exchange and moves them over the socket. A
 * sender fills a Writer and hands its bytes to send, which puts the header in front; receive takes
 * one datagram, lets parse check the header, and the payload is then read back through a Reader.
 * The payload carries no field kinds, so both sides must read and write the same sequence for each
 * Type. Counts and lengths are checked against the bytes left before they are used.
 */
#include "twaindsm/sane/WorkerProtocol.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace leafrun::saneworker {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Combines single bytes, so neither the host's byte order nor the alignment of p matters; the
// caller guarantees four readable bytes. The bytes 2C 01 00 00 give 300.
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

} // namespace

void Writer::word(std::int32_t value) {
    put32(m_bytes, static_cast<std::uint32_t>(value));
}

void Writer::text(const std::string& value) {
    put32(m_bytes, static_cast<std::uint32_t>(value.size()));
    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
}

void Writer::words(const std::vector<std::int32_t>& values) {
    put32(m_bytes, static_cast<std::uint32_t>(values.size()));
    for (std::int32_t v : values) {
        word(v);
    }
}

void Writer::texts(const std::vector<std::string>& values) {
    put32(m_bytes, static_cast<std::uint32_t>(values.size()));
    for (const std::string& v : values) {
        text(v);
    }
}

bool Reader::take(std::size_t count) {
    // m_at never passes m_size, so this subtraction cannot wrap, whereas m_at + count could with a
    // huge count from the payload.
    if (!m_ok || count > m_size - m_at) {
        m_ok = false;
        return false;
    }
    m_at += count;
    return true;
}

std::int32_t Reader::word() {
    if (!take(4)) {
        return 0;
    }
    return static_cast<std::int32_t>(get32(m_data + m_at - 4));
}

std::string Reader::text() {
    // A failed word() gives 0, but m_ok is false by then, so take(0) fails as well and the result
    // is empty.
    const auto length = static_cast<std::uint32_t>(word());
    if (!take(length)) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(m_data + m_at - length), length);
}

std::vector<std::int32_t> Reader::words() {
    const auto count = static_cast<std::uint32_t>(word());
    // Each word needs 4 bytes: a count beyond the payload is refused before
    // anything is allocated.
    if (!m_ok || count > (m_size - m_at) / 4) {
        m_ok = false;
        return {};
    }
    std::vector<std::int32_t> values(count);
    for (std::int32_t& v : values) {
        v = word();
    }
    return values;
}

std::vector<std::string> Reader::texts() {
    const auto count = static_cast<std::uint32_t>(word());
    // A string takes at least its 4-byte length, so 40 bytes left allow at most 10 strings, which
    // bounds the reserve below. A string that fails later leaves a partial list, so callers check
    // ok() or done().
    if (!m_ok || count > (m_size - m_at) / 4) {
        m_ok = false;
        return {};
    }
    std::vector<std::string> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count && m_ok; ++i) {
        values.push_back(text());
    }
    return values;
}

bool send(int socket, Type type, const std::vector<std::uint8_t>& payload, int fd) {
    if (payload.size() > kMaxMessage - kHeaderSize) {
        return false;
    }
    std::vector<std::uint8_t> buffer;
    buffer.reserve(kHeaderSize + payload.size());
    put32(buffer, kMagic);
    buffer.push_back(static_cast<std::uint8_t>(kVersion));
    buffer.push_back(static_cast<std::uint8_t>(kVersion >> 8));
    buffer.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(type)));
    buffer.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(type) >> 8));
    put32(buffer, static_cast<std::uint32_t>(payload.size()));
    buffer.insert(buffer.end(), payload.begin(), payload.end());

    iovec io{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    for (;;) {
        // MSG_NOSIGNAL makes a vanished peer an ordinary error here instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<std::size_t>(sent) == buffer.size();
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

std::optional<Message> parse(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize || get32(data) != kMagic) {
        return std::nullopt;
    }
    const std::uint16_t version = static_cast<std::uint16_t>(data[4] | data[5] << 8);
    const std::uint16_t type = static_cast<std::uint16_t>(data[6] | data[7] << 8);
    // The size is known to be at least 12 here, so the subtraction cannot wrap. A 20-byte datagram
    // must state a payload of 8.
    if (version != kVersion || get32(data + 8) != size - kHeaderSize) {
        return std::nullopt;
    }
    Message message;
    message.type = static_cast<Type>(type);
    message.payload.assign(data + kHeaderSize, data + size);
    return message;
}

ReceiveResult receive(int socket, Message& message) {
    static thread_local std::vector<std::uint8_t> buffer(kMaxMessage);
    iovec io{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    // There is room for four descriptors although one is the limit, so surplus ones can be
    // collected and closed below.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return errno == ECONNRESET ? ReceiveResult::Closed : ReceiveResult::Failed;
    }
    // send puts a 12-byte header on each message, so zero bytes can only mean the end of the
    // connection.
    if (got == 0) {
        return ReceiveResult::Closed;
    }
    std::vector<int> fds;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < n; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                fds.push_back(fd);
            }
        }
    }
    const bool truncated = (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    std::optional<Message> parsed =
        truncated ? std::nullopt : parse(buffer.data(), static_cast<std::size_t>(got));
    // Received descriptors are already open in this process, so a refused message has to close
    // them or they would leak.
    if (!parsed || fds.size() > 1) {
        for (int fd : fds) {
            ::close(fd);
        }
        return ReceiveResult::Malformed;
    }
    // The caller's message changes only on Ok. Its old fd is overwritten without being closed, so
    // a reused Message must have given up its descriptor first.
    message = std::move(*parsed);
    message.fd = fds.empty() ? -1 : fds.front();
    return ReceiveResult::Ok;
}

} // namespace leafrun::saneworker
