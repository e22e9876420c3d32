// GetBmp: encoded identity-card photo (WebP) to "id.bmp" beside it.

#include <WltRS.h>
#include <webp/decode.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "bmp.h"

namespace {

constexpr int kWidth = WLT_PHOTO_WIDTH;
constexpr int kHeight = WLT_PHOTO_HEIGHT;
constexpr int kStride = kWidth * 3;

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now so the caller sees the error of the final flush.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Reads the whole photo file. One byte more than the limit is asked for so an over-long file
// is told apart from one of exactly the limit.
int ReadPhotoFile(const char* path, std::vector<std::uint8_t>& bytes) {
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return WLT_ERR_UNREADABLE;
    struct stat st {};
    // A FIFO or a device could block or never end; only plain files are photos.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return WLT_ERR_UNREADABLE;

    bytes.assign(WLT_MAX_BYTES + 1, 0);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return WLT_ERR_UNREADABLE;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    if (got == 0 || got > WLT_MAX_BYTES)
        return WLT_ERR_LENGTH;
    return WLT_OK;
}

int DecodePhoto(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& rgb) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
        features.has_animation) {
        return WLT_ERR_MALFORMED;
    }
    // Checked before decoding: a header may announce any size up to 16383 x 16383.
    if (features.width != kWidth || features.height != kHeight)
        return WLT_ERR_DIMENSIONS;

    rgb.assign(static_cast<std::size_t>(kStride) * kHeight, 0);
    if (WebPDecodeRGBInto(bytes.data(), bytes.size(), rgb.data(), rgb.size(), kStride) == nullptr) {
        return WLT_ERR_MALFORMED;
    }
    return WLT_OK;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary files are named ".<name>.<pid>.<serial>.tmp".
std::string TempName(const std::string& name, long pid, unsigned serial) {
    return "." + name + "." + std::to_string(pid) + "." + std::to_string(serial) + ".tmp";
}

// The writer's process id when entry is one of our temporary names for `name`, else -1.
long TempOwner(std::string_view entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    const std::string_view suffix = ".tmp";
    if (entry.size() <= prefix.size() + suffix.size() || entry.substr(0, prefix.size()) != prefix ||
        entry.substr(entry.size() - suffix.size()) != suffix) {
        return -1;
    }
    const std::string_view middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const auto dot = middle.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 9 || dot + 1 == middle.size() ||
        middle.find_first_not_of("0123456789.") != std::string_view::npos ||
        middle.find('.', dot + 1) != std::string_view::npos) {
        return -1;
    }
    return std::stol(std::string(middle.substr(0, dot)));
}

// No call writes for longer than this; an older temporary file is left over whatever its pid
// now names (process ids are reused).
constexpr std::time_t kStaleAge = 10 * 60;

// Removes temporary files that a killed GetBmp left in the folder: our own name pattern only,
// regular files of this user only, whose writer is gone or which are long past any write.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int dirFd = ::dirfd(dir);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = TempOwner(entry->d_name, name);
        if (pid <= 0 || pid == ::getpid())
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        const bool writerGone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (writerGone || now - st.st_mtime > kStaleAge)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Writes data as folder/name through a temporary file in the same folder, so the name only
// ever holds a complete file, and a crash right after the rename cannot leave it empty.
int ReplaceFile(const std::string& folder, const std::string& name,
                const std::vector<std::uint8_t>& data) {
    static std::atomic<unsigned> serial{0};
    const std::string base = (folder == "/" ? "" : folder) + "/";
    const std::string target = base + name;

    RemoveStaleTemporaries(folder, name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = base + TempName(name, ::getpid(), serial.fetch_add(1));
        // O_EXCL: never write through a file or link someone else put there. 0600: the bitmap
        // is the card holder's photo.
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            return WLT_ERR_WRITE;
        }
        const bool written = WriteAll(fd.get(), data) && ::fsync(fd.get()) == 0;
        const bool closed = fd.Close();
        if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
            ::unlink(temp.c_str());
            return WLT_ERR_WRITE;
        }
        // The rename itself reaches the disk with the folder.
        Fd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dirFd.get() >= 0)
            ::fsync(dirFd.get());
        return WLT_OK;
    }
    return WLT_ERR_WRITE;
}

int GetBmpImpl(const char* path, int mode) {
    if (path == nullptr || path[0] == '\0' || mode != WLT_MODE_BMP_FILE)
        return WLT_ERR_ARGUMENT;

    std::vector<std::uint8_t> bytes;
    if (const int rc = ReadPhotoFile(path, bytes); rc != WLT_OK)
        return rc;

    std::vector<std::uint8_t> rgb;
    if (const int rc = DecodePhoto(bytes, rgb); rc != WLT_OK)
        return rc;

    return ReplaceFile(FolderOf(path), "id.bmp", wlt::EncodeBmp24(rgb.data(), kWidth, kHeight));
}

}  // namespace

extern "C" WLT_API int GetBmp(const char* path, int mode) {
    // No exception may cross the C boundary; the only one possible here is out of memory.
    try {
        return GetBmpImpl(path, mode);
    } catch (...) {
        return WLT_ERR_WRITE;
    }
}
