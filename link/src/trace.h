// The frame trace: lines collected during one exchange and written when it ends, to the file
// named by LUMARC_TRACE and to the callback of lumarc_set_trace.
#pragma once

#include <cstdint>
#include <string_view>

#include "lumarc_trace.h"

namespace lumarc::trace {

enum class Direction : uint8_t { Sent, Received, Dropped };

namespace detail {
// True only while an exchange runs on this thread with a sink present. Per thread: links on
// different threads trace side by side.
extern thread_local bool recording;
void Record(Direction direction, const uint8_t* bytes, int32_t count);
}  // namespace detail

// One frame of the exchange that runs now; nothing when no sink listens (a single branch).
inline void Frame(Direction direction, const uint8_t* bytes, int32_t count) {
    if (detail::recording) {
        detail::Record(direction, bytes, count);
    }
}

// Opens an exchange on `device`; a no-op when no sink listens. `linkFn` (may be null) is the
// link's own sink, beside LUMARC_TRACE and the process-wide callback.
void Begin(std::string_view device, lumarc_trace_fn linkFn = nullptr, void* linkContext = nullptr);
// Writes the lines of the exchange with its status.
void End(uint32_t status);
// One line for an event of a link at once: `what` ("open", "close", "scan") in the direction
// field, `reason` (no blanks) in the bytes field.
void Event(std::string_view what, std::string_view device, std::string_view reason, uint32_t status,
           lumarc_trace_fn linkFn = nullptr, void* linkContext = nullptr);

}  // namespace lumarc::trace
