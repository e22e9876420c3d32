/*
 * Plays the device end of a serial or HID link, so that port code runs against real kernel
 * objects. The pty peer works through a list of steps on its own thread, and two pipes carry
 * one-byte tokens between that thread and the test. The HID peer runs a poll loop on a Unix
 * socket, records each request and sends back what the handler returns. Both join their thread
 * before closing the descriptors it uses. Temporary folders hold the socket and any files a test
 * needs.
 */
#include "peers.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace lumarc::test {
namespace {

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Bound for a peer waiting on the library or the test, so a broken library fails the test,
// never hangs it.
constexpr int kPeerWaitMs = 5000;

// Waits for one byte on `fd`; false when none came within the bound.
bool TakeToken(int fd) {
    pollfd p{fd, POLLIN, 0};
    uint8_t token;
    // A time-out, a poll error and end of file all give false. One token is consumed per call.
    return ::poll(&p, 1, kPeerWaitMs) > 0 && ::read(fd, &token, 1) == 1;
}

}  // namespace

PtyPeer::PtyPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw std::runtime_error("no pty");
    }
    slavePath_ = ::ptsname(master_);
    // On Linux the slave can be opened only after unlockpt. Holding it also keeps the master from
    // reporting a hang-up when the port closes its own side.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0 || ::pipe2(release_, O_CLOEXEC) != 0 || ::pipe2(notice_, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pty");
    }
}

PtyPeer::~PtyPeer() {
    if (thread_.joinable()) {
        thread_.join();
    }
    // Descriptors still at -1 were never opened, or were already closed by a HangUp step.
    for (int fd : {master_, slave_, release_[0], release_[1], notice_[0], notice_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// The token stays in the pipe, so a release given before the script reaches its wait is not lost.
// Each one passes a single step.
void PtyPeer::Release() {
    (void)!::write(release_[1], "r", 1);
}

bool PtyPeer::WaitForNotice() {
    return TakeToken(notice_[0]);
}

// Call Finish() before playing a second script: assigning to a thread that is still joinable ends
// the program.
void PtyPeer::Play(std::vector<Step> steps) {
    thread_ = std::thread([this, steps = std::move(steps)] { Run(steps); });
}

void PtyPeer::Run(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
        switch (step.kind) {
            case Step::Expect: {
                // received_ grows across steps and scripts, so the target is cumulative: two steps
                // of 5 bytes wait for 5, then 10. The read below is capped at what is missing,
                // leaving surplus bytes for the next step.
                size_t want = received_.size() + step.bytes.size();
                while (received_.size() < want) {
                    pollfd p{master_, POLLIN, 0};
                    if (::poll(&p, 1, kPeerWaitMs) <= 0) {
                        // Giving up skips the remaining steps; Finish() then returns fewer bytes
                        // than the test expects.
                        return;
                    }
                    uint8_t buf[256];
                    ssize_t n =
                        ::read(master_, buf, std::min(sizeof(buf), want - received_.size()));
                    if (n <= 0) {
                        return;
                    }
                    received_.insert(received_.end(), buf, buf + n);
                }
                break;
            }
            case Step::Send:
                if (step.delayMs > 0) {
                    SleepMs(step.delayMs);
                }
                if (::write(master_, step.bytes.data(), step.bytes.size()) < 0) {
                    return;
                }
                break;
            case Step::SendPaced:
                for (size_t i = 0; i < step.bytes.size(); ++i) {
                    if (i > 0) {
                        SleepMs(step.gapMs);
                    }
                    if (::write(master_, &step.bytes[i], 1) != 1) {
                        return;
                    }
                }
                break;
            case Step::HangUp:
                ::close(master_);
                master_ = -1;
                return;
            case Step::AwaitRelease:
                // The result is ignored: without a release the script goes on after the bound.
                TakeToken(release_[0]);
                break;
            case Step::AwaitTaken: {
                // A poll of the slave side counts what the kernel still has to queue, too.
                const auto bound = Clock::now() + std::chrono::milliseconds(kPeerWaitMs);
                // Both slave descriptors share one input queue. Polling without reading shows when
                // the port has emptied it and takes nothing from it.
                pollfd p{slave_, POLLIN, 0};
                while (::poll(&p, 1, 0) > 0 && Clock::now() < bound) {
                    SleepMs(1);
                }
                break;
            }
            case Step::Notify:
                (void)!::write(notice_[1], "n", 1);
                break;
        }
    }
}

// received_ has no lock; the join is what makes reading it here sound.
Bytes PtyPeer::Finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return received_;
}

HidPeer::HidPeer(Handler handler) : handler_(std::move(handler)) {
    char pattern[] = "/tmp/lumarc-hid-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no temp dir");
    }
    dir_ = pattern;
    path_ = dir_ + "/reader.sock";
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 8) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("no socket");
    }
    // Started last, when the socket already listens and every member exists. A client can connect
    // as soon as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
}

