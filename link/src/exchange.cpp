#include "exchange.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "../port/cx_comm.h"
#include "../port/cx_hid.h"
#include "link.h"
#include "lumarc.h"
#include "routines.h"
#include "trace.h"

namespace lumarc {

uint8_t& FrameSequence() {
    return DefaultLink().Sequence();
}
CxComm& SerialPort() {
    return DefaultLink().Serial();
}
CxHid& HidPort() {
    return DefaultLink().Hid();
}

uint32_t NotConnectedExchange() {
    return RF_ERR_NOT_CONNECTED;
}

namespace {

using Clock = CxBasePort::Clock;

bool LineFault(uint32_t status) {
    return status == RF_ERR_CHECKSUM || status == RF_ERR_ECHO;
}

// After an exchange that did not end cleanly the reader may still be sending (a late or
// over-long answer): discard it until the line is quiet, so it cannot pass for the next reply.
// Quiet means no byte for one gap since the unclean exchange ended (or since the last byte
// discarded), and `settleUntil`, until which a late answer may still start, passed. A call that
// comes later than that waits for nothing. Bounded by the wire time of the largest frame.
void DiscardUntilQuiet(CxBasePort& port, Clock::time_point endedAt, Clock::time_point settleUntil) {
    const auto gap = std::chrono::milliseconds(kSerialGapMs);
    const auto bound = std::max(Clock::now(), settleUntil) + gap +
                       std::chrono::microseconds(port.WireTimeUs(kFrameBufferSize));
    std::array<uint8_t, 256> scratch;
    auto lastActivity = endedAt;
    while (true) {
        const auto quietAt = std::min(std::max(lastActivity + gap, settleUntil), bound);
        const int32_t n =
            port.ReadAvailable(scratch.data(), static_cast<int32_t>(scratch.size()), quietAt);
        if (n <= 0) {
            // Bytes that came in the meantime may be the head of an answer still arriving.
            if (port.LastFault() == IoFault::TimedOut && Clock::now() < bound &&
                port.InputPending()) {
                lastActivity = Clock::now();
                continue;
            }
            break;  // quiet, or gone (the send finds out)
        }
        trace::Frame(trace::Direction::Dropped, scratch.data(), n);
        lastActivity = Clock::now();
    }
}

// How long after a time-out the reader may still start its answer.
constexpr auto kMaxSettle = std::chrono::milliseconds(2000);

}  // namespace

uint32_t SerialExchange(CxBasePort& port, uint32_t command, const uint8_t* data, int32_t length,
                        const ReplySink& reply, int32_t timeoutMs) {
    Link& link = CurrentLink();
    uint8_t* const tx = link.Tx();
    uint8_t* const rx = link.Rx();
    if (!port.IsOpen()) {
        return RF_ERR_PORT_NOT_OPEN;
    }
    const int32_t frameLength =
        BuildProtocol1Frame(tx, kFrameBufferSize, 0, static_cast<uint8_t>(command), data, length);
    if (frameLength < 0) {
        return RF_ERR_LENGTH;
    }
    // Stale bytes never pass for the reply: after an unclean exchange wait for quiet, and purge
    // whenever something is pending. A clean line costs one non-blocking check.
    Clock::time_point endedAt;
    Clock::time_point settleUntil;
    if (port.TakeUnclean(endedAt, settleUntil)) {
        DiscardUntilQuiet(port, endedAt, settleUntil);
        port.Purge();
    } else if (port.InputPending()) {
        port.Purge();
    }
    const int32_t written = port.Write(tx, frameLength);
    trace::Frame(trace::Direction::Sent, tx, written);
    ++link.Sequence();
    if (written < frameLength) {
        // Output stalled or the device went away: no reply can be relied on.
        if (port.LastFault() == IoFault::Gone) {
            port.Close();
        } else {
            port.Purge();  // the rest of the frame must not go out later
            port.MarkUnclean();
        }
        return RF_ERR_TIMEOUT;
    }

    // The header within the time-out; the first body byte within the time-out too (or one gap
    // after a late header); then no pause above the gap, and the whole body within its wire
    // time plus one gap.
    const auto start = Clock::now();
    const auto headerDeadline = start + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const auto gap = std::chrono::milliseconds(kSerialGapMs);
    int32_t have = 0;
    int32_t total = 0;  // LEN + 1 once the header is in
    Clock::time_point bodyStart{};
    Clock::time_point bodyDeadline{};
    Clock::time_point lastByte{};
    uint32_t status = RF_OK;
    while (total == 0 || have < total) {
        Clock::time_point deadline;
        if (total == 0) {
            deadline = headerDeadline;
        } else if (have == 4) {
            deadline = bodyStart;
        } else {
            deadline = std::min(bodyDeadline, lastByte + gap);
        }
        const int32_t n = port.ReadAvailable(rx + have, kFrameBufferSize - have, deadline);
        if (n <= 0) {
            // Silence at any point, mid-body included, is a time-out: what came was sound as
            // far as it went, the rest never did.
            status = RF_ERR_TIMEOUT;
            break;
        }
        have += n;
        lastByte = Clock::now();
        if (total == 0 && have >= 4) {
            const int32_t len = rx[0] << 8 | rx[1];
            if (len < 4 || len + 1 > kFrameBufferSize) {
                status = RF_ERR_LENGTH;
                break;
            }
            total = len + 1;
            bodyStart = std::max(headerDeadline, lastByte + gap);
            bodyDeadline = bodyStart + gap + std::chrono::microseconds(port.WireTimeUs(total - 4));
        }
    }
    trace::Frame(trace::Direction::Received, rx, have);
    if (status != RF_OK) {
        if (port.LastFault() == IoFault::Gone) {
            port.Close();  // every later call: port not open, until the next connect
        } else if (port.LastFault() == IoFault::TimedOut) {
            // Late, or stopped mid-frame: the rest may still come, as late again as the wait.
            port.MarkUnclean(std::min<Clock::duration>(
                std::chrono::milliseconds(std::max(timeoutMs, 0)), kMaxSettle));
        } else {
            port.MarkUnclean();
        }
        return status;
    }
    if (have > total) {
        port.MarkUnclean();  // bytes beyond the frame belong to no request
    }
    status = DecodeProtocol1Reply(rx, total - 1, command, reply);
    if (LineFault(status)) {
        port.MarkUnclean();
    }
    return status;
}

namespace {

// What a failed report call means. A device that went away closes the port: this call says
// time-out, every later one "port not open" until the next connect.
uint32_t ReportFailure(CxBasePort& port, uint32_t refused) {
    switch (port.LastFault()) {
        case IoFault::Gone:
            port.Close();
            return RF_ERR_TIMEOUT;
        case IoFault::Refused:
            return refused;
        case IoFault::None:
        case IoFault::TimedOut:
            break;
    }
    return RF_ERR_TIMEOUT;
}

// One answer bound for all report calls of an exchange.
class ReportExchange {
  public:
    ReportExchange(CxBasePort& port, int32_t timeoutMs) : port_(port) {
        port_.BeginExchange(timeoutMs);
    }
    ~ReportExchange() { port_.EndExchange(); }
    ReportExchange(const ReportExchange&) = delete;
    ReportExchange& operator=(const ReportExchange&) = delete;

