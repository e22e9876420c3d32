// A hostile client on the virtual HID device: output reports of any length and content, through
// the simulator's reassembly into the reader engine (both protocols) and back into replies.
//
// Input: repeated [length][report bytes]: one output report each (report ID position first).
#include <cstddef>
#include <cstdint>

#include "engine.h"
#include "frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumarcsim;
    static const Scenario scenario = DefaultScenario();
    Engine engine(scenario);
    HidReassembler reassembler;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t want = data[at++];
        const std::size_t n = std::min(want, size - at);
        auto frame = reassembler.Feed(std::span<const std::uint8_t>(data + at, n));
        at += n;
        if (!frame)
            continue;
        if (frame->bytes.size() > kMaxFrame)
            __builtin_trap();
        Request request = frame->protocol2 ? ParseP2(frame->bytes) : ParseP1(frame->bytes);
        if (!request.intact)
            continue;
        std::uint16_t command = request.command;
        if (frame->protocol2 && (command >> 8) == 0xF0)
            command &= 0xFF;
        EngineResult r = engine.Execute(command, request.data);
        Bytes reply = frame->protocol2
                          ? EncodeP2(r.status == 0 ? r.successSw3 : r.status, r.data)
                          : EncodeP1(static_cast<std::uint8_t>(request.command), request.sequence,
                                     r.status, r.data);
        if (reply.empty())
            __builtin_trap();
    }
    return 0;
}
