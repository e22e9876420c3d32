// Ultralight (after the MF0ICU1 datasheet): pages of 4 bytes, lock bits, the OTP page.
#include <algorithm>

#include "engine.h"
#include "engine_common.h"

namespace lumarcsim {

std::span<const Engine::Command> Engine::UltralightCommands() {
    static constexpr Command kTable[] = {
        {0x1A, &Engine::UlRead, OnRefusal::EndSelection},
        {0x1B, &Engine::UlWrite, OnRefusal::EndSelection},
    };
    return kTable;
}

EngineResult Engine::UlRead(Span d) {
    if (d.size() != 2 || d[1] == 0 || d[1] > 16)
        return Fail(status::kBadRequest);
    Card* c = Selected();
    if (c == nullptr)
        return Fail(status::kNoCard);
    if (c->spec.family != CardFamily::Ultralight)
        return Fail(status::kNotSupported);
    int first = d[0], count = d[1];
    if (first > 15)
        return Fail(status::kOutOfRange);
    // The card's READ answers four pages and rolls over from page 15 to page 0.
    const auto& m = c->spec.memory;
    Bytes out;
    for (int i = 0; i < count; ++i) {
        auto page = m.begin() + (first + i) % 16 * 4;
        out.insert(out.end(), page, page + 4);
    }
    return Ok(out);
}

EngineResult Engine::UlWrite(Span d) {
    if (d.size() < 5 || (d.size() - 1) % 4 != 0)
        return Fail(status::kBadRequest);
    Card* c = Selected();
    if (c == nullptr)
        return Fail(status::kNoCard);
    if (c->spec.family != CardFamily::Ultralight)
        return Fail(status::kNotSupported);
    int first = d[0];
    int count = static_cast<int>((d.size() - 1) / 4);
    if (first + count > 16)
        return Fail(status::kOutOfRange);
    auto& m = c->spec.memory;
    const std::uint8_t lock0 = m[10], lock1 = m[11];
    auto pageLocked = [&](int p) {
        if (p < 2)
            return true;  // UID pages are programmed at manufacture
        if (p == 2)
            return false;
        if (p == 3)
            return (lock0 & 0x08) != 0;
        if (p < 8)
            return (lock0 >> p & 1) != 0;
        return (lock1 >> (p - 8) & 1) != 0;
    };
    for (int p = first; p < first + count; ++p) {
        if (pageLocked(p))
            return Fail(status::kLocked);
    }
    for (int i = 0; i < count; ++i) {
        int p = first + i;
        Span in = d.subspan(1 + 4 * static_cast<std::size_t>(i), 4);
        std::uint8_t* page = &m[static_cast<std::size_t>(p) * 4];
        if (p == 2) {
            // Only the lock bytes change, and only by setting bits; block-locking bits freeze
            // their lock bits (BL-OTP: L-OTP; BL4-9: L4..L9; BL10-15: L10..L15).
            std::uint8_t frozen0 = 0, frozen1 = 0;
            if (lock0 & 0x01)
                frozen0 |= 0x08;
            if (lock0 & 0x02) {
                frozen0 |= 0xF0;
                frozen1 |= 0x03;
            }
            if (lock0 & 0x04)
                frozen1 |= 0xFC;
            page[2] = static_cast<std::uint8_t>(page[2] | (in[2] & ~frozen0));
            page[3] = static_cast<std::uint8_t>(page[3] | (in[3] & ~frozen1));
        } else if (p == 3) {
            for (int k = 0; k < 4; ++k)
                page[k] |= in[static_cast<std::size_t>(k)];  // one-time programmable
        } else {
            std::copy(in.begin(), in.end(), page);
        }
    }
    return Ok();
}

}  // namespace lumarcsim
