// The virtual HID device: a SOCK_SEQPACKET socket speaking the D / O / I messages, and the same
// messages over TCP on the loopback interface, each with its length before it.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "simulator_impl.h"

namespace lumarcsim {

namespace {

// When accept fails for want of descriptors, the listening socket stays readable: wait this long
// before trying again rather than spinning.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

// The length before each message on a TCP connection; a longer message is no request of ours.
constexpr std::size_t kTcpLengthBytes = 2;
constexpr std::size_t kMaxTcpMessage = 8192;

// A socket left behind by a simulator that died: it exists, is a socket, and connecting to it is
// refused. Only such a file may be removed before binding.
bool IsStaleSocket(const sockaddr_un& addr) {
    struct stat st {};
    if (::lstat(addr.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
                   errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

}  // namespace

bool Simulator::Impl::OpenHid(std::string path, std::string* what) {
    if (path.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string dir =
            std::string(runtime && *runtime ? runtime : "/tmp") + "/lumarc-sim-XXXXXX";
        if (::mkdtemp(dir.data()) == nullptr) {
            *what = "cannot create a directory for the socket";
            return false;
        }
        socketDir = dir;
        path = dir + "/hid.sock";
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        errno = 0;
        *what = "socket path too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) {
        *what = "socket";
        return false;
    }
    if (IsStaleSocket(addr))
        ::unlink(path.c_str());
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *what = "bind " + path;
        return false;
    }
    {
        std::lock_guard lock(mu);
        socketPath = path;
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(listenFd, 16) != 0) {
        *what = "listen";
        return false;
    }
    return true;
}

bool Simulator::Impl::OpenHidTcp(int port, std::string* what) {
    tcpListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (tcpListenFd < 0) {
        *what = "socket";
        return false;
    }
    const int on = 1;
    ::setsockopt(tcpListenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The loopback interface only: the device is this machine's, like the Unix socket.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(tcpListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *what = "bind 127.0.0.1:" + std::to_string(port);
        return false;
    }
    socklen_t size = sizeof addr;
    if (::listen(tcpListenFd, 16) != 0 ||
        ::getsockname(tcpListenFd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        *what = "listen";
        return false;
    }
    std::lock_guard lock(mu);
    tcpPort = ntohs(addr.sin_port);
    return true;
}

void Simulator::Impl::AcceptHid(int listener, bool stream) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        if (stream) {
            const int on = 1;  // every message is waited for: no coalescing delay
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        conns.push_back(Conn{fd, false, 0, stream, {}});
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The pending connection stays queued and the socket readable: back off, keep serving.
        acceptPausedUntil = Clock::now() + kAcceptBackoff;
    }
}

namespace {

// `head` then `n` bytes of `tail`, in one allocation.
Bytes Concat(std::initializer_list<std::uint8_t> head, const std::uint8_t* tail, std::size_t n) {
    Bytes out;
    out.reserve(head.size() + n);
    out.insert(out.end(), head);
    out.insert(out.end(), tail, tail + n);
    return out;
}

}  // namespace

void Simulator::Impl::SendHid(Conn& c, const Bytes& message) {
    if (!c.stream) {
        ::send(c.fd, message.data(), message.size(), MSG_NOSIGNAL);
        return;
    }
    const Bytes framed = Concat({static_cast<std::uint8_t>(message.size() >> 8),
                                 static_cast<std::uint8_t>(message.size() & 0xFF)},
                                message.data(), message.size());
    // Answers are small beside the socket's buffer. A client that stops reading loses the
    // connection: half a frame would leave every later one out of step. (Shut down, not closed:
    // the poll loop sees the end and closes it.)
    const ssize_t sent = ::send(c.fd, framed.data(), framed.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent != static_cast<ssize_t>(framed.size()))
        ::shutdown(c.fd, SHUT_RDWR);
}

bool Simulator::Impl::ServeConn(Conn& c) {
    std::uint8_t msg[8192];
    ssize_t n = ::recv(c.fd, msg, sizeof msg, 0);
    if (n == 0)
        return false;
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (!c.stream)
        return HandleHidMessage(c, msg, static_cast<std::size_t>(n));
    c.inbox.insert(c.inbox.end(), msg, msg + n);
    std::vector<Bytes> messages;
    std::size_t taken = 0;
    while (c.inbox.size() - taken >= kTcpLengthBytes) {
        const std::size_t length =
            static_cast<std::size_t>(c.inbox[taken] << 8 | c.inbox[taken + 1]);
        if (length == 0 || length > kMaxTcpMessage)
            return false;  // not our protocol
        if (c.inbox.size() - taken < kTcpLengthBytes + length)
            break;
        const auto start = c.inbox.begin() + static_cast<long>(taken + kTcpLengthBytes);
        messages.emplace_back(start, start + static_cast<long>(length));
        taken += kTcpLengthBytes + length;
    }
    c.inbox.erase(c.inbox.begin(), c.inbox.begin() + static_cast<long>(taken));
    // Handling a request may close and drop other connections: find this one anew each time.
    const int fd = c.fd;
    for (const Bytes& m : messages) {
        auto it =
            std::find_if(conns.begin(), conns.end(), [fd](const Conn& k) { return k.fd == fd; });
        if (it == conns.end())
            return true;
        // Closed here, not by the caller: its place in the list may be stale by now.
        if (!HandleHidMessage(*it, m.data(), m.size())) {
            CloseFd(it->fd);
            return true;
        }
    }
    return true;
}

bool Simulator::Impl::HandleHidMessage(Conn& c, const std::uint8_t* msg, std::size_t n) {
    auto send = [&](const Bytes& m) { SendHid(c, m); };
    // A client asks one thing at a time: a new message means it gave up on an input report it
    // was waiting for, and a reply delivered to that stale request would be lost to the next.
    c.waiting = false;
    switch (msg[0]) {
        case 'D': {
            send(Concat({'D', kHidVendorId >> 8, kHidVendorId & 0xFF, kHidProductId >> 8,
                         kHidProductId & 0xFF},
                        reinterpret_cast<const std::uint8_t*>(product.data()), product.size()));
            break;
        }
        case 'O':
            if (n < 2) {
                send({'O', 1});
                break;
            }
            send({'O', 0});
            FeedReport(std::span<const std::uint8_t>(msg + 1, n - 1));
            break;
        case 'I':
            if (n < 4 || msg[1] != 0) {
                send({'I', 1});
                break;
            }
            c.waiting = true;
            c.maxLen = static_cast<std::size_t>(msg[2] << 8 | msg[3]);
            break;
        default:
            return false;  // not our protocol
    }
    return true;
}

void Simulator::Impl::FeedReport(std::span<const std::uint8_t> r) {
    auto request = hidIn.Feed(r);
    if (!request)
        return;
    const Bytes& frame = request->bytes;
    const bool hidP2 = request->protocol2;
    // A new request makes replies nobody fetched stale.
    hidReplies.clear();
    Outgoing out = Handle(Transport::Hid, hidP2 ? Protocol::IdReader : Protocol::Qm318, frame);
    ReplyDone();  // the report is ready; it is handed over whole when asked for
    if (out.mode == Outgoing::Mode::Silent)
        return;
    out.readyAt =
        Clock::now() + (out.mode == Outgoing::Mode::Slow ? out.gap : std::chrono::milliseconds(0));
    hidReplies.push_back(std::move(out));
    DeliverHid();
}

std::optional<Outgoing> Simulator::Impl::TakeHidReply(std::optional<Clock::time_point>& next) {
    if (hidReplies.empty())
        return std::nullopt;
    if (hidReplies.front().readyAt > Clock::now()) {
        next = hidReplies.front().readyAt;  // a slow report: delivered later, nothing waits
        return std::nullopt;
    }
    Outgoing out = std::move(hidReplies.front());
    hidReplies.pop_front();
    return out;
}

std::optional<Clock::time_point> Simulator::Impl::DeliverHid() {
    std::optional<Clock::time_point> next;
    for (std::size_t i = 0; i < conns.size() && !next; ++i) {
        Conn& c = conns[i];
        if (!c.waiting)
            continue;
        std::optional<Outgoing> out = TakeHidReply(next);
        if (!out)
            break;
        c.waiting = false;
        if (out->mode == Outgoing::Mode::HangUp) {
            CloseFd(c.fd);
            continue;
        }
        SendHid(c, Concat({'I', 0}, out->bytes.data(), std::min(out->bytes.size(), c.maxLen)));
    }
    conns.erase(std::remove_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd < 0; }),
                conns.end());
    if (!next)
        DeliverHidrawFile(next);
    return next;
}

}  // namespace lumarcsim
