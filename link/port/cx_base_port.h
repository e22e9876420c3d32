// The port family: one serial port and one HID port, each behind the same small interface, so
// the exchange routines (and the fuzz harnesses) can run against any byte source.
#pragma once

#include <cstdint>
#include <mutex>

namespace lumarc {

class CxBasePort {
  public:
    // A time-out value meaning "no bound".
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    CxBasePort() = default;
    CxBasePort(const CxBasePort&) = delete;
    CxBasePort& operator=(const CxBasePort&) = delete;
    virtual ~CxBasePort() = default;

    virtual bool IsOpen() const = 0;
    // Bytes written; 0 when closed or `count` is not positive.
    virtual int32_t Write(const uint8_t* buffer, int32_t count) = 0;
    // Bytes read; 0 when closed, `count` is not positive or nothing arrived. A short count means
    // the wait ended (time-out, gap, or the peer went away) with what had arrived.
    virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
    // `total` bounds a whole read (kNoLimit: none); `gap` bounds the pause between bytes once
    // one has arrived (0: none).
    virtual bool SetTimeouts(uint32_t total, uint32_t gap) = 0;
    // Discards whatever is pending in both directions.
    virtual bool Purge() = 0;
    virtual void Close() = 0;

  protected:
    // Serialises single reads, writes and Close of one port object.
    std::mutex lock_;
};

}  // namespace lumarc
