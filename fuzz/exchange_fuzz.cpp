// Feeds arbitrary reply bytes to one exchange routine through a port that plays the reader.
// FUZZ_ROUTINE picks it: 1 serial, 2 protocol 1 over HID, 3 protocol 2 over HID.
//
// Input: command byte, capacity byte (x 10), request length byte, then the reader's bytes.
// Checks what no reply may break: nothing written past the caller's buffer (ASan), and a
// failed exchange leaves the reply buffer and its length untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../link/port/cx_base_port.h"
#include "../link/src/routines.h"

namespace {

class ScriptedPort final : public lumarc::CxBasePort {
  public:
    ScriptedPort(const uint8_t* bytes, size_t size, bool reports)
        : bytes_(bytes), size_(size), reports_(reports) {}

    bool IsOpen() const override { return true; }
    int32_t Write(const uint8_t*, int32_t count) override { return count; }
    // Serial: as many of the remaining bytes as asked. HID: all of them as one report.
    int32_t Read(uint8_t* buffer, int32_t count) override {
        if (count <= 0) {
            return 0;
        }
        size_t n = std::min(size_ - used_, static_cast<size_t>(count));
        if (reports_ && used_ > 0) {
            n = 0;  // one report per exchange
        }
        std::memcpy(buffer, bytes_ + used_, n);
        used_ += n;
        return static_cast<int32_t>(n);
    }
    bool SetTimeouts(uint32_t, uint32_t) override { return true; }
    bool Purge() override { return true; }
    void Close() override {}

  private:
    const uint8_t* bytes_;
    size_t size_;
    size_t used_ = 0;
    bool reports_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const uint32_t command = FUZZ_ROUTINE == 3 ? 0x2000u | data[0] : data[0];
    const int32_t capacity = data[1] * 10;
    const std::vector<uint8_t> request(data[2], 0x5A);
    ScriptedPort port(data + 3, size - 3, FUZZ_ROUTINE != 1);

    // Exactly the caller's capacity on the heap (never null, even for 0), so any write past it
    // is caught.
    std::unique_ptr<uint8_t[]> reply(new uint8_t[static_cast<size_t>(capacity)]);
    std::memset(reply.get(), 0xEE, static_cast<size_t>(capacity));
    int32_t replyLength = -7;
    const lumarc::ReplySink sink{reply.get(), capacity, &replyLength};
    const int32_t requestLength = static_cast<int32_t>(request.size());
    uint32_t status;
#if FUZZ_ROUTINE == 1
    status = lumarc::SerialExchange(port, command, request.data(), requestLength, sink, 0);
#elif FUZZ_ROUTINE == 2
    status = lumarc::HidExchange(port, command, request.data(), requestLength, sink);
#else
    status = lumarc::IdReaderExchange(port, command, request.data(), requestLength, sink);
#endif
    if (status != 0) {
        if (replyLength != -7) {
            std::abort();
        }
        for (int32_t i = 0; i < capacity; ++i) {
            if (reply[i] != 0xEE) {
                std::abort();
            }
        }
    } else if (replyLength < 0 || replyLength > capacity) {
        std::abort();
    }
    return 0;
}
