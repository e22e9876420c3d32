// The frame trace: lines collected during one exchange and written when it ends, to the file
// named by LUMARC_TRACE and to the callback of lumarc_set_trace.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumarc::trace {

enum class Direction : uint8_t { Sent, Received, Dropped };

namespace detail {
// True only while an exchange runs with a sink present; read without the lock's help because
// every writer holds the export lock.
extern bool recording;
void Record(Direction direction, const uint8_t* bytes, int32_t count);
}  // namespace detail

// One frame of the exchange that runs now; nothing when no sink listens (a single branch).
inline void Frame(Direction direction, const uint8_t* bytes, int32_t count) {
    if (detail::recording) {
        detail::Record(direction, bytes, count);
    }
}

// Opens an exchange on `device`; a no-op when no sink listens.
void Begin(std::string_view device);
// Writes the lines of the exchange with its status.
void End(uint32_t status);

}  // namespace lumarc::trace
