// The control language of the terminal and the control socket: one command a line, one answer
// line each.
#include <cstdio>
#include <sstream>

#include "message_text.h"
#include "simulator_impl.h"

namespace lumarcsim {

namespace {

const char* kHelp =
    "commands: list | insert ID | remove ID | sam 1|2 in|out | pacing on|off | "
    "fault KIND [COUNT] | fault-on CMD KIND | clear-faults | frames | quit; "
    "kinds: silence checksum echo short-len long-len overlong[=N] slow[=MS] hangup status=XX";

// Bounds of the control arguments: enough to pass every buffer and every time-out of the
// library, never so much that one command costs the simulator its memory or its time.
constexpr long kMaxOverlong = 8192;  // bytes added to a reply
// The caps also appear in the error texts of Command, so the range a user is told is the one
// enforced.
constexpr long kMaxSlowMs = 10000;   // pause inside a slow reply
// Small enough for the int that InjectFault takes, so the narrowing cast in Command loses nothing.
constexpr long kMaxFaultCount = 1000000;

// A decimal (or, with base 16, hex) number in full, within lo..hi; nullopt otherwise.
std::optional<long> Number(const std::string& text, long lo, long hi, int base = 10) {
    // The length cap keeps the sum within a 64-bit long: twelve hex digits stay below 2^48.
    // Leading zeros count towards it, so a thirteen-digit spelling of 1 is refused.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long v = 0;
    for (char ch : text) {
        // A sign, a blank or the x of "0x" maps to -1 and rejects the whole text, so negative
        // numbers cannot be entered. In base 16, "1F" gives 1, then 1 * 16 + 15 = 31.
        int d = ch >= '0' && ch <= '9'                 ? ch - '0'
                : base == 16 && ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                : base == 16 && ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                       : -1;
        if (d < 0)
            return std::nullopt;
        v = v * base + d;
    }
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Splits KIND=ARG at the first '=' and sets only the fields that kind uses; the others keep the
// defaults of Fault, so a bare "overlong" adds 2600 bytes and a bare "slow" pauses 60 ms. On
// false, f->kind may already be changed, so callers must discard the Fault.
bool ParseFault(const std::string& text, Fault* f) {
    std::string name = text, arg;
    const bool hasArg = text.find('=') != std::string::npos;
    if (hasArg) {
        name = text.substr(0, text.find('='));
        arg = text.substr(text.find('=') + 1);
    }
    static const std::pair<const char*, FaultKind> plain[] = {
        {"silence", FaultKind::Silence},  {"checksum", FaultKind::BadChecksum},
        {"echo", FaultKind::WrongEcho},   {"short-len", FaultKind::ShortLen},
        {"long-len", FaultKind::LongLen}, {"hangup", FaultKind::HangUp},
    };
    for (const auto& [n, kind] : plain) {
        if (name == n) {
            f->kind = kind;
            // These kinds take no argument: "silence=3" is refused, and so is "silence=" with
            // nothing after the sign.
            return !hasArg;
        }
    }
    if (name == "overlong") {
        f->kind = FaultKind::OverLong;
        if (!hasArg)
            return true;
        auto v = Number(arg, 1, kMaxOverlong);
        if (v)
            f->extra = static_cast<int>(*v);
        return v.has_value();
    }
    if (name == "slow") {
        f->kind = FaultKind::SlowBytes;
        if (!hasArg)
            return true;
        auto v = Number(arg, 0, kMaxSlowMs);
        if (v)
            f->gap = std::chrono::milliseconds(*v);
        return v.has_value();
    }
    if (name == "status") {
        f->kind = FaultKind::ReaderStatus;
        // Unlike overlong and slow, status has no default: without '=' the argument is empty and
        // Number refuses it. The value is hex, so "status=10" answers with 16; 0 is excluded
        // because it means success.
        auto v = Number(arg, 1, 0xFF, 16);
        if (v)
            f->readerStatus = static_cast<std::uint8_t>(*v);
        return v.has_value();
    }
    return false;
}

}  // namespace

std::string Simulator::Command(const std::string& line, bool* quit) {
    std::istringstream in(line);
    std::string cmd, a, b, extra;
    in >> cmd >> a >> b >> extra;
    // A blank line yields an empty answer, which RunCommandLines does not send.
    if (cmd.empty())
        return "";
    if (!extra.empty())
        return "error: too many arguments (try help)";
    if (cmd == "help")
        return kHelp;
    if (cmd == "quit") {
        if (quit)
            *quit = true;
        return "ok";
    }
    if (cmd == "list") {
        std::string out = "cards:";
        for (const auto& id : AllCards())
            out += " " + id;
        out += "; in field:";
        for (const auto& id : CardsInField())
            out += " " + id;
        return out;
    }
    // Wrong or missing arguments make a branch like this one fail its condition, so "insert"
    // without an ID ends at the final "unknown command" answer.
    if ((cmd == "insert" || cmd == "remove") && !a.empty() && b.empty()) {
        bool ok = cmd == "insert" ? InsertCard(a) : RemoveCard(a);
        return ok ? "ok" : "error: no card named " + cards::QuoteForMessage(a);
    }
    if (cmd == "sam" && (a == "1" || a == "2") && (b == "in" || b == "out")) {
        SetSamPresent(a == "1" ? 1 : 2, b == "in");
        return "ok";
    }
    if (cmd == "pacing" && (a == "on" || a == "off") && b.empty()) {
        SetPacing(a == "on");
        return "ok";
    }
    if (cmd == "clear-faults" && a.empty()) {
        ClearFaults();
        return "ok";
    }
    if (cmd == "frames" && a.empty()) {
        std::string out = "last frames:";
        auto frames = Frames();
        // Starts at most ten frames from the end: with 25 frames, i runs from 15 to 24. The
        // comparison comes first because size() is unsigned and would wrap below ten.
        for (std::size_t i = frames.size() > 10 ? frames.size() - 10 : 0; i < frames.size(); ++i) {
            char buf[16];
            // Four hex digits hold the whole 16-bit command; a protocol 1 command 0x4A prints as
            // 004A.
            std::snprintf(buf, sizeof buf, " %04X", frames[i].command);
            out += buf;
        }
        return out;
    }
    if (cmd == "fault") {
        Fault f;
        if (!ParseFault(a, &f))
            return "error: unknown fault " + cards::QuoteForMessage(a) + " (overlong=1.." +
                   std::to_string(kMaxOverlong) + ", slow=0.." + std::to_string(kMaxSlowMs) +
                   ", status=01..FF)";
        auto count = b.empty() ? std::optional<long>(1) : Number(b, 1, kMaxFaultCount);
        if (!count)
            return "error: bad count " + cards::QuoteForMessage(b) + " (1.." +
                   std::to_string(kMaxFaultCount) + ")";
        // Reached only after both fault and count have parsed, so a rejected line changes no
        // pending faults.
        InjectFault(f, static_cast<int>(*count));
        return "ok";
    }
    if (cmd == "fault-on") {
        // Hex without a prefix, as "frames" prints it: for protocol 2, "2001" means CMD 0x20 with
        // PARA 0x01.
        auto command = Number(a, 0, 0xFFFF, 16);
        if (!command)
            return "error: bad command " + cards::QuoteForMessage(a);
        Fault f;
        if (!ParseFault(b, &f))
            return "error: unknown fault " + cards::QuoteForMessage(b);
        InjectFaultOnCommand(f, static_cast<std::uint16_t>(*command));
        return "ok";
    }
    return "error: unknown command (try help)";
}

}  // namespace lumarcsim
