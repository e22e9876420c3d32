// Scenario text from anyone: the loader must refuse with a message or give cards the reader
// engine can serve.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumarcsim;
    std::string error;
    // No folder: relative photo and fingerprint files cannot be found.
    auto scenario = ParseScenario(std::string(reinterpret_cast<const char*>(data), size),
                                  "/nonexistent-fuzz-folder", &error);
    if (!scenario) {
        if (error.empty())
            __builtin_trap();  // every refusal says why
        return 0;
    }
    Engine engine(*scenario);
    const std::pair<std::uint16_t, Bytes> requests[] = {
        {0x10, {0x01}}, {0x11, {0x04, 0x60, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x12, {0x04, 0x04}}, {0x1A, {0x0E, 0x04}}, {0x41, {0xF9}}, {0x41, {0x5A}},
        {0x43, {0x00, 0xB0, 0x00, 0x00, 0x00}}, {0x30, {0x00}}, {0x2001, {}}, {0x2002, {}},
        {0x3010, {}}, {0x68, {0x00}}, {0x46, {0x00, 0x00}}, {0x47, {0x00, 0xB0, 0x00, 0x00, 0x10}},
    };
    for (const auto& [command, request] : requests)
        engine.Execute(command, request);
    for (const auto& card : scenario->cards) {
        if (card.family == CardFamily::Iso15693 && card.uid.size() == 8) {
            Bytes read{0x00, 0x00};
            read.insert(read.end(), card.uid.begin(), card.uid.end());
            engine.Execute(0x34, read);
            engine.Execute(0x3C, card.uid);
        }
    }
    return 0;
}
