#include "trace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "lumarc_trace.h"
#include "private_append.h"
#include "process_state.h"

namespace lumarc::trace {
namespace detail {
thread_local bool recording = false;
}  // namespace detail

namespace {

uint64_t MonotonicMicros();

// "<monotonic us> clock - <wall-clock us since 1970> 0x0000": what ties a trace's times to the
// wall clock.
std::string ClockLine() {
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const auto wallMicros = std::chrono::duration_cast<std::chrono::microseconds>(wall).count();
    return std::to_string(MonotonicMicros()) + " clock - " + std::to_string(wallMicros) + " 0x0000";
}

struct Pending {
    uint64_t micros;
    Direction direction;
    std::string hex;
};

// The file named by LUMARC_TRACE, opened once at load. Standard error is never closed.
struct EnvironmentSink {
    std::FILE* file = nullptr;
    bool owned = false;
    EnvironmentSink() {
        const char* name = std::getenv("LUMARC_TRACE");
        if (name == nullptr || *name == '\0') {
            return;
        }
        if (std::strcmp(name, "-") == 0) {
            file = stderr;
        } else {
            // The lines hold every key sent to a card: the file is the owner's alone.
            file = OpenPrivateAppend(name);
            owned = file != nullptr;
        }
        if (file != nullptr) {
            // Lines carry the monotonic clock; this one ties it to the wall clock for a reader.
            std::fprintf(file, "%s\n", ClockLine().c_str());
            std::fflush(file);
        }
    }
    ~EnvironmentSink() {
        if (owned) {
            std::fclose(file);
        }
    }
};

EnvironmentSink& Environment() {
    static EnvironmentSink sink;
    return sink;
}
// Read at load so the first exchange pays nothing for it.
[[maybe_unused]] const bool environmentRead = (Environment(), true);

// The process-wide callback, set by lumarc_set_trace; links on other threads read it.
std::mutex callbackMutex;
lumarc_trace_fn callback = nullptr;
void* callbackContext = nullptr;
// Whether `callback` is set, read without the lock: a link with nothing to trace to pays no
// lock per frame.
std::atomic<bool> callbackSet{false};
// Lines of links on different threads reach the file whole.
std::mutex fileMutex;

// The exchange that runs on this thread.
thread_local std::string device;
thread_local std::vector<Pending> pending;
thread_local lumarc_trace_fn linkFn = nullptr;
thread_local void* linkContext = nullptr;

bool SharedCallbackSet() {
    return callbackSet.load(std::memory_order_acquire);
}

void Emit(const std::string& line, lumarc_trace_fn own, void* ownCtx) {
    if (std::FILE* file = Environment().file) {
        std::lock_guard guard(fileMutex);
        std::fprintf(file, "%s\n", line.c_str());
        std::fflush(file);
    }
    {
        // The callback of this moment, under the lock lumarc_set_trace takes: once it returns,
        // no call on any link, RF_ or handle, hands a line to the old one.
        std::lock_guard guard(callbackMutex);
        if (callback != nullptr) {
            callback(line.c_str(), callbackContext);
        }
    }
    if (own != nullptr) {
        own(line.c_str(), ownCtx);
    }
}

uint64_t MonotonicMicros() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

const char* DirectionName(Direction direction) {
    switch (direction) {
        case Direction::Sent:
            return "tx";
        case Direction::Received:
            return "rx";
        case Direction::Dropped:
            return "drop";
    }
    return "?";
}

// A path with a blank or a control byte would break the fields apart.
std::string EscapedDevice(std::string_view path) {
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out.empty() ? "-" : out;
}

}  // namespace

void detail::Record(Direction direction, const uint8_t* bytes, int32_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    Pending line{MonotonicMicros(), direction, {}};
    if (count <= 0) {
        line.hex = "-";
    } else {
        line.hex.resize(static_cast<size_t>(count) * 2);
        for (int32_t i = 0; i < count; ++i) {
            line.hex[2 * i] = kDigits[bytes[i] >> 4];
            line.hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
        }
    }
    pending.push_back(std::move(line));
}

void Begin(std::string_view path, lumarc_trace_fn fn, void* context) {
    if (Environment().file == nullptr && !SharedCallbackSet() && fn == nullptr) {
        return;
    }
    linkFn = fn;
    linkContext = context;
    device = EscapedDevice(path);
    pending.clear();
    detail::recording = true;
}

void End(uint32_t status) {
    if (!detail::recording) {
        return;
    }
    detail::recording = false;
    char statusText[16];
    std::snprintf(statusText, sizeof statusText, "0x%04X", status);
    std::string line;
    for (const Pending& frame : pending) {
        line = std::to_string(frame.micros);
        line += ' ';
        line += DirectionName(frame.direction);
        line += ' ';
        line += device;
        line += ' ';
        line += frame.hex;
        line += ' ';
        line += statusText;
        Emit(line, linkFn, linkContext);
    }
    pending.clear();
}

void Event(std::string_view what, std::string_view path, std::string_view reason, uint32_t status,
           lumarc_trace_fn fn, void* context) {
    if (Environment().file == nullptr && !SharedCallbackSet() && fn == nullptr) {
        return;
    }
    char statusText[16];
    std::snprintf(statusText, sizeof statusText, "0x%04X", status);
    std::string line = std::to_string(MonotonicMicros());
    line += ' ';
    line += what;
    line += ' ';
    line += EscapedDevice(path);
    line += ' ';
    line += reason.empty() ? "-" : std::string(reason);
    line += ' ';
    line += statusText;
    Emit(line, fn, context);
}

}  // namespace lumarc::trace

extern "C" LUMARC_API void lumarc_set_trace(lumarc_trace_fn fn, void* context) {
    // Lines are handed over under this lock: once this returns, no call of any link still hands
    // one to the old callback.
    std::lock_guard guard(lumarc::trace::callbackMutex);
    lumarc::trace::callback = fn;
    lumarc::trace::callbackContext = context;
    lumarc::trace::callbackSet.store(fn != nullptr, std::memory_order_release);
}
