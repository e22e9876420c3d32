// lumarc-sim: serves a simulated reader on a pty and a virtual HID socket until standard input
// closes (unless a control socket is served) or SIGTERM/SIGINT arrives. Standard input and the
// control socket take control commands (see "help"), one answer line per command. Started in
// the background of a terminal (`lumarc-sim &`), it leaves the terminal to the shell until `fg`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "lumarcsim/simulator.h"

namespace {

const char* kUsage =
    "usage: lumarc-sim [--scenario FILE] [--socket PATH] [--control PATH] [--turnaround US]\n"
    "                  [--no-serial] [--no-hid]\n";

// A command line longer than this is no command: the client is dropped.
constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kMaxControlClients = 16;

// Whether reading standard input is safe: a background job that reads its terminal is stopped
// (SIGTTIN), and with it the simulated reader. A terminal that is not ours to control raises
// no such signal.
bool StdinIsOurs() {
    if (!::isatty(STDIN_FILENO))
        return true;
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == ::getpgrp();
}

struct ControlClient {
    int fd = -1;
    std::string pending;
};

// Binds the control socket. A socket file nobody listens on (left by a crash) is replaced;
// anything else at the path is an error and stays.
int ListenControl(const std::string& path, std::string* error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        *error = "control socket path empty or too long: " + path;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
            errno == ECONNREFUSED)
            ::unlink(path.c_str());
        if (probe >= 0)
            ::close(probe);
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        *error = "control socket " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Runs every whole line of `pending`; false when the line grew past any command.
bool RunLines(lumarcsim::Simulator& sim, std::string& pending, bool* quit,
              const std::function<void(const std::string&)>& answer) {
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string reply = sim.Command(line, quit);
        if (!reply.empty())
            answer(reply);
    }
    return pending.size() <= kMaxLine;
}

void SendAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return;  // a client that does not read loses its answers
        } else {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    lumarcsim::StartOptions options;
    options.frameLogLimit = 1000;  // the demo polls for cards every few milliseconds
    std::string scenarioPath, controlPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--scenario" || arg == "--socket" || arg == "--control") && i + 1 < argc) {
            std::string& target = arg == "--scenario" ? scenarioPath
                                  : arg == "--socket" ? options.socketPath
                                                      : controlPath;
            target = argv[++i];
        } else if (arg == "--turnaround" && i + 1 < argc) {
            // Microseconds between a request's last byte and the reply's first on a paced line.
            std::string v = argv[++i];
            char* end = nullptr;
            errno = 0;
            long us = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || errno != 0 || us < 0 || us > 1'000'000) {
                std::cerr << "lumarc-sim: --turnaround takes 0 to 1000000 microseconds\n";
                return 2;
            }
            options.turnaround = std::chrono::microseconds(us);
        } else if (arg == "--no-serial") {
            options.serial = false;
        } else if (arg == "--no-hid") {
            options.hid = false;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    lumarcsim::Scenario scenario = lumarcsim::DefaultScenario();
    if (!scenarioPath.empty()) {
        std::string error;
        auto loaded = lumarcsim::LoadScenarioFile(scenarioPath, &error);
        if (!loaded) {
            std::cerr << "lumarc-sim: scenario " << scenarioPath << ": " << error << "\n";
            return 1;
        }
        scenario = *loaded;
    }

    // The I/O thread inherits this mask, so only the signalfd below sees the signals.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGPIPE);
    sigaddset(&mask, SIGCONT);  // `fg` and `bg` send it: time to ask again whose the terminal is
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    int sigfd = signalfd(-1, &mask, SFD_CLOEXEC);

    lumarcsim::Simulator sim(scenario);
    std::string error;
    if (!sim.Start(options, &error)) {
        std::cerr << "lumarc-sim: " << error << "\n";
        return 1;
    }
    int controlFd = -1;
    if (!controlPath.empty()) {
        controlFd = ListenControl(controlPath, &error);
        if (controlFd < 0) {
            std::cerr << "lumarc-sim: " << error << "\n";
            sim.Stop();
            return 1;
        }
    }
    if (options.serial)
        std::cout << "serial: " << sim.SerialPath() << "\n";
    if (options.hid)
        std::cout << "hid: " << sim.HidSocketPath() << "\n";
    if (controlFd >= 0)
        std::cout << "control: " << controlPath << "\n";
    std::cout << "LUMARC_SERIAL_PORTS=" << sim.SerialPath() << "\n";
    std::cout << "LUMARC_HID_SOCKETS=" << sim.HidSocketPath() << "\n";
    if (controlFd >= 0)
        std::cout << "LUMARC_SIM_CONTROL=" << controlPath << "\n";
    std::cout << "READY" << std::endl;

    std::string pending;
    bool stdinOpen = true;
    std::vector<ControlClient> clients;
    bool quit = false;
    while (!quit) {
        std::vector<pollfd> fds = {{sigfd, POLLIN, 0}};
        const bool readStdin = stdinOpen && StdinIsOurs();
        if (readStdin)
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        const std::size_t listenAt = fds.size();
        if (controlFd >= 0 && clients.size() < kMaxControlClients)
            fds.push_back({controlFd, POLLIN, 0});
        const std::size_t clientAt = fds.size();
        for (const auto& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(sigfd, &info, sizeof info) == sizeof info && info.ssi_signo != SIGPIPE &&
                info.ssi_signo != SIGCONT)
                break;
        }
        // Checked again at the read: the job may have been put in the background meanwhile.
        if (readStdin && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && StdinIsOurs()) {
            char buf[1024];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;
                if (controlFd < 0)
                    break;  // standard input closed and no other way to reach us
            } else {
                pending.append(buf, static_cast<std::size_t>(n));
                if (!RunLines(sim, pending, &quit,
                              [](const std::string& r) { std::cout << r << std::endl; }))
                    pending.clear();
            }
        }
        if (listenAt < fds.size() && fds[listenAt].fd == controlFd &&
            (fds[listenAt].revents & POLLIN)) {
            int fd = ::accept4(controlFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0)
                clients.push_back({fd, {}});
        }
        for (std::size_t k = clientAt; k < fds.size() && !quit; ++k) {
            if (!fds[k].revents)
                continue;
            ControlClient& c = clients[k - clientAt];
            char buf[1024];
            ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            bool keep = n > 0;
            if (keep) {
                c.pending.append(buf, static_cast<std::size_t>(n));
                keep = RunLines(sim, c.pending, &quit,
                                [&](const std::string& r) { SendAll(c.fd, r + "\n"); });
            }
            if (!keep) {
                ::close(c.fd);
                c.fd = -1;
            }
        }
        std::erase_if(clients, [](const ControlClient& c) { return c.fd < 0; });
    }
    for (auto& c : clients)
        ::close(c.fd);
    if (controlFd >= 0) {
        ::close(controlFd);
        ::unlink(controlPath.c_str());
    }
    sim.Stop();
    return 0;
}
