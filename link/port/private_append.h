// Files the library writes that hold secrets (the trace holds every key sent to a card).
#pragma once

#include <cstdio>

namespace lumarc {

// Opens `name` for appending, created readable and writable by its owner alone, never reached
// through a symbolic link; a file that others could read is narrowed before the first line.
// Anything but a regular file is left alone: nothing.
std::FILE* OpenPrivateAppend(const char* name);

}  // namespace lumarc
