#include <windows.h>

#include <algorithm>
#include <system_error>

#include "owner_only.h"
#include "private_file.h"

namespace cards {

namespace {

std::string CannotWrite(const std::string& path, DWORD reason) {
    return path + ": cannot write the file (" +
           std::system_category().message(static_cast<int>(reason)) + ")";
}

bool WriteAll(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 20));
        DWORD n = 0;
        if (!::WriteFile(file, content.data(), piece, &n, nullptr))
            return false;
        if (n == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);  // nothing written and no reason given
            return false;
        }
        content.remove_prefix(n);
    }
    return true;
}

}  // namespace

bool WritePrivateFile(const std::string& path, std::string_view content, std::string* error) {
    const std::string temp = path + ".part";
    // Full access for this user, nobody else, whatever the folder would hand down.
    lumarc::OwnerOnly security;
    if (!security.ok()) {
        *error = CannotWrite(path, security.error());
        return false;
    }
    // A .part left by an earlier run (or a link put there) is removed, never written through:
    // the new file is created afresh, with the list above.
    ::DeleteFileA(temp.c_str());
    HANDLE file = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD openError = ::GetLastError();
    if (file == INVALID_HANDLE_VALUE) {
        *error = CannotWrite(path, openError);
        return false;
    }
    // Flushed before the rename, so a power cut never leaves an empty file in place of an
    // older one.
    bool ok = WriteAll(file, content) && ::FlushFileBuffers(file);
    DWORD reason = ok ? 0 : ::GetLastError();
    ::CloseHandle(file);
    if (ok && !::MoveFileExA(temp.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        reason = ::GetLastError();
    }
    if (ok)
        return true;
    *error = CannotWrite(path, reason);
    ::DeleteFileA(temp.c_str());
    return false;
}

}  // namespace cards
