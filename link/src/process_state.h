// What the library holds for the whole process, beside the state of each connection.
#pragma once

#include <mutex>

namespace lumarc {

// Held by every RF_ export for its whole body: one call at a time, never two interleaved frames.
std::mutex& ExportMutex();

}  // namespace lumarc
