// A hostile client on the serial line: bytes in chunks and pauses, through the simulator's
// resynchronisation into the reader engine and back into reply frames.
//
// Input: repeated [header][chunk]: header bits 0-5 give the chunk length minus one, bits 6-7 the
// pause before it (0, 20, 200 or 2000 ms of simulated time).
#include <cstddef>
#include <cstdint>

#include "engine.h"
#include "frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumarcsim;
    using Clock = SerialDeframer::Clock;
    static const Scenario scenario = DefaultScenario();
    Engine engine(scenario);
    SerialDeframer deframer;
    Clock::time_point now{};
    const auto byteTime = std::chrono::nanoseconds(1'041'666);  // 9600 baud
    static const int pauses[] = {0, 20, 200, 2000};
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t header = data[at++];
        now += std::chrono::milliseconds(pauses[header >> 6]);
        const std::size_t n = std::min<std::size_t>((header & 0x3F) + 1u, size - at);
        deframer.Feed(std::span<const std::uint8_t>(data + at, n), now);
        at += n;
        std::optional<Clock::time_point> expires;
        while (auto frame = deframer.Next(now, byteTime, std::chrono::milliseconds(100), &expires)) {
            if (frame->bytes.size() > kMaxFrame)
                __builtin_trap();
            Request request = ParseP1(frame->bytes);
            if (!request.intact)
                continue;
            EngineResult r = engine.Execute(request.command, request.data);
            Bytes reply = EncodeP1(static_cast<std::uint8_t>(request.command), request.sequence,
                                   r.status, r.data);
            if (reply.size() < 5)
                __builtin_trap();
        }
    }
    return 0;
}
