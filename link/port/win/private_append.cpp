#include "../private_append.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "owner_only.h"

namespace lumarc {

std::FILE* OpenPrivateAppend(const char* name) {
    // Protected from the folder's inherited entries: full access for this user, no one else.
    OwnerOnly security;
    if (!security.ok())
        return nullptr;
    // The reparse point itself, not what it points to: a link is refused below.
    HANDLE handle =
        ::CreateFileA(name, FILE_APPEND_DATA | READ_CONTROL | WRITE_DAC,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, security.attributes(), OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const bool created = handle != INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION information{};
    bool usable = handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
                  ::GetFileInformationByHandle(handle, &information) &&
                  (information.dwFileAttributes &
                   (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    // A file that was there already gets the owner-only access list too.
    if (usable && !created) {
        usable = ::SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION,
                                           security.descriptor()) != 0;
    }
    if (!usable) {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
        return nullptr;
    }
    const int fd =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "ab");
    if (file == nullptr) {
        ::_close(fd);
    }
    return file;
}

}  // namespace lumarc
