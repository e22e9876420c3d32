#include <WltRS.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "photo_file.h"

namespace wlt {

namespace {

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

}  // namespace

int ReadFileStart(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return WLT_ERR_UNREADABLE;
    struct stat st {};
    // A FIFO or a device could block or never end; only plain files are photos.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return WLT_ERR_UNREADABLE;

    bytes.assign(limit, 0);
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
    return WLT_OK;
}

int ReplaceFileBeside(const char* path, const std::string& name,
                      const std::vector<std::uint8_t>& data) {
    static std::atomic<unsigned> serial{0};
    const std::string prefix = FolderPrefix(path);
    const std::string folder = prefix.empty() ? "." : prefix;
    const std::string target = prefix + name;

    RemoveStaleTemporaries(folder, name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp =
            prefix + TempName(name, static_cast<unsigned long>(::getpid()), serial.fetch_add(1));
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

}  // namespace wlt
