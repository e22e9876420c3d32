#include "hidraw_transport.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// Kernel headers before 5.11 lack these.
#ifndef HIDIOCSOUTPUT
#define HIDIOCSOUTPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0B, len)
#endif
#ifndef HIDIOCGINPUT
#define HIDIOCGINPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0A, len)
#endif

namespace lumarc::linux_port {

struct HidrawTransport::Worker {
    explicit Worker(int descriptor) : fd(descriptor) {}

    // The worker's loop: one ioctl per job until told to quit, then the descriptor closes.
    void Run() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return pending || quit; });
            if (quit && !pending) {
                break;
            }
            const unsigned long request = jobRequest;
            lock.unlock();
            // The buffer is the worker's own: a caller that gave up may already be gone.
            const int r = ::ioctl(fd, request, buffer.data());
            const int error = r < 0 ? errno : 0;
            lock.lock();
            result = r;
            resultError = error;
            pending = false;
            changed.notify_all();
            if (quit) {
                break;
            }
        }
        lock.unlock();
        ::close(fd);
    }

    const int fd;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool pending = false;  // a job is waiting or running
    bool quit = false;
    unsigned long jobRequest = 0;
    std::vector<uint8_t> buffer;
    int result = 0;
    int resultError = 0;
};

namespace {

// hidraw reports these once the device is unplugged (ENOTCONN: a device file whose server, a
// FUSE daemon, went away); anything else is a refusal.
bool DeviceGone(int error) {
    return error == ENODEV || error == EIO || error == ESHUTDOWN || error == ENOTCONN;
}

}  // namespace

std::unique_ptr<HidrawTransport> HidrawTransport::Open(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // Two programs on one reader would take each other's input reports.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return nullptr;
    }
    auto worker = std::make_shared<Worker>(fd);
    // The thread holds the state too: after a late call it outlives the transport.
    worker->thread = std::thread([worker] { worker->Run(); });
    return std::unique_ptr<HidrawTransport>(new HidrawTransport(std::move(worker)));
}

HidrawTransport::HidrawTransport(std::shared_ptr<Worker> worker) : worker_(std::move(worker)) {}

HidrawTransport::~HidrawTransport() {
    bool idle = false;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->quit = true;
        idle = !worker_->pending;
        worker_->changed.notify_all();
    }
    // An idle worker ends at once and has closed the descriptor when join returns, so the
    // device can be opened again right away. A stuck one ends when its call does.
    if (idle) {
        worker_->thread.join();
    } else {
        worker_->thread.detach();
    }
}

IoFault HidrawTransport::Call(unsigned long request, uint8_t* buffer, int32_t size,
                              Clock::time_point deadline, int& result) {
    Worker& w = *worker_;
    std::unique_lock lock(w.mutex);
    w.buffer.assign(buffer, buffer + size);
    w.jobRequest = request;
    w.pending = true;
    w.changed.notify_all();
    if (!w.changed.wait_until(lock, deadline, [&w] { return !w.pending; })) {
        stuck_ = true;
        return IoFault::TimedOut;
    }
    if (w.result < 0) {
        return DeviceGone(w.resultError) ? IoFault::Gone : IoFault::Refused;
    }
    std::memcpy(buffer, w.buffer.data(), static_cast<size_t>(size));
    result = w.result;
    return IoFault::None;
}

IoFault HidrawTransport::Output(const uint8_t* report, int32_t count, Clock::time_point deadline) {
    if (stuck_) {
        return IoFault::TimedOut;
    }
    std::vector<uint8_t> copy(report, report + count);
    int result = 0;
    return Call(HIDIOCSOUTPUT(count), copy.data(), count, deadline, result);
}

IoFault HidrawTransport::Input(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                               int32_t& got) {
    got = 0;
    if (stuck_) {
        return IoFault::TimedOut;
    }
    int result = 0;
    const IoFault fault = Call(HIDIOCGINPUT(capacity), report, capacity, deadline, result);
    if (fault == IoFault::None) {
        got = std::min(result, capacity);
    }
    return fault;
}

bool HidrawTransport::HungUp() {
    pollfd p{worker_->fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace lumarc::linux_port
