// Reader control and the Type A field: the search and halt every Type A family answers.
#include <algorithm>

#include "engine.h"
#include "engine_common.h"

namespace lumarcsim {

std::span<const Engine::Command> Engine::ReaderCommands() {
    // These rows name no OnRefusal and so take the default of Command, unlike the card commands,
    // which ask for EndSelection.
    static constexpr Command kTable[] = {
        {0xF1, &Engine::ReaderInfo},  // information text
        {0x05, &Engine::Parameters},  // read or write the parameter record
        {0x04, &Engine::BeepLed},
        {0x10, &Engine::FindTypeA},  // REQA / WUPA, anticollision, select
        {0x1F, &Engine::HaltTypeA},
    };
    return kTable;
}

EngineResult Engine::ReaderInfo(Span d) {
    if (!d.empty())
        return Fail(status::kBadRequest);
    return Ok(Bytes(info_.begin(), info_.end()));
}

EngineResult Engine::Parameters(Span d) {
    if (d.empty())
        return Fail(status::kBadRequest);
    // A first byte of 0 reads the record; 1 followed by eight bytes replaces it. Both answer with
    // the record as it now stands.
    if (d[0] == 0x00 && d.size() == 1)
        return Ok(Bytes(params_.begin(), params_.end()));
    if (d[0] == 0x01 && d.size() == 9) {
        Span r = d.subspan(1);
        // Baud code 1..6, work mode 0..2, output style 0..8; the rest is free.
        if (r[0] < 1 || r[0] > 6 || r[2] > 2 || r[5] > 8)
            return Fail(status::kBadRequest);
        // Copied only after the checks, so a refused record leaves the old one whole.
        std::copy(r.begin(), r.end(), params_.begin());
        return Ok(Bytes(params_.begin(), params_.end()));
    }
    return Fail(status::kBadRequest);
}

EngineResult Engine::BeepLed(Span d) {
    if (d.size() != 3 || d[0] != 0x01)
        return Fail(status::kBadRequest);
    // Nothing sounds or lights up: the last request and the number of accepted ones are just
    // recorded.
    beepControl_ = d[1];
    beepPattern_ = d[2];
    ++beepCount_;
    return Ok();
}

EngineResult Engine::FindTypeA(Span d) {
    if (d.size() != 1)
        return Fail(status::kBadRequest);
    std::uint8_t mode = d[0];
    // Only bits 0 and 7 may be set, which leaves modes 0x00, 0x01, 0x80 and 0x81. The last three
    // also wake halted cards.
    if ((mode & 0x7E) != 0)
        return Fail(status::kBadRequest);
    bool wakeAll = (mode & 0x81) != 0;  // WUPA; mode 0 is REQA
    Deselect();
    // The first card that answers wins, in the order of field_. Ids without a card and cards of
    // other types are skipped.
    for (const auto& id : field_) {
        Card* c = Find(id);
        if (c == nullptr || !IsTypeA(c->spec.family))
            continue;
        if (c->aState == AState::Idle || (wakeAll && c->aState == AState::Halt)) {
            // Must come before the state is overwritten on the next line.
            c->wokenFromHalt = c->aState == AState::Halt;
            c->aState = AState::Active;
            selected_ = id;
            Bytes r = c->spec.uid;
            r.insert(r.end(), c->spec.atqa.begin(), c->spec.atqa.end());
            r.push_back(c->spec.sak);
            return Ok(r);
        }
    }
    return Fail(status::kNoCard);
}

EngineResult Engine::HaltTypeA(Span d) {
    if (!d.empty())
        return Fail(status::kBadRequest);
    // Fetched before selected_ is cleared, as the card is still needed below.
    Card* c = Selected();
    if (c == nullptr)
        return Fail(status::kNoCard);
    selected_.clear();
    if (activated_ == c->spec.id)
        activated_.clear();
    authSector_ = -1;
    // From now on mode 0 of FindTypeA passes the card over, and a waking mode is needed to find
    // it.
    c->aState = AState::Halt;
    c->wokenFromHalt = false;
    return Ok();
}

}  // namespace lumarcsim
