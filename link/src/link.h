// One open reader: its ports, the routine its protocol selected, the frame sequence and buffers,
// its trace sink, why its last open failed, and its own lock. The RF_ exports run on the default
// link; a handle of lumarc_device.h owns a link of its own, so readers run side by side.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "../port/cx_comm.h"
#include "../port/cx_hid.h"
#include "exchange.h"
#include "lumarc_trace.h"
#include "routines.h"

namespace lumarc {

class Link {
  public:
    // The default link shares the process-wide export lock; every other link has its own.
    explicit Link(std::mutex* lock = nullptr) : lock_(lock != nullptr ? lock : &ownLock_) {}
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Held for the whole of every call on this link.
    std::mutex& Lock() { return *lock_; }

    // Opens `path` as a serial port (kind RF_DEV_SERIAL, with `mode`) or an HID reader and
    // selects the routine of `protocol`; the status RF_ConnectDev gives. Why a failure happened
    // is kept in LastError() and traced.
    uint32_t Connect(const std::string& path, uint8_t kind, const char* mode, int32_t protocol);
    // Closes both ports; traced when one was open.
    void Disconnect();

    // RF_OK, RF_ERR_NOT_CONNECTED or RF_ERR_PORT_NOT_OPEN, as LinkStatus() says.
    uint32_t Status();
    bool IdReader() const { return routine_ == Routine::IdReader; }
    uint32_t Exchange(uint32_t command, const uint8_t* data, int32_t length, const ReplySink& sink,
                      int32_t timeoutMs);

    // Empty after a successful open; otherwise what went wrong, in words and the errno name.
    const std::string& LastError() const { return lastError_; }
    void SetLastError(std::string reason) { lastError_ = std::move(reason); }
    void SetTraceSink(lumarc_trace_fn fn, void* context) {
        traceFn_ = fn;
        traceContext_ = context;
    }

    CxComm& Serial() { return serial_; }
    CxHid& Hid() { return hid_; }
    Routine CurrentRoutine() const { return routine_; }
    void SelectRoutine(Routine routine) { routine_ = routine; }
    uint8_t& Sequence() { return sequence_; }
    uint8_t* Tx() { return tx_.data(); }
    uint8_t* Rx() { return rx_.data(); }
    const std::string& Path() const { return path_; }

  private:
    uint32_t Refuse(uint32_t status, const std::string& what, int error);
    void Event(const char* what, const std::string& reason, uint32_t status);

    std::mutex ownLock_;
    std::mutex* lock_;
    std::array<uint8_t, kFrameBufferSize> tx_{};
    std::array<uint8_t, kFrameBufferSize> rx_{};
    uint8_t sequence_ = 0;
    Routine routine_ = Routine::NotConnected;
    CxComm serial_;
    CxHid hid_;
    std::string path_;
    std::string lastError_;
    lumarc_trace_fn traceFn_ = nullptr;
    void* traceContext_ = nullptr;
};

// The link of the RF_ exports.
Link& DefaultLink();
// The link the call on this thread runs on: a handle's while LinkScope holds it, else the
// default link.
Link& CurrentLink();

// Runs the calls made within its lifetime on `link`.
class LinkScope {
  public:
    explicit LinkScope(Link& link);
    ~LinkScope();
    LinkScope(const LinkScope&) = delete;
    LinkScope& operator=(const LinkScope&) = delete;

  private:
    Link* previous_;
};

// The lock of the current link: what every command export holds for its whole body.
inline std::mutex& CallMutex() {
    return CurrentLink().Lock();
}

// "busy (EBUSY)", "no such device (ENOENT)" and so on: why an open failed.
std::string OpenFailureText(int error);

}  // namespace lumarc
