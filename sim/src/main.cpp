// lumarc-sim: serves a simulated reader on a pty and a virtual HID socket until standard input
// closes (unless a control socket is served) or SIGTERM/SIGINT arrives. Standard input and the
// control socket take control commands (see "help"), one answer line per command. Started in
// the background of a terminal (`lumarc-sim &`), it leaves the terminal to the shell until `fg`.
// Nothing it writes waits on a reader that does not read, so a signal always ends it at once.
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "control_socket.h"
#include "lumarcsim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* kUsage =
    "usage: lumarc-sim [--scenario FILE] [--socket PATH] [--control PATH] [--control-idle S]\n"
#ifdef LUMARCSIM_HAVE_FUSE
    "                  [--hidraw PATH]\n"
#endif
    "                  [--hid-tcp PORT] [--turnaround US] [--no-serial] [--no-hid]\n";

// Whether reading standard input is safe: a background job that reads its terminal is stopped
// (SIGTTIN), and with it the simulated reader. A terminal that is not ours to control raises
// no such signal.
bool StdinIsOurs() {
    if (!::isatty(STDIN_FILENO))
        return true;
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == ::getpgrp();
}

// A whole number in lo..hi, nothing else.
std::optional<long> Number(const std::string& text, long lo, long hi) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Answers for standard output. Standard output may be shared with other processes, so it stays
// blocking: it is written only when poll says it takes bytes, at most PIPE_BUF at a time (a
// pipe then takes them without blocking). While more than the bound waits, standard input is
// not read.
class StdoutAnswers {
  public:
    void Add(const std::string& answer) {
        if (!gone_)
            pending_ += answer + "\n";
    }
    bool Full() const { return pending_.size() > lumarcsim::kMaxPendingAnswers; }
    bool Waiting() const { return !pending_.empty(); }
    // After poll reported `revents` for standard output.
    void Write(short revents) {
        if (revents & (POLLERR | POLLHUP)) {
            Discard();  // nobody reads any more
            return;
        }
        if (!(revents & POLLOUT) || pending_.empty())
            return;
        ssize_t n = ::write(STDOUT_FILENO, pending_.data(),
                            std::min(pending_.size(), std::size_t{PIPE_BUF}));
        if (n > 0)
            pending_.erase(0, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            Discard();
    }

  private:
    void Discard() {
        pending_.clear();
        gone_ = true;
    }
    std::string pending_;
    bool gone_ = false;
};

// Whether the signal descriptor delivered a signal that ends the program.
bool Terminating(int sigfd) {
    signalfd_siginfo info{};
    return ::read(sigfd, &info, sizeof info) == sizeof info && info.ssi_signo != SIGPIPE &&
           info.ssi_signo != SIGCONT;
}

int PollTimeout(std::optional<Clock::time_point> deadline, Clock::time_point now) {
    if (!deadline)
        return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

int main(int argc, char** argv) {
    lumarcsim::StartOptions options;
    options.frameLogLimit = 1000;  // the demo polls for cards every few milliseconds
    std::string scenarioPath, controlPath;
    std::chrono::milliseconds controlIdle = lumarcsim::kDefaultControlIdle;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--scenario" || arg == "--socket" || arg == "--control") && i + 1 < argc) {
            std::string& target = arg == "--scenario" ? scenarioPath
                                  : arg == "--socket" ? options.socketPath
                                                      : controlPath;
            target = argv[++i];
        } else if (arg == "--turnaround" && i + 1 < argc) {
            // Microseconds between a request's last byte and the reply's first on a paced line.
            auto us = Number(argv[++i], 0, 1'000'000);
            if (!us) {
                std::cerr << "lumarc-sim: --turnaround takes 0 to 1000000 microseconds\n";
                return 2;
            }
            options.turnaround = std::chrono::microseconds(*us);
        } else if (arg == "--hid-tcp" && i + 1 < argc) {
            // The HID reader on 127.0.0.1:PORT too, for programs under wine; 0 takes a free port.
            auto port = Number(argv[++i], 0, 65535);
            if (!port) {
                std::cerr << "lumarc-sim: --hid-tcp takes a port number, 0 to 65535\n";
                return 2;
            }
            options.hidTcpPort = static_cast<int>(*port);
        } else if (arg == "--control-idle" && i + 1 < argc) {
            auto seconds = Number(argv[++i], 1, 86'400);
            if (!seconds) {
                std::cerr << "lumarc-sim: --control-idle takes 1 to 86400 seconds\n";
                return 2;
            }
            controlIdle = std::chrono::seconds(*seconds);
#ifdef LUMARCSIM_HAVE_FUSE
        } else if (arg == "--hidraw" && i + 1 < argc) {
            options.hidrawPath = argv[++i];
#endif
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
    std::optional<lumarcsim::ControlServer> control;
    if (!controlPath.empty()) {
        control.emplace(controlIdle);
        if (!control->Listen(controlPath, &error)) {
            std::cerr << "lumarc-sim: " << error << "\n";
            sim.Stop();
            return 1;
        }
    }
    if (options.serial)
        std::cout << "serial: " << sim.SerialPath() << "\n";
    if (options.hid)
        std::cout << "hid: " << sim.HidSocketPath() << "\n";
    if (!options.hidrawPath.empty())
        std::cout << "hidraw: " << sim.HidrawPath() << "\n";
    if (options.hidTcpPort >= 0)
        std::cout << "hid-tcp: tcp/" << sim.HidTcpPort() << "\n";
    if (control)
        std::cout << "control: " << controlPath << "\n";
    std::cout << "LUMARC_SERIAL_PORTS=" << sim.SerialPath() << "\n";
    std::cout << "LUMARC_HID_SOCKETS=" << sim.HidSocketPath() << "\n";
    if (control)
        std::cout << "LUMARC_SIM_CONTROL=" << controlPath << "\n";
    std::cout << "READY" << std::endl;

    const lumarcsim::CommandRunner run = [&sim](const std::string& line, bool* quit) {
        return sim.Command(line, quit);
    };
    std::string pending;
    StdoutAnswers answers;
    bool stdinOpen = true;
    bool quit = false, terminated = false;
    while (!quit && !terminated) {
        const Clock::time_point now = Clock::now();
        std::vector<pollfd> fds = {{sigfd, POLLIN, 0}};
        const bool readStdin = stdinOpen && !answers.Full() && StdinIsOurs();
        const std::size_t stdinAt = fds.size();
        if (readStdin)
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        const std::size_t stdoutAt = fds.size();
        const bool writeStdout = answers.Waiting();
        if (writeStdout)
            fds.push_back({STDOUT_FILENO, POLLOUT, 0});
        const std::size_t controlAt = fds.size();
        if (control)
            control->AddPollFds(&fds, now);
        const auto deadline = control ? control->NextDeadline(now) : std::nullopt;
        if (::poll(fds.data(), fds.size(), PollTimeout(deadline, now)) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if ((fds[0].revents & POLLIN) && Terminating(sigfd)) {
            terminated = true;
            break;
        }
        // Checked again at the read: the job may have been put in the background meanwhile.
        if (readStdin && (fds[stdinAt].revents & (POLLIN | POLLHUP | POLLERR)) && StdinIsOurs()) {
            char buf[1024];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;
                if (!control)
                    break;  // standard input closed and no other way to reach us
            } else {
                pending.append(buf, static_cast<std::size_t>(n));
                if (!lumarcsim::RunCommandLines(pending, run, &quit, [&](const std::string& r) {
                        answers.Add(r);
                        return true;
                    }))
                    pending.clear();
            }
        }
        if (writeStdout)
            answers.Write(fds[stdoutAt].revents);
        if (control && !quit)
            control->Serve(std::span(fds).subspan(controlAt), Clock::now(), run, &quit);
    }
    if (control)
        control->FlushWithoutWaiting();
    // What standard output still owes is written unless a signal ends the wait.
    while (!terminated && answers.Waiting()) {
        pollfd p[2] = {{sigfd, POLLIN, 0}, {STDOUT_FILENO, POLLOUT, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            break;
        if ((p[0].revents & POLLIN) && Terminating(sigfd))
            break;
        answers.Write(p[1].revents);
    }
    control.reset();
    sim.Stop();
    return 0;
}
