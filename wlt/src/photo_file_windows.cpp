#include <WltRS.h>
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "owner_only.h"
#include "photo_file.h"

namespace wlt {

namespace {

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    bool Close() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(h) != 0;
    }

  private:
    HANDLE h_;
};

bool WriteAll(HANDLE file, const std::vector<std::uint8_t>& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD n = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
        if (!::WriteFile(file, data.data() + done, piece, &n, nullptr) || n == 0)
            return false;
        done += n;
    }
    return true;
}

bool ProcessGone(unsigned long pid) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

// Seconds since the file was last written, from the listing's times (100 ns units).
std::time_t AgeOf(const FILETIME& written) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const unsigned long long a = ticks(now), b = ticks(written);
    return a > b ? static_cast<std::time_t>((a - b) / 10000000ull) : 0;
}

// Removes temporary files that a killed GetBmp left in the folder: our own name pattern only,
// plain files only (no links), whose writer is gone or which are long past any write.
void RemoveStaleTemporaries(const std::string& prefix, const std::string& name) {
    WIN32_FIND_DATAA entry{};
    HANDLE find = ::FindFirstFileA((prefix + "." + name + ".*.tmp").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const long pid = TempOwner(entry.cFileName, name);
        if (pid <= 0 || static_cast<unsigned long>(pid) == ::GetCurrentProcessId() ||
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            continue;
        }
        if (ProcessGone(static_cast<unsigned long>(pid)) ||
            AgeOf(entry.ftLastWriteTime) > kStaleAge) {
            ::DeleteFileA((prefix + entry.cFileName).c_str());
        }
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
}

}  // namespace

int ReadFileStart(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    Handle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    // A pipe or a device could block or never end; only plain files are photos.
    if (file.get() == INVALID_HANDLE_VALUE || ::GetFileType(file.get()) != FILE_TYPE_DISK)
        return WLT_ERR_UNREADABLE;

    bytes.assign(limit, 0);
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n,
                        nullptr)) {
            return WLT_ERR_UNREADABLE;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return WLT_OK;
}

int ReplaceFileBeside(const char* path, const std::string& name,
                      const std::vector<std::uint8_t>& data) {
    static std::atomic<unsigned> serial{0};
    const std::string prefix = FolderPrefix(path);
    const std::string target = prefix + name;

    // The bitmap is the card holder's photo: full access for its owner, nobody else, whatever
    // the folder would hand down.
    lumarc::OwnerOnly security;
    if (!security.ok())
        return WLT_ERR_WRITE;
    RemoveStaleTemporaries(prefix, name);
    int result = WLT_ERR_WRITE;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp =
            prefix + TempName(name, ::GetCurrentProcessId(), serial.fetch_add(1));
        // CREATE_NEW: never write through a file or link someone else put there.
        Handle file(::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            break;
        }
        const bool written = WriteAll(file.get(), data) && ::FlushFileBuffers(file.get());
        const bool closed = file.Close();
        if (written && closed &&
            ::MoveFileExA(temp.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            result = WLT_OK;
        } else {
            ::DeleteFileA(temp.c_str());
        }
        break;
    }
    return result;
}

}  // namespace wlt
