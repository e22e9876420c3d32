// Control lines from a script or a socket client: every line gets one answer line and no
// argument can make the simulator allocate or wait without bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lumarcsim/simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumarcsim::Simulator sim;  // not started: the command language alone
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        bool quit = false;
        const std::string answer = sim.Command(text.substr(start, end - start), &quit);
        if (answer.find('\n') != std::string::npos)
            __builtin_trap();  // one answer line per command
        start = end + 1;
    }
    return 0;
}