  private:
    CxBasePort& port_;
};

}  // namespace

uint32_t HidExchange(CxBasePort& port, uint32_t command, const uint8_t* data, int32_t length,
                     const ReplySink& reply, int32_t timeoutMs) {
    Link& link = CurrentLink();
    uint8_t* const tx = link.Tx();
    uint8_t* const rx = link.Rx();
    if (!port.IsOpen()) {
        return RF_ERR_PORT_NOT_OPEN;
    }
    const int32_t frameLength = BuildProtocol1Frame(tx, kFrameBufferSize, link.Sequence(),
                                                    static_cast<uint8_t>(command), data, length);
    if (frameLength < 0) {
        return RF_ERR_LENGTH;
    }
    const ReportExchange bound(port, timeoutMs);
    // The first report carries frame bytes 0 to 64 (byte 0 in the report ID position); each
    // further one report ID 0 and the next 64 bytes. Padding is zero, never an older frame.
    // A report the device does not take ends the exchange: the rest would make no frame.
    std::array<uint8_t, kHidReportSize> report{};
    const int32_t first = std::min(frameLength, kHidReportSize);
    std::memcpy(report.data(), tx, static_cast<size_t>(first));
    for (int32_t sent = first;; sent += kHidReportSize - 1) {
        trace::Frame(trace::Direction::Sent, report.data(), kHidReportSize);
        if (port.Write(report.data(), kHidReportSize) <= 0) {
            ++link.Sequence();
            return ReportFailure(port, RF_FAIL);
        }
        if (sent >= frameLength) {
            break;
        }
        report.fill(0);
        const int32_t chunk = std::min(frameLength - sent, kHidReportSize - 1);
        std::memcpy(report.data() + 1, tx + sent, static_cast<size_t>(chunk));
    }
    ++link.Sequence();

    std::memset(rx, 0, kHidReportSize);
    const int32_t received = port.Read(rx, kFrameBufferSize);
    if (received <= 0) {
        // No input report: the device is silent, refuses, or is gone. None of that is a length.
        return ReportFailure(port, RF_ERR_TIMEOUT);
    }
    trace::Frame(trace::Direction::Received, rx, received);
    // Complete when the announced frame (LEN + 1 bytes) lies within the report received.
    if (received < 5) {
        return RF_ERR_LENGTH;
    }
    const int32_t len = rx[0] << 8 | rx[1];
    if (len < 4 || len + 1 > received) {
        return RF_ERR_LENGTH;
    }
    return DecodeProtocol1Reply(rx, len, command, reply);
}

uint32_t IdReaderExchange(CxBasePort& port, uint32_t command, const uint8_t* data, int32_t length,
                          const ReplySink& reply, int32_t timeoutMs) {
    Link& link = CurrentLink();
    uint8_t* const tx = link.Tx();
    uint8_t* const rx = link.Rx();
    std::memset(tx, 0, kHidReportSize);
    if (!port.IsOpen()) {
        return RF_ERR_PORT_NOT_OPEN;
    }
    // Byte 0 is the report ID; one report must carry the whole request.
    if (BuildProtocol2Frame(tx + 1, kHidReportSize - 1, command, data, length) < 0) {
        return RF_ERR_LENGTH;
    }
    const ReportExchange bound(port, timeoutMs);
    trace::Frame(trace::Direction::Sent, tx, kHidReportSize);
    if (port.Write(tx, kHidReportSize) <= 0) {
        // A refused report is the routine's failure (1); silence or a vanished device is not.
        return ReportFailure(port, RF_FAIL);
    }
    std::memset(rx, 0, kFrameBufferSize);
    const int32_t received = port.Read(rx, kFrameBufferSize);
    if (received <= 0) {
        return ReportFailure(port, RF_ERR_TIMEOUT);
    }
    trace::Frame(trace::Direction::Received, rx, received);
    return DecodeProtocol2Reply(rx + 1, received - 1, reply);
}

uint32_t LinkStatus() {
    return CurrentLink().Status();
}

bool IdReaderConnected() {
    return CurrentLink().IdReader();
}

uint32_t Exchange(uint32_t command, const uint8_t* data, int32_t length, uint8_t* reply,
                  int32_t replyCapacity, int32_t* replyLength, int32_t timeoutMs,
                  int32_t replyMinimum) {
    const ReplySink sink{reply, reply != nullptr ? std::max(replyCapacity, 0) : 0, replyLength,
                         std::max(replyMinimum, 0)};
    return CurrentLink().Exchange(command, data, length, sink, timeoutMs);
}

}  // namespace lumarc
