// The library's side of a virtual HID device, fed arbitrary answers through a real
// SOCK_SEQPACKET socket: CxHid::Write and CxHid::Read (stale answers, answers of the wrong kind,
// truncated and oversized ones) and the describe answer of the enumeration. Checks that a read
// never reports more than its buffer holds or writes past it (ASan), and that a refused or
// missing answer reads as a failure.
//
// Input: a list of answers, each a length byte and that many bytes (a length of 255 takes the
// rest of the input); the device hands them out one per request, in order.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../link/port/cx_hid.h"
#include "../link/port/linux/virtual_hid.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One listening socket for the whole run; each input gets its own connection.
class Device {
  public:
    Device() {
        char folder[] = "/tmp/lumarc-fuzz-hid-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            std::abort();
        }
        folder_ = folder;
        path_ = folder_ + "/reader.sock";
        listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0) {
            std::abort();
        }
        std::atexit([] {
            // The socket file and its folder leave with the process.
            ::unlink(Instance().path_.c_str());
            ::rmdir(Instance().folder_.c_str());
        });
        std::thread([this] { Serve(); }).detach();
    }

    static Device& Instance() {
        static Device* device = new Device();
        return *device;
    }

    const std::string& Path() const { return path_; }

    void Script(std::deque<Bytes> answers) {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
    }

  private:
    void Serve() {
        while (true) {
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            uint8_t request[4096];
            while (::recv(client, request, sizeof request, 0) > 0) {
                Bytes answer;
                {
                    std::lock_guard lock(mutex_);
                    if (answers_.empty()) {
                        answer = {request[0], 1};  // refused: never a silent wait
                    } else {
                        answer = std::move(answers_.front());
                        answers_.pop_front();
                    }
                }
                if (!answer.empty()) {
                    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                }
            }
            ::close(client);
        }
    }

    std::string folder_;
    std::string path_;
    int listener_ = -1;
    std::mutex mutex_;
    std::deque<Bytes> answers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::deque<Bytes> answers;
    for (size_t at = 0; at < size && answers.size() < 8;) {
        size_t n = data[at++];
        if (n == 255 || n > size - at) {
            n = size - at;
        }
        answers.emplace_back(data + at, data + at + n);
        at += n;
    }

    // The describe answer, as the enumeration parses it.
    if (!answers.empty()) {
        if (auto info = lumarc::linux_port::ParseDescribeAnswer(answers.front())) {
            if (info->vendorId > 0xFFFF || info->productId > 0xFFFF) {
                std::abort();
            }
        }
    }

    Device& device = Device::Instance();
    device.Script(answers);
    lumarc::CxHid port;
    if (!port.Open(device.Path())) {
        return 0;
    }
    port.SetAnswerTimeout(20);  // an empty answer stays silent: keep that short
    uint8_t report[65] = {};
    (void)port.Write(report, sizeof report);
    for (int32_t capacity : {65, 7}) {
        std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
        const int32_t got = port.Read(buffer.data(), capacity);
        if (got < 0 || got > capacity || (got == 0 && port.LastFault() == lumarc::IoFault::None)) {
            std::abort();
        }
    }
    return 0;
}
