/*
 * Serves text commands to clients of a Unix stream socket, without a thread of its own: a poll
 * loop asks AddPollFds for descriptors and NextDeadline for its longest wait, then hands the poll
 * results to Serve. Received bytes collect per client until RunCommandLines can cut whole lines
 * from them; the answers queue in the same client and leave as the socket takes them. Listen has
 * to succeed before clients can connect. A dropped client is only marked with descriptor -1 and
 * stays in the list until Serve erases it.
 */
#include "control_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "message_text.h"

namespace lumarcsim {

namespace {

// Out of descriptors, the listening socket stays readable: wait this long before trying again
// rather than spinning.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
constexpr std::size_t kReadChunk = 4096;

}  // namespace

// Runs the complete lines in pending and leaves an unfinished one for the next call: "a\nb\nc"
// runs a and b and keeps c. A refusal by answer also returns true, so the caller must remember it
// itself, as Receive does with its overflow flag. Lines after "quit" are not run.
bool RunCommandLines(std::string& pending, const CommandRunner& run, bool* quit,
                     const std::function<bool(const std::string&)>& answer) {
    std::size_t nl;
    while (!*quit && (nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Commands piped in from a file may start with the editor's byte order mark.
        line = std::string(cards::WithoutBom(line));
        std::string reply = run(line, quit);
        if (!reply.empty() && !answer(reply))
            return true;
    }
    // Limits what is left over, so a client that never sends a newline cannot grow the buffer
    // without end.
    return pending.size() <= kMaxCommandLine;
}

ControlServer::ControlServer(std::chrono::milliseconds idleLimit) : idleLimit_(idleLimit) {}

ControlServer::~ControlServer() {
    for (auto& c : clients_)
        Drop(c);
    // listenFd_ is set only once Listen has succeeded, so a server that failed to start does not
    // remove a socket belonging to another process.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

bool ControlServer::Listen(const std::string& path, std::string* error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equal length is refused too, because the terminating null copied below needs the last byte
    // of sun_path.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        *error = "control socket path empty or too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    struct stat st {};
    // Only a socket that refuses connections is removed as stale. A live one, or a file of another
    // type, stays in place and makes bind fail; lstat keeps a symbolic link from passing as the
    // socket it points to.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
            errno == ECONNREFUSED)
            ::unlink(path.c_str());
        if (probe >= 0)
            ::close(probe);
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The mode is narrowed before listen, since no client can connect until then. The error text
    // is built before close, which could overwrite errno.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
        *error = "control socket " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    listenFd_ = fd;
    path_ = path;
    return true;
}

void ControlServer::AddPollFds(std::vector<pollfd>* fds, Clock::time_point now) const {
    if (listenFd_ >= 0 && now >= acceptPausedUntil_)
        fds->push_back({listenFd_, POLLIN, 0});
    for (const auto& c : clients_) {
        // After end of input the socket stays readable, so asking for POLLIN again would make the
        // loop spin. With no events requested, poll still reports POLLHUP and POLLERR.
        const short events = (c.inputClosed ? 0 : POLLIN) | (c.out.empty() ? 0 : POLLOUT);
        fds->push_back({c.fd, events, 0});
    }
}

void ControlServer::Serve(std::span<const pollfd> fds, Clock::time_point now,
                          const CommandRunner& run, bool* quit) {
    bool acceptable = false;
    for (const pollfd& p : fds) {
        if (*quit)
            break;
        if (p.fd == listenFd_) {
            acceptable = (p.revents & POLLIN) != 0;
            continue;
        }
        // Matches by descriptor, not position, so entries belonging to others are skipped. Dropped
        // clients hold -1 and no longer match.
        auto it = std::find_if(clients_.begin(), clients_.end(),
                               [&](const Client& c) { return c.fd == p.fd; });
        if (it == clients_.end() || !p.revents)
            continue;
        bool keep = true;
        if (p.revents & POLLOUT)
            keep = Send(*it, now);
        // Hang-up and error also lead to a read, so commands sent just before the peer closed are
        // still run.
        if (keep && !it->inputClosed && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            keep = Receive(*it, now, run, quit);
        // POLLHUP: both directions are closed; a peer that only stopped sending gives POLLIN.
        if (keep && ((p.revents & POLLERR) || (it->inputClosed && (p.revents & POLLHUP))))
            keep = false;
        // A client that has stopped sending is kept until its queued answers are out.
        if (!keep || (it->inputClosed && it->out.empty()))
            Drop(*it);
    }
    for (auto& c : clients_) {
        if (c.fd >= 0 && now - c.lastActive >= idleLimit_)
            Drop(c);
    }
    std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
    // Accepting comes last: a new client may get the descriptor number of one just dropped, and
    // would otherwise be matched with that one's poll result.
    if (acceptable && !*quit)
        Accept(now);
}

std::optional<ControlServer::Clock::time_point> ControlServer::NextDeadline(
    Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    for (const auto& c : clients_) {
        if (!next || c.lastActive + idleLimit_ < *next)
            next = c.lastActive + idleLimit_;
    }
    // While accepting is paused the listening socket is not polled, so only this deadline wakes
    // the loop to resume.
    if (listenFd_ >= 0 && acceptPausedUntil_ > now && (!next || acceptPausedUntil_ < *next))
        next = acceptPausedUntil_;
    return next;
}

void ControlServer::FlushWithoutWaiting() {
    for (auto& c : clients_) {
        // One attempt for each client; the result is ignored, and whatever the socket does not
        // take stays queued.
        if (c.fd >= 0 && !c.out.empty())
            Send(c, Clock::now());
    }
}

void ControlServer::Accept(Clock::time_point now) {
    // Empties the backlog; when no connection is left, accept4 fails with EAGAIN and the loop ends
    // through the return.
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            clients_.push_back({fd, {}, {}, now});
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            acceptPausedUntil_ = now + kAcceptBackoff;
        return;
    }
}

bool ControlServer::Receive(Client& c, Clock::time_point now, const CommandRunner& run,
                            bool* quit) {
    char buf[kReadChunk];
    // One chunk a round, so a busy client cannot hold up the others; poll reports the remainder
    // next time.
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0) {
        c.inputClosed = true;
        return true;
    }
    c.lastActive = now;
    c.in.append(buf, static_cast<std::size_t>(n));
    bool overflow = false;
    const bool fits = RunCommandLines(c.in, run, quit, [&](const std::string& answer) {
        // An answer to an empty queue is accepted at any length. A later one that would exceed the
        // limit, newline included, gets the client dropped for not reading.
        if (!c.out.empty() && c.out.size() + answer.size() + 1 > kMaxPendingAnswers) {
            overflow = true;
            return false;
        }
        c.out += answer;
        c.out += '\n';
        return true;
    });
    if (overflow || !fits)
        return false;
    return c.out.empty() || Send(c, now);
}

bool ControlServer::Send(Client& c, Clock::time_point now) {
    while (!c.out.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(0, static_cast<std::size_t>(n));
            c.lastActive = now;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A full socket buffer keeps the client, and POLLOUT resumes with the rest; other
            // failures return false, which makes Serve drop it.
            return n < 0 && errno == EAGAIN;
        }
    }
    return true;
}

void ControlServer::Drop(Client& c) {
    if (c.fd >= 0)
        ::close(c.fd);
    c.fd = -1;
}

}  // namespace lumarcsim
