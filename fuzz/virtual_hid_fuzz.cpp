// The library's side of a virtual HID device, fed arbitrary answers through a real
// SOCK_SEQPACKET socket: CxHid::Write and CxHid::Read (stale answers, answers of the wrong kind,
// truncated and oversized ones) and the describe answer of the enumeration. Checks that a read
// never reports more than its buffer holds or writes past it (ASan), and that a refused or
// missing answer reads as a failure.
//
// Input: a list of answers, each a length byte and that many bytes (a length of 255 takes the
// rest of the input); the device hands them out one per request, in order. An empty answer is
// silence.
//
// No call ever waits out a time-out, so a run takes microseconds: an answer the port skips
// (another kind, or too long to take) is followed by a refusal of the kind asked for, and a
// call whose answer is silence is made with a time-out that has already passed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../link/port/cx_hid.h"
#include "../link/port/linux/virtual_hid.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The largest answer the port takes; a longer one is skipped like an answer of another kind.
constexpr size_t kLargestAnswer = 4096;
constexpr size_t kMostAnswers = 8;

struct Answer {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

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

    // The answers point into the input, which lives while the run lasts. The device thread
    // takes no memory of its own: an allocation freed after the run ends would look like a leak
    // to the fuzzer and cost a leak check per run.
    void Script(const std::vector<Answer>& answers) {
        std::lock_guard lock(mutex_);
        count_ = std::min(answers.size(), script_.size());
        std::copy_n(answers.begin(), count_, script_.begin());
        next_ = 0;
        handled_ = 0;
    }

    // Waits until the device has taken `requests` requests of this run: a silent one is asked
    // without waiting, and must not take an answer of the next run's script.
    void WaitUntilHandled(size_t requests) {
        std::unique_lock lock(mutex_);
        handledChanged_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return handled_ >= requests; });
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
                const uint8_t refusal[] = {request[0], 1};
                Answer answer{refusal, sizeof refusal};  // once the script is spent
                {
                    std::lock_guard lock(mutex_);
                    if (next_ < count_) {
                        answer = script_[next_++];
                    }
                }
                // An empty answer is silence: the caller asked with no time to wait.
                if (answer.size != 0) {
                    const bool skipped =
                        answer.bytes[0] != request[0] || answer.size > kLargestAnswer;
                    ::send(client, answer.bytes, answer.size, MSG_NOSIGNAL);
                    if (skipped) {
                        ::send(client, refusal, sizeof refusal, MSG_NOSIGNAL);
                    }
                }
                std::lock_guard lock(mutex_);
                ++handled_;
                handledChanged_.notify_all();
            }
            ::close(client);
        }
    }

    std::string folder_;
    std::string path_;
    int listener_ = -1;
    std::mutex mutex_;
    std::array<Answer, kMostAnswers> script_{};
    size_t count_ = 0;
    size_t next_ = 0;
    size_t handled_ = 0;
    std::condition_variable handledChanged_;
};

// One connection for the whole run, as a program keeps its reader open: the answers of one
// input never reach the next (the port drains what is left before each request).
lumarc::CxHid& OpenPort(const std::string& path) {
    static lumarc::CxHid* port = new lumarc::CxHid();
    if (!port->IsOpen() || port->HungUp()) {
        if (!port->Open(path)) {
            std::abort();
        }
    }
    return *port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Answer> answers;
    for (size_t at = 0; at < size && answers.size() < kMostAnswers;) {
        size_t n = data[at++];
        if (n == 255 || n > size - at) {
            n = size - at;
        }
        answers.push_back({data + at, n});
        at += n;
    }

    // The describe answer, as the enumeration parses it.
    if (!answers.empty()) {
        const Bytes describe(answers[0].bytes, answers[0].bytes + answers[0].size);
        if (auto info = lumarc::linux_port::ParseDescribeAnswer(describe)) {
            if (info->vendorId > 0xFFFF || info->productId > 0xFFFF) {
                std::abort();
            }
        }
    }

    Device& device = Device::Instance();
    device.Script(answers);
    lumarc::CxHid& port = OpenPort(device.Path());
    // Request n takes answer n: a silent one is asked with a deadline already passed, every
    // other one always gets an answer of its kind, so the long time-out is never waited out.
    size_t request = 0;
    auto nextAnswerIsSilent = [&] {
        const bool silent = request < answers.size() && answers[request].size == 0;
        ++request;
        port.SetAnswerTimeout(silent ? 0 : lumarc::CxHid::kDefaultAnswerMs);
    };
    uint8_t report[65] = {};
    nextAnswerIsSilent();
    (void)port.Write(report, sizeof report);
    for (int32_t capacity : {65, 7}) {
        nextAnswerIsSilent();
        std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
        const int32_t got = port.Read(buffer.data(), capacity);
        if (got < 0 || got > capacity || (got == 0 && port.LastFault() == lumarc::IoFault::None)) {
            std::abort();
        }
    }
    device.WaitUntilHandled(request);
    return 0;
}
