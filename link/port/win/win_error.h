// The port layer reports open failures as errno values on every platform.
#pragma once

#include <cstdint>

namespace lumarc::win_port {

// The errno value that says what a Win32 error code says: EBUSY for a device held by another
// handle, ENOENT for a missing one, EINVAL, ENOMEM, EIO for anything else.
int ErrnoOf(uint32_t windowsError);

}  // namespace lumarc::win_port
