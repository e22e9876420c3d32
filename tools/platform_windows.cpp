#include <windows.h>
// After windows.h: the C runtime's descriptors.
#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <system_error>

#include "cli_support.h"
#include "output.h"
#include "platform.h"
#include "win/owner_only.h"

namespace lumarc_cli {

namespace {

std::string SystemMessage(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

}  // namespace

FILE* OpenTraceFile(const std::string& path) {
    // A protected access list: full access for this user, nobody else.
    lumarc::OwnerOnly security;
    if (!security.ok()) {
        throw Failure(kExitFile,
                      path + ": cannot write the file (" + SystemMessage(security.error()) + ")");
    }
    // The reparse point itself is opened, so a link is seen and refused, never followed.
    HANDLE handle =
        ::CreateFileA(path.c_str(), FILE_APPEND_DATA | READ_CONTROL | WRITE_DAC,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, security.attributes(), OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const DWORD openError = ::GetLastError();
    if (handle == INVALID_HANDLE_VALUE) {
        throw Failure(kExitFile,
                      path + ": cannot write the file (" + SystemMessage(openError) + ")");
    }
    const bool existed = openError == ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(handle);
        throw Failure(kExitFile, path + ": a symbolic link, which the trace never follows");
    }
    // A file that was there may be readable by others: it gets the owner-only list too.
    if (existed && ::GetFileType(handle) == FILE_TYPE_DISK) {
        if (!::SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, security.descriptor())) {
            const DWORD reason = ::GetLastError();
            ::CloseHandle(handle);
            throw Failure(kExitFile, path + ": it cannot be made the owner's only (" +
                                         SystemMessage(reason) + "); the trace holds keys");
        }
    }
    const int fd =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_WRONLY | _O_BINARY);
    FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, "ab");
    if (file == nullptr) {
        if (fd >= 0)
            ::_close(fd);
        else
            ::CloseHandle(handle);
        throw Failure(kExitFile, path + ": cannot write the file");
    }
    return file;
}

void CatchInterrupts(void (*handler)(int)) {
    // The C runtime turns Ctrl-C and Ctrl-Break into these signals on a thread of its own.
    std::signal(SIGINT, handler);
    std::signal(SIGBREAK, handler);
    std::signal(SIGTERM, handler);
}

bool StderrIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

bool FolderTakesNewFiles(const std::string& folder) {
    return ::_access(folder.c_str(), 2) == 0;  // 2: writing
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace lumarc_cli
