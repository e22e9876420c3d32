// Small helpers every family file of the engine uses.
#pragma once

#include "engine.h"

namespace lumarcsim {

using Span = std::span<const std::uint8_t>;

// Builds the results that handlers return and groups card families; a handler needing another
// success byte changes successSw3 on what Ok returns, as IdFind does with 0x9F.
inline EngineResult Ok(Bytes data = {}) {
    return EngineResult{0, 0x90, std::move(data)};
}
inline EngineResult Fail(std::uint8_t code) {
    return EngineResult{code, 0x90, {}};
}

inline bool IsMifare(CardFamily f) {
    return f == CardFamily::Mifare1K || f == CardFamily::Mifare4K || f == CardFamily::MifareMini ||
           f == CardFamily::Mifare2K;
}
inline bool IsTypeA(CardFamily f) {
    return IsMifare(f) || f == CardFamily::Ultralight || f == CardFamily::TypeA4;
}

}  // namespace lumarcsim
