// The control socket of lumarc-sim: a Unix stream socket taking control command lines from any
// number of clients, one answer line per command. No client can hold up another: answers wait
// in a bounded buffer per client, a client that lets it overflow is dropped, and a client that
// stays silent for the idle limit is closed.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumarcsim {

// A command line longer than this is no command: its sender is dropped.
inline constexpr std::size_t kMaxCommandLine = 4096;
// Answers waiting for a client that does not read; beyond this the client is dropped (an answer
// to a client with nothing waiting always fits).
inline constexpr std::size_t kMaxPendingAnswers = 64 * 1024;
inline constexpr std::chrono::seconds kDefaultControlIdle{300};

// Runs one command line; returns its answer (empty for a blank line) and sets *quit on "quit".
using CommandRunner = std::function<std::string(const std::string& line, bool* quit)>;

// Runs every whole line of `pending` (a trailing CR is dropped) while `answer` accepts the
// answers and nobody quit; false when what is left grew past any command line.
bool RunCommandLines(std::string& pending, const CommandRunner& run, bool* quit,
                     const std::function<bool(const std::string&)>& answer);

class ControlServer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ControlServer(std::chrono::milliseconds idleLimit = kDefaultControlIdle);
    ~ControlServer();  // closes every client and the socket, and removes the socket file
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Binds `path` (mode 0600). A socket file nobody listens on (left by a crash) is replaced;
    // anything else at the path is an error and stays.
    bool Listen(const std::string& path, std::string* error);

    // Appends the descriptors to poll; Serve takes the same entries back.
    void AddPollFds(std::vector<pollfd>* fds, Clock::time_point now) const;
    void Serve(std::span<const pollfd> fds, Clock::time_point now, const CommandRunner& run,
               bool* quit);
    // When the next client runs out of idle time or accepting resumes; nullopt: nothing timed.
    std::optional<Clock::time_point> NextDeadline(Clock::time_point now) const;
    // Hands each client what its socket takes now, without waiting (before the program ends).
    void FlushWithoutWaiting();

    std::size_t ClientCount() const { return clients_.size(); }

  private:
    struct Client {
        int fd = -1;
        std::string in, out;
        Clock::time_point lastActive;
        bool inputClosed = false;  // it sent all it will; kept until it has its answers
    };
    void Accept(Clock::time_point now);
    // False: the client is gone (closed by its peer, overflowed, or over-long line).
    bool Receive(Client& c, Clock::time_point now, const CommandRunner& run, bool* quit);
    bool Send(Client& c, Clock::time_point now);
    static void Drop(Client& c);

    std::chrono::milliseconds idleLimit_;
    int listenFd_ = -1;
    std::string path_;
    std::vector<Client> clients_;
    Clock::time_point acceptPausedUntil_{};
};

}  // namespace lumarcsim
