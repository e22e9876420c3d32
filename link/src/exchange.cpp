#include "exchange.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "../port/cx_comm.h"
#include "../port/cx_hid.h"
#include "lumarc.h"
#include "routines.h"

namespace lumarc {
namespace {

// Frames are built and received here; only one exchange runs at a time (ExportMutex).
std::array<uint8_t, kFrameBufferSize> txBuffer;
std::array<uint8_t, kFrameBufferSize> rxBuffer;
uint8_t frameSequence = 0;
Routine currentRoutine = Routine::NotConnected;

// Created closed at load, closed at unload.
CxComm serialPort;
CxHid hidPort;

}  // namespace

std::mutex& ExportMutex() {
    static std::mutex mutex;
    return mutex;
}

uint8_t& FrameSequence() {
    return frameSequence;
}
Routine CurrentRoutine() {
    return currentRoutine;
}
void SelectRoutine(Routine routine) {
    currentRoutine = routine;
}
CxComm& SerialPort() {
    return serialPort;
}
CxHid& HidPort() {
    return hidPort;
}

uint32_t NotConnectedExchange() {
    return RF_ERR_NOT_CONNECTED;
}

uint32_t SerialExchange(CxBasePort& port, uint32_t command, const uint8_t* data, int32_t length,
                        const ReplySink& reply, int32_t timeoutMs) {
    if (!port.IsOpen()) {
        return RF_ERR_PORT_NOT_OPEN;
    }
    const int32_t frameLength = BuildProtocol1Frame(txBuffer.data(), txBuffer.size(), 0,
                                                    static_cast<uint8_t>(command), data, length);
    if (frameLength < 0) {
        return RF_ERR_LENGTH;
    }
    port.Purge();
    port.Write(txBuffer.data(), frameLength);
    ++frameSequence;

    const uint32_t timeout = static_cast<uint32_t>(std::max(timeoutMs, 0));
    port.SetTimeouts(timeout, 0);
    if (!port.IsOpen() || port.Read(rxBuffer.data(), 4) < 4) {
        return RF_ERR_TIMEOUT;
    }
    const int32_t len = rxBuffer[0] << 8 | rxBuffer[1];
    if (len < 4 || len + 1 > kFrameBufferSize) {
        return RF_ERR_LENGTH;
    }
    // The body: its first byte within the time-out, then no pause longer than the gap, so a
    // reader that stops after the header cannot hold the caller.
    int32_t body = len - 3;
    if (port.Read(rxBuffer.data() + 4, 1) < 1) {
        return RF_ERR_LENGTH;
    }
    --body;
    if (body > 0) {
        port.SetTimeouts(CxBasePort::kNoLimit, kSerialGapMs);
        if (port.Read(rxBuffer.data() + 5, body) < body) {
            return RF_ERR_LENGTH;
        }
    }
    return DecodeProtocol1Reply(rxBuffer.data(), len, command, reply);
}

uint32_t HidExchange(CxBasePort& port, uint32_t command, const uint8_t* data, int32_t length,
                     const ReplySink& reply) {
    if (!port.IsOpen()) {
        return RF_ERR_PORT_NOT_OPEN;
    }
    const int32_t frameLength = BuildProtocol1Frame(txBuffer.data(), txBuffer.size(), frameSequence,
                                                    static_cast<uint8_t>(command), data, length);
    if (frameLength < 0) {
        return RF_ERR_LENGTH;
    }
    // The first report carries frame bytes 0 to 64 (byte 0 in the report ID position); each
    // further one report ID 0 and the next 64 bytes. Padding is zero, never an older frame.
    std::array<uint8_t, kHidReportSize> report{};
    const int32_t first = std::min(frameLength, kHidReportSize);
    std::memcpy(report.data(), txBuffer.data(), static_cast<size_t>(first));
    port.Write(report.data(), kHidReportSize);
    for (int32_t sent = first; sent < frameLength; sent += kHidReportSize - 1) {
        report.fill(0);
        const int32_t chunk = std::min(frameLength - sent, kHidReportSize - 1);
        std::memcpy(report.data() + 1, txBuffer.data() + sent, static_cast<size_t>(chunk));
        port.Write(report.data(), kHidReportSize);
    }
    ++frameSequence;

    std::memset(rxBuffer.data(), 0, kHidReportSize);
    const int32_t received = port.Read(rxBuffer.data(), kFrameBufferSize);
    // Complete when the announced frame (LEN + 1 bytes) lies within the report received.
    if (received < 5) {
        return RF_ERR_LENGTH;
    }
    const int32_t len = rxBuffer[0] << 8 | rxBuffer[1];
    if (len < 4 || len + 1 > received) {
        return RF_ERR_LENGTH;
    }
    return DecodeProtocol1Reply(rxBuffer.data(), len, command, reply);
}

uint32_t IdReaderExchange(CxBasePort& port, uint32_t command, const uint8_t* data, int32_t length,
                          const ReplySink& reply) {
    std::memset(txBuffer.data(), 0, kHidReportSize);
    if (!port.IsOpen()) {
        return RF_ERR_PORT_NOT_OPEN;
    }
    // Byte 0 is the report ID; one report must carry the whole request.
    if (BuildProtocol2Frame(txBuffer.data() + 1, kHidReportSize - 1, command, data, length) < 0) {
        return RF_ERR_LENGTH;
    }
    if (port.Write(txBuffer.data(), kHidReportSize) <= 0) {
        return RF_FAIL;
    }
    std::memset(rxBuffer.data(), 0, rxBuffer.size());
    const int32_t received = port.Read(rxBuffer.data(), kFrameBufferSize);
    if (received <= 0) {
        return RF_ERR_TIMEOUT;
    }
    return DecodeProtocol2Reply(rxBuffer.data() + 1, received - 1, reply);
}

uint32_t LinkStatus() {
    switch (currentRoutine) {
        case Routine::Serial:
            return serialPort.IsOpen() ? RF_OK : RF_ERR_PORT_NOT_OPEN;
        case Routine::Hid:
        case Routine::IdReader:
            return hidPort.IsOpen() ? RF_OK : RF_ERR_PORT_NOT_OPEN;
        case Routine::NotConnected:
            break;
    }
    return RF_ERR_NOT_CONNECTED;
}

bool IdReaderConnected() {
    return currentRoutine == Routine::IdReader;
}

uint32_t Exchange(uint32_t command, const uint8_t* data, int32_t length, uint8_t* reply,
                  int32_t replyCapacity, int32_t* replyLength, int32_t timeoutMs,
                  int32_t replyMinimum) {
    const ReplySink sink{reply, reply != nullptr ? std::max(replyCapacity, 0) : 0, replyLength,
                         std::max(replyMinimum, 0)};
    switch (currentRoutine) {
        case Routine::Serial:
            return SerialExchange(serialPort, command, data, length, sink, timeoutMs);
        case Routine::Hid:
            return HidExchange(hidPort, command, data, length, sink);
        case Routine::IdReader:
            return IdReaderExchange(hidPort, command, data, length, sink);
        case Routine::NotConnected:
            break;
    }
    return NotConnectedExchange();
}

}  // namespace lumarc
