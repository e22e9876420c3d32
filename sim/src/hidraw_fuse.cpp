// The HID reader as a file served through FUSE and driven like a hidraw node: open, the report
// ioctls (HIDIOCSOUTPUT, HIDIOCGINPUT, HIDIOCGRAWINFO, HIDIOCGRAWNAME), poll, close. FUSE's
// restricted ioctl mode carries them, since each one's size is part of its command number.
// The channel is served on the simulator's I/O thread, so the requests meet the same reader
// engine and the same faults as the virtual HID socket.
#define FUSE_USE_VERSION 35

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "simulator_impl.h"

// Kernel headers before 5.11 lack these.
#ifndef HIDIOCSOUTPUT
#define HIDIOCSOUTPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0B, len)
#endif
#ifndef HIDIOCGINPUT
#define HIDIOCGINPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0A, len)
#endif

namespace lumarcsim {

struct HidrawFile {
    fuse_session* session = nullptr;
    bool mounted = false;
    std::string path;  // the file created as the mount point
    fuse_buf buf{};
    std::string product;
    std::function<void(std::span<const std::uint8_t>)> feed;  // an output report to the reader
    // An input report asked for and not yet answered: the reader answers when it has one.
    fuse_req_t waiting = nullptr;
    std::size_t maxLen = 0;
    // Requests the client gave up on; answered once the request being processed is done.
    std::vector<fuse_req_t> interrupted;
};

void CloseHidrawFile(HidrawFile* file) {
    if (file == nullptr)
        return;
    // A client still waiting learns that the device went away, as from an unplugged node.
    if (file->waiting != nullptr)
        fuse_reply_err(file->waiting, ENODEV);
    if (file->session != nullptr) {
        if (file->mounted)
            fuse_session_unmount(file->session);  // lazy: a client may still hold the file
        fuse_session_destroy(file->session);
    }
    if (!file->path.empty())
        ::unlink(file->path.c_str());
    std::free(file->buf.mem);
    delete file;
}

namespace {

constexpr fuse_ino_t kRoot = FUSE_ROOT_ID;
constexpr std::uint32_t kBusUsb = 0x03;

HidrawFile& Of(fuse_req_t req) {
    return *static_cast<HidrawFile*>(fuse_req_userdata(req));
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    if (ino != kRoot) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct stat st {};
    st.st_ino = ino;
    st.st_mode = S_IFREG | 0600;
    st.st_nlink = 1;
    st.st_uid = ::getuid();
    st.st_gid = ::getgid();
    fuse_reply_attr(req, &st, 0);
}

void Open(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    // Reports are not a byte stream: no page cache, no offsets.
    fi->direct_io = 1;
    fi->nonseekable = 1;
    fuse_reply_open(req, fi);
}

void Release(fuse_req_t req, fuse_ino_t, fuse_file_info*) {
    fuse_reply_err(req, 0);
}

// Runs inside the session's processing: the answer waits until that is done.
void Interrupted(fuse_req_t req, void* data) {
    static_cast<HidrawFile*>(data)->interrupted.push_back(req);
}

void Poll(fuse_req_t req, fuse_ino_t, fuse_file_info*, fuse_pollhandle* ph) {
    // Input comes only through HIDIOCGINPUT: the node is always writable, never readable.
    if (ph != nullptr)
        fuse_pollhandle_destroy(ph);
    fuse_reply_poll(req, POLLOUT | POLLWRNORM);
}

void Ioctl(fuse_req_t req, fuse_ino_t, unsigned int cmd, void*, fuse_file_info*, unsigned flags,
           const void* inBuf, size_t inSize, size_t outSize) {
    HidrawFile& f = Of(req);
    if (flags & FUSE_IOCTL_COMPAT) {
        fuse_reply_err(req, ENOSYS);
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(inBuf);
    const unsigned size = _IOC_SIZE(cmd);
    if (cmd == HIDIOCGRAWINFO) {
        hidraw_devinfo info{};
        info.bustype = kBusUsb;
        info.vendor = static_cast<__s16>(kHidVendorId);
        info.product = static_cast<__s16>(kHidProductId);
        fuse_reply_ioctl(req, 0, &info, sizeof info);
    } else if (cmd == HIDIOCGRAWNAME(size) && size > 0) {
        std::string name = f.product.substr(0, size - 1);
        fuse_reply_ioctl(req, static_cast<int>(name.size()), name.c_str(), name.size() + 1);
    } else if (cmd == HIDIOCSOUTPUT(size) && size > 0 && inSize >= size) {
        fuse_reply_ioctl(req, static_cast<int>(size), nullptr, 0);
        f.feed(std::span<const std::uint8_t>(in, size));
    } else if (cmd == HIDIOCGINPUT(size) && size > 0 && inSize >= size) {
        if (in[0] != 0) {
            fuse_reply_err(req, EINVAL);  // the reader has only report ID 0
            return;
        }
        // One client asks one thing at a time; an earlier request still open was given up.
        if (f.waiting != nullptr)
            fuse_reply_err(f.waiting, EINTR);
        f.waiting = req;
        f.maxLen = std::min<std::size_t>(size, outSize);
        // Answered late, perhaps never: a client that gives up must get its answer at once,
        // or its thread stays in the kernel where not even SIGKILL ends it.
        fuse_req_interrupt_func(req, Interrupted, &f);
    } else {
        fuse_reply_err(req, ENOTTY);
    }
}

const fuse_lowlevel_ops kOps = [] {
    fuse_lowlevel_ops ops{};
    ops.getattr = GetAttr;
    ops.open = Open;
    ops.release = Release;
    ops.ioctl = Ioctl;
    ops.poll = Poll;
    return ops;
}();

}  // namespace

bool Simulator::Impl::OpenHidrawFile(const std::string& path, std::string* what) {
    // The mount point is a fresh file, so nothing that was there before is hidden.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *what = "cannot create " + path;
        return false;
    }
    ::close(fd);
    hidraw.reset(new HidrawFile);
    HidrawFile& f = *hidraw;
    f.path = path;
    f.product = product;
    f.feed = [this](std::span<const std::uint8_t> report) { FeedReport(report); };
    char arg0[] = "lumarc-sim";
    char* argv[] = {arg0, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    f.session = fuse_session_new(&args, &kOps, sizeof kOps, &f);
    fuse_opt_free_args(&args);  // the session may have added to them
    if (f.session == nullptr) {
        errno = 0;
        *what = "cannot start a FUSE session";
        return false;
    }
    if (fuse_session_mount(f.session, path.c_str()) != 0) {
        errno = 0;
        *what = "cannot mount the FUSE file at " + path + " (is /dev/fuse usable?)";
        return false;
    }
    f.mounted = true;
    return true;
}

int Simulator::Impl::HidrawFileFd() const {
    return hidraw && hidraw->session ? fuse_session_fd(hidraw->session) : -1;
}

void Simulator::Impl::ServeHidrawFile() {
    HidrawFile& f = *hidraw;
    const int n = fuse_session_receive_buf(f.session, &f.buf);
    if (n == -ENODEV || n == 0 || fuse_session_exited(f.session)) {
        // Unmounted from outside: nobody can reach the file any more.
        f.mounted = false;
        fuse_session_destroy(f.session);
        f.session = nullptr;
        f.waiting = nullptr;
        return;
    }
    if (n > 0)
        fuse_session_process_buf(f.session, &f.buf);
    for (fuse_req_t req : f.interrupted) {
        if (req == f.waiting) {
            f.waiting = nullptr;
            fuse_reply_err(req, EINTR);
        }
    }
    f.interrupted.clear();
}

void Simulator::Impl::DeliverHidrawFile(std::optional<Clock::time_point>& next) {
    if (!hidraw || hidraw->waiting == nullptr)
        return;
    HidrawFile& f = *hidraw;
    std::optional<Outgoing> out = TakeHidReply(next);
    if (!out)
        return;
    fuse_req_t req = f.waiting;
    f.waiting = nullptr;
    if (out->mode == Outgoing::Mode::HangUp) {
        fuse_reply_err(req, ENODEV);
        return;
    }
    const std::size_t n = std::min(out->bytes.size(), f.maxLen);
    fuse_reply_ioctl(req, static_cast<int>(n), out->bytes.data(), n);
}

}  // namespace lumarcsim
