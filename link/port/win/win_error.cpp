/*
 * Folds Win32 error codes into a few errno values; codes not listed, success included, become EIO,
 * so it is meant for use after a failure.
 */
#include "win_error.h"

#include <windows.h>

#include <cerrno>

namespace lumarc::win_port {

int ErrnoOf(uint32_t windowsError) {
    switch (windowsError) {
        // Opening something that another handle holds without sharing gives this code.
        case ERROR_SHARING_VIOLATION:
        case ERROR_ACCESS_DENIED:  // what a COM port held by another handle gives
        case ERROR_BUSY:
            return EBUSY;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_NAME:
        case ERROR_DEV_NOT_EXIST:
            return ENOENT;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

}  // namespace lumarc::win_port
