// lumarc-sim: serves a simulated reader on a pty and a virtual HID socket until standard input
// closes or SIGTERM/SIGINT arrives. Standard input takes control commands (see "help").
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "lumarcsim/simulator.h"

namespace {

const char* kUsage =
    "usage: lumarc-sim [--scenario FILE] [--socket PATH] [--no-serial] [--no-hid]\n";

const char* kHelp =
    "commands: list | insert ID | remove ID | sam 1|2 in|out | pacing on|off\n"
    "          fault KIND [COUNT] | fault-on CMD KIND | clear-faults | frames | quit\n"
    "kinds: silence checksum echo short-len long-len overlong[=N] slow[=MS] hangup status=XX\n";

bool ParseFault(const std::string& text, lumarcsim::Fault* f) {
    using lumarcsim::FaultKind;
    std::string name = text, arg;
    if (auto eq = text.find('='); eq != std::string::npos) {
        name = text.substr(0, eq);
        arg = text.substr(eq + 1);
    }
    try {
        if (name == "silence")
            f->kind = FaultKind::Silence;
        else if (name == "checksum")
            f->kind = FaultKind::BadChecksum;
        else if (name == "echo")
            f->kind = FaultKind::WrongEcho;
        else if (name == "short-len")
            f->kind = FaultKind::ShortLen;
        else if (name == "long-len")
            f->kind = FaultKind::LongLen;
        else if (name == "hangup")
            f->kind = FaultKind::HangUp;
        else if (name == "overlong") {
            f->kind = FaultKind::OverLong;
            if (!arg.empty())
                f->extra = std::stoi(arg);
        } else if (name == "slow") {
            f->kind = FaultKind::SlowBytes;
            if (!arg.empty())
                f->gap = std::chrono::milliseconds(std::stoi(arg));
        } else if (name == "status") {
            f->kind = FaultKind::ReaderStatus;
            unsigned long v = std::stoul(arg, nullptr, 16);
            if (v == 0 || v > 0xFF)
                return false;
            f->readerStatus = static_cast<std::uint8_t>(v);
        } else {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string Control(lumarcsim::Simulator& sim, const std::string& line, bool* quit) {
    std::istringstream in(line);
    std::string cmd, a, b;
    in >> cmd >> a >> b;
    if (cmd.empty())
        return "";
    if (cmd == "help")
        return kHelp;
    if (cmd == "quit") {
        *quit = true;
        return "ok";
    }
    if (cmd == "list") {
        std::string out = "cards:";
        for (const auto& id : sim.AllCards())
            out += " " + id;
        out += "\nin field:";
        for (const auto& id : sim.CardsInField())
            out += " " + id;
        return out;
    }
    if (cmd == "insert" || cmd == "remove") {
        bool ok = cmd == "insert" ? sim.InsertCard(a) : sim.RemoveCard(a);
        return ok ? "ok" : "error: no card named \"" + a + "\"";
    }
    if (cmd == "sam" && (a == "1" || a == "2") && (b == "in" || b == "out")) {
        sim.SetSamPresent(a == "1" ? 1 : 2, b == "in");
        return "ok";
    }
    if (cmd == "pacing" && (a == "on" || a == "off")) {
        sim.SetPacing(a == "on");
        return "ok";
    }
    if (cmd == "clear-faults") {
        sim.ClearFaults();
        return "ok";
    }
    if (cmd == "frames") {
        std::string out = "last frames:";
        auto frames = sim.Frames();
        for (std::size_t i = frames.size() > 10 ? frames.size() - 10 : 0; i < frames.size(); ++i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, " %04X", frames[i].command);
            out += buf;
        }
        return out;
    }
    if (cmd == "fault") {
        lumarcsim::Fault f;
        if (!ParseFault(a, &f))
            return "error: unknown fault \"" + a + "\"";
        int count = 1;
        try {
            if (!b.empty())
                count = std::stoi(b);
        } catch (const std::exception&) {
            count = 0;
        }
        if (count <= 0)
            return "error: bad count \"" + b + "\"";
        sim.InjectFault(f, count);
        return "ok";
    }
    if (cmd == "fault-on") {
        lumarcsim::Fault f;
        unsigned long command = 0;
        try {
            command = std::stoul(a, nullptr, 16);
        } catch (const std::exception&) {
            return "error: bad command \"" + a + "\"";
        }
        if (command > 0xFFFF)
            return "error: bad command \"" + a + "\"";
        if (!ParseFault(b, &f))
            return "error: unknown fault \"" + b + "\"";
        sim.InjectFaultOnCommand(f, static_cast<std::uint16_t>(command));
        return "ok";
    }
    return "error: unknown command (try help)";
}

}  // namespace

int main(int argc, char** argv) {
    lumarcsim::StartOptions options;
    options.frameLogLimit = 1000;  // the demo polls for cards every few milliseconds
    std::string scenarioPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--scenario" || arg == "--socket") && i + 1 < argc) {
            (arg == "--scenario" ? scenarioPath : options.socketPath) = argv[++i];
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
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    int sigfd = signalfd(-1, &mask, SFD_CLOEXEC);

    lumarcsim::Simulator sim(scenario);
    std::string error;
    if (!sim.Start(options, &error)) {
        std::cerr << "lumarc-sim: " << error << "\n";
        return 1;
    }
    if (options.serial)
        std::cout << "serial: " << sim.SerialPath() << "\n";
    if (options.hid)
        std::cout << "hid: " << sim.HidSocketPath() << "\n";
    std::cout << "LUMARC_SERIAL_PORTS=" << sim.SerialPath() << "\n";
    std::cout << "LUMARC_HID_SOCKETS=" << sim.HidSocketPath() << "\n";
    std::cout << "READY" << std::endl;

    std::string pending;
    bool quit = false;
    while (!quit) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sigfd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(sigfd, &info, sizeof info) == sizeof info && info.ssi_signo != SIGPIPE)
                break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[1024];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0)
                break;  // standard input closed
            pending.append(buf, static_cast<std::size_t>(n));
            std::size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string reply = Control(sim, pending.substr(0, nl), &quit);
                pending.erase(0, nl + 1);
                if (!reply.empty())
                    std::cout << reply << std::endl;
            }
        }
    }
    sim.Stop();
    return 0;
}
