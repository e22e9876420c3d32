#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cards {

namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string CannotRead(const std::string& path, int reason) {
    return path + ": cannot read the file (" + std::strerror(reason) + ")";
}

}  // namespace

std::optional<std::string> ReadInputFile(const std::string& path, std::size_t limit,
                                         std::string_view kind, std::string* error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        *error = CannotRead(path, errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        *error = CannotRead(path, errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = path + ": not a regular file (" +
                 (S_ISDIR(st.st_mode)                          ? "a directory"
                  : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                  : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                               : "a socket or the like") +
                 "), never read as " + std::string(kind);
        return std::nullopt;
    }
    auto tooLarge = [&](const std::string& size) {
        return path + ": " + size + " bytes, more than the " + std::to_string(limit) + " bytes " +
               std::string(kind) + " may hold";
    };
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        *error = tooLarge(std::to_string(st.st_size));
        return std::nullopt;
    }
    // The file may grow after the size was taken: read one byte past the limit to notice.
    std::string content;
    while (content.size() <= limit) {
        const std::size_t want = std::min(kReadPiece, limit + 1 - content.size());
        const std::size_t had = content.size();
        content.resize(had + want);
        const ssize_t n = ::read(fd.get(), content.data() + had, want);
        if (n < 0 && errno == EINTR) {
            content.resize(had);
            continue;
        }
        if (n < 0) {
            *error = CannotRead(path, errno);
            return std::nullopt;
        }
        content.resize(had + static_cast<std::size_t>(n));
        if (n == 0)
            return content;
    }
    *error = tooLarge("more than " + std::to_string(limit));
    return std::nullopt;
}

}  // namespace cards
