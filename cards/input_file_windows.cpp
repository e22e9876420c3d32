#include <windows.h>

#include <algorithm>
#include <system_error>

#include "input_file.h"

namespace cards {

namespace {

constexpr DWORD kReadPiece = 64 * 1024;

std::string CannotRead(const std::string& path, DWORD reason) {
    return path + ": cannot read the file (" +
           std::system_category().message(static_cast<int>(reason)) + ")";
}

std::string NotRegular(const std::string& path, const char* what, std::string_view kind) {
    return path + ": not a regular file (" + what + "), never read as " + std::string(kind);
}

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace

std::optional<std::string> ReadInputFile(const std::string& path, std::size_t limit,
                                         std::string_view kind, std::string* error) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = NotRegular(path, "a directory", kind);
        return std::nullopt;
    }
    const Handle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        *error = CannotRead(path, ::GetLastError());
        return std::nullopt;
    }
    // A pipe or a device (CON, COM1, NUL) would be waited on or read without end.
    switch (::GetFileType(file.get())) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            *error = NotRegular(path, "a FIFO", kind);
            return std::nullopt;
        case FILE_TYPE_CHAR:
            *error = NotRegular(path, "a device", kind);
            return std::nullopt;
        default:
            *error = NotRegular(path, "a socket or the like", kind);
            return std::nullopt;
    }
    auto tooLarge = [&](const std::string& size) {
        return path + ": " + size + " bytes, more than the " + std::to_string(limit) + " bytes " +
               std::string(kind) + " may hold";
    };
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) {
        *error = CannotRead(path, ::GetLastError());
        return std::nullopt;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        *error = tooLarge(std::to_string(size.QuadPart));
        return std::nullopt;
    }
    // The file may grow after the size was taken: read one byte past the limit to notice.
    std::string content;
    while (content.size() <= limit) {
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(kReadPiece, limit + 1 - content.size()));
        const std::size_t had = content.size();
        content.resize(had + want);
        DWORD n = 0;
        if (!::ReadFile(file.get(), content.data() + had, want, &n, nullptr)) {
            *error = CannotRead(path, ::GetLastError());
            return std::nullopt;
        }
        content.resize(had + n);
        if (n == 0)
            return content;
    }
    *error = tooLarge("more than " + std::to_string(limit));
    return std::nullopt;
}

}  // namespace cards