// Serve() polls without a time limit, so this byte is what wakes and ends it.
HidPeer::~HidPeer() {
    (void)!::write(stopPipe_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    std::filesystem::remove_all(dir_);
}

void HidPeer::Serve() {
    // Slot 0 is the stop pipe, slot 1 the listener, and clients follow from slot 2.
    std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    while (true) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // revents starts at 0, so the loop below skips the new client until the next poll.
                fds.push_back({client, POLLIN, 0});
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            Bytes request(8192);
            ssize_t n = ::recv(fds[i].fd, request.data(), request.size(), 0);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<long>(i));
                // Erasing moves the next client into slot i, so step back to visit it. i is at
                // least 2 and cannot wrap.
                --i;
                continue;
            }
            request.resize(static_cast<size_t>(n));
            {
                // The lock ends before the handler runs, so a handler may call Requests().
                // Recording comes before the answer, so a client holding its answer finds its
                // request listed.
                std::lock_guard guard(mutex_);
                requests_.push_back(request);
            }
            // The handler runs on this thread. MSG_NOSIGNAL keeps a client that has gone away from
            // killing the process with SIGPIPE.
            if (auto answer = handler_(request)) {
                ::send(fds[i].fd, answer->data(), answer->size(), MSG_NOSIGNAL);
            }
        }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
        ::close(fds[i].fd);
    }
}

std::vector<Bytes> HidPeer::Requests() {
    std::lock_guard guard(mutex_);
    return requests_;
}

// Ids go high byte first, and the message's end marks the name's end: 0x0483, 0x5750 and "QM" give
// 'D' 04 83 57 50 'Q' 'M'.
Bytes HidPeer::Describe(uint16_t vendor, uint16_t product, const std::string& name) {
    Bytes answer(5 + name.size());
    answer[0] = 'D';
    answer[1] = static_cast<uint8_t>(vendor >> 8);
    answer[2] = static_cast<uint8_t>(vendor);
    answer[3] = static_cast<uint8_t>(product >> 8);
    answer[4] = static_cast<uint8_t>(product);
    for (size_t i = 0; i < name.size(); ++i) {
        answer[5 + i] = static_cast<uint8_t>(name[i]);
    }
    return answer;
}

TempDir::TempDir() {
    char pattern[] = "/tmp/lumarc-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no temp dir");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::filesystem::remove_all(path_);
}

void TempDir::Write(const std::string& relative, const std::string& content) const {
    // An absolute path would replace path_ here and land outside the folder.
    std::filesystem::path p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

void TempDir::Mkdir(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(path_) / relative);
}

void TempDir::Symlink(const std::string& target, const std::string& relative) const {
    std::filesystem::path p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    // The target is stored as given and need not exist; a relative one is resolved from the link's
    // own folder.
    std::filesystem::create_symlink(target, p);
}

}  // namespace lumarc::test
