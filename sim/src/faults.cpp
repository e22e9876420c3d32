// Injected faults: which one a request meets, and what it does to the reply.
#include <algorithm>

#include "simulator_impl.h"

namespace lumarcsim {

// A fault for one command wins over a fault for the next replies.
std::optional<Fault> Simulator::Impl::TakeFault(std::uint16_t command) {
    // With a fault for the next two replies and one for command 0x12 queued, a 0x12 request takes
    // the latter and leaves the count of the former at two. The fault is copied out first, because
    // erase destroys the rule.
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->command && *it->command == command) {
            Fault fault = it->fault;
            rules.erase(it);
            return fault;
        }
    }
    // Rules without a command are used up in the order they were injected, each until its count
    // runs out.
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (!it->command) {
            Fault fault = it->fault;
            if (--it->remaining <= 0)
                rules.erase(it);
            return fault;
        }
    }
    return std::nullopt;
}

// Changes a finished reply in place. The lambdas read LEN from the bytes each time, so their
// results follow every setLen, and fix works only while LEN matches the frame.
void Simulator::Impl::ApplyFault(const Fault& f, Transport t, Protocol p, std::uint8_t command,
                                 Outgoing& out) {
    Bytes& b = out.bytes;
    // Offset of the frame in the bytes sent, and where its LEN field and its end lie.
    const std::size_t base = (t == Transport::Hid && p == Protocol::IdReader) ? 1 : 0;
    // Protocol 2 puts five preamble bytes before LEN, and on HID a report ID before those. Qm318
    // frames begin with LEN itself.
    const std::size_t lenAt = base + (p == Protocol::Qm318 ? 0 : 5);
    auto getLen = [&] { return static_cast<std::size_t>(b[lenAt] << 8 | b[lenAt + 1]); };
    auto setLen = [&](std::size_t v) {
        b[lenAt] = static_cast<std::uint8_t>(v >> 8);
        b[lenAt + 1] = static_cast<std::uint8_t>(v);
    };
    // LEN leaves out the checksum in a Qm318 frame, hence + 1. In protocol 2 it leaves out the
    // preamble and itself, hence + 7.
    auto frameEnd = [&] { return base + (p == Protocol::Qm318 ? getLen() + 1 : getLen() + 7); };
    auto fix = [&] {
        Bytes frame(b.begin() + static_cast<long>(base), b.begin() + static_cast<long>(frameEnd()));
        p == Protocol::Qm318 ? FixChecksumP1(frame) : FixChecksumP2(frame);
        std::copy(frame.begin(), frame.end(), b.begin() + static_cast<long>(base));
    };
    switch (f.kind) {
        case FaultKind::Silence:
            out.mode = Outgoing::Mode::Silent;
            break;
        case FaultKind::BadChecksum:
            // XOR with a non-zero byte always changes the checksum.
            b[frameEnd() - 1] ^= 0x5A;
            break;
        case FaultKind::WrongEcho:
            // Protocol 2 has no command echo; its SW1 SW2 change instead.
            if (p == Protocol::Qm318) {
                b[3] = static_cast<std::uint8_t>(b[3] ^ 0x40);
            } else {
                b[base + 7] = 0x6F;
                b[base + 8] = 0x00;
            }
            // The checksum is made right again, so that only the echo or status gives the fault
            // away.
            fix();
            break;
        case FaultKind::ShortLen:
            // The bytes and the checksum stay as they are; only LEN disagrees with them.
            setLen(getLen() >= 2 ? getLen() - 2 : 0);
            break;
        case FaultKind::LongLen: {
            // Past the bytes delivered: on HID past the whole report.
            std::size_t over = t == Transport::Hid ? b.size() + 8 : 8;
            setLen(getLen() + over);
            break;
        }
        case FaultKind::OverLong: {
            // The order counts: padding is cut first so that the checksum is the last byte, the
            // extra bytes go in before it, and LEN is raised before fix looks for the end.
            std::size_t end = frameEnd();
            Bytes extra(static_cast<std::size_t>(std::max(0, f.extra)));
            for (std::size_t i = 0; i < extra.size(); ++i)
                extra[i] = static_cast<std::uint8_t>(i);
            b.resize(end);
            b.insert(b.end() - 1, extra.begin(), extra.end());
            setLen(getLen() + extra.size());
            fix();
            if (t == Transport::Hid && b.size() < kReportSize)
                b.resize(kReportSize, 0x00);
            break;
        }
        case FaultKind::SlowBytes:
            out.mode = Outgoing::Mode::Slow;
            out.gap = f.gap;
            break;
        case FaultKind::HangUp:
            out.mode = Outgoing::Mode::HangUp;
            // On the serial line only the first half of the frame is left, but at least one byte.
            if (t == Transport::Serial)
                b.resize(std::max<std::size_t>(1, frameEnd() / 2));
            break;
        case FaultKind::ReaderStatus: {
            // The sequence byte is taken from the old reply before that is replaced. The report ID
            // and the zero padding are then added again as the transport needs them.
            Bytes refusal = p == Protocol::Qm318 ? EncodeP1(command, b[2], f.readerStatus, {})
                                                 : EncodeP2(f.readerStatus, {});
            if (base)
                refusal.insert(refusal.begin(), 0x00);
            if (t == Transport::Hid && refusal.size() < kReportSize)
                refusal.resize(kReportSize, 0x00);
            b = refusal;
            break;
        }
    }
}

void Simulator::InjectFault(const Fault& fault, int count) {
    // A count of zero or less adds no rule.
    if (count <= 0)
        return;
    std::lock_guard lock(impl_->mu);
    impl_->rules.push_back({fault, count, std::nullopt});
}

void Simulator::InjectFaultOnCommand(const Fault& fault, std::uint16_t command) {
    std::lock_guard lock(impl_->mu);
    // Serves once: TakeFault erases a command rule at its first match.
    impl_->rules.push_back({fault, 1, command});
}

void Simulator::ClearFaults() {
    std::lock_guard lock(impl_->mu);
    // Drops what is still queued; a fault already taken is a copy and is not affected.
    impl_->rules.clear();
}

}  // namespace lumarcsim
