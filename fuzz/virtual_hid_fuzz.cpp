// The library's side of a virtual HID device: the transport's answer handling (stale answers,
// answers of the wrong kind, truncated and oversized ones) behind Output and Input, and the
// describe answer of the enumeration. Checks that a read never reports more than its buffer
// holds or writes past it (ASan), and that a refused or missing answer reads as a failure.
//
// Input: a list of answers, each a length byte and that many bytes (a length of 255 takes the
// rest of the input); request n takes answer n. An empty answer is silence.
//
// The harness is the device itself, on the far end of a socket pair: before each request's
// answer handling it queues that request's answer, so no thread hands anything over and no
// call waits. An answer the transport skips (another kind, or too long to take) is followed by
// a refusal of the kind asked for; a silent request is handled with a deadline already passed.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../link/port/linux/virtual_hid.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The largest answer the transport takes; a longer one is skipped like one of another kind.
constexpr size_t kLargestAnswer = 4096;
constexpr size_t kMostAnswers = 8;

struct Answer {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// One connection for the whole run, as a program keeps its reader open.
struct Pair {
    Pair() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            std::abort();
        }
        device = ends[1];
        transport = new lumarc::linux_port::VirtualHidTransport(ends[0]);
    }
    int device = -1;
    lumarc::linux_port::VirtualHidTransport* transport = nullptr;
};

Pair& Connection() {
    static Pair* pair = new Pair();
    return *pair;
}

// Queues the device's answer to a request of `kind` (a refusal once the script is spent); the
// deadline its handling gets.
Clock::time_point Queue(int device, uint8_t kind, const Answer* answer) {
    const uint8_t refusal[] = {kind, 1};
    if (answer == nullptr) {
        ::send(device, refusal, sizeof refusal, MSG_NOSIGNAL | MSG_DONTWAIT);
        return Clock::now() + std::chrono::seconds(5);
    }
    if (answer->size == 0) {
        return Clock::time_point::min();  // silence: nothing to wait for
    }
    const bool skipped = answer->bytes[0] != kind || answer->size > kLargestAnswer;
    const bool sent = ::send(device, answer->bytes, answer->size, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
    if (skipped || !sent) {
        ::send(device, refusal, sizeof refusal, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return Clock::now() + std::chrono::seconds(5);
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

    Pair& pair = Connection();
    // What an earlier run left (a refusal after an answer the size of the whole socket
    // buffer) must not reach this one.
    pair.transport->DiscardStale();
    size_t request = 0;
    auto deadlineFor = [&](uint8_t kind) {
        const Answer* answer = request < answers.size() ? &answers[request] : nullptr;
        ++request;
        return Queue(pair.device, kind, answer);
    };
    if (pair.transport->TakeOutputAnswer(deadlineFor('O')) == lumarc::IoFault::None &&
        request <= answers.size() && answers[request - 1].size < 2) {
        std::abort();  // an answer without its status byte taken as accepted
    }
    for (int32_t capacity : {65, 7}) {
        std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
        int32_t got = -1;
        const lumarc::IoFault fault =
            pair.transport->TakeInputAnswer(buffer.data(), capacity, deadlineFor('I'), got);
        if (got < 0 || got > capacity || (fault != lumarc::IoFault::None && got != 0)) {
            std::abort();
        }
    }
    return 0;
}
