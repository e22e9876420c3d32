// The resident identity card: find, select and read (protocol 2), and its serial number.
#include <algorithm>

#include "engine.h"
#include "engine_common.h"

namespace lumarcsim {

std::span<const Engine::Command> Engine::IdCardCommands() {
    static constexpr Command kTable[] = {
        {0x2001, &Engine::IdFind},          {0x2002, &Engine::IdSelect},
        {0x3001, &Engine::IdReadTextPhoto}, {0x3010, &Engine::IdReadAll},
        {0x68, &Engine::IdSerial},
    };
    return kTable;
}

EngineResult Engine::IdSerial(Span d) {
    if (d.size() != 1 || d[0] != 0x00)
        return Fail(status::kBadRequest);
    Card* c = FirstInField(CardFamily::IdCard);
    if (c == nullptr)
        return Fail(status::kNoCard);
    return Ok(c->spec.serial);
}

// The card leaving the field ends the find and select it went through.
Engine::Card* Engine::IdCardPresent(Span d, EngineResult* refusal) {
    if (!d.empty()) {
        *refusal = Fail(status::kBadRequest);
        return nullptr;
    }
    Card* c = FirstInField(CardFamily::IdCard);
    if (c == nullptr) {
        idStage_ = 0;
        *refusal = Fail(status::kNoCard);
    }
    return c;
}

EngineResult Engine::IdFind(Span d) {
    EngineResult refusal;
    if (IdCardPresent(d, &refusal) == nullptr)
        return refusal;
    idStage_ = 1;
    EngineResult r = Ok(Bytes(4, 0x00));
    r.successSw3 = 0x9F;
    return r;
}

EngineResult Engine::IdSelect(Span d) {
    EngineResult refusal;
    if (IdCardPresent(d, &refusal) == nullptr)
        return refusal;
    if (idStage_ < 1)
        return Fail(status::kWrongState);
    idStage_ = 2;
    return Ok(Bytes(8, 0x00));
}

EngineResult Engine::IdReadTextPhoto(Span d) {
    return IdRead(d, false);
}

EngineResult Engine::IdReadAll(Span d) {
    return IdRead(d, true);
}

// Text length, photo length, [fingerprint length], the text block, the photo, and with the
// fingerprint the photo area padded to 1024 bytes, so the fingerprint starts at a fixed offset.
EngineResult Engine::IdRead(Span d, bool withFingerprint) {
    EngineResult refusal;
    Card* c = IdCardPresent(d, &refusal);
    if (c == nullptr)
        return refusal;
    if (idStage_ < 2)
        return Fail(status::kWrongState);
    std::string err;
    auto text = EncodeIdText(c->spec.text, &err);
    if (!text)
        return Fail(status::kBadRequest);  // the scenario loader refuses such cards
    const Bytes& photo = c->spec.photo;
    auto put16 = [](Bytes& b, std::size_t v) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    };
    Bytes r;
    put16(r, text->size());
    put16(r, photo.size());
    if (!withFingerprint) {
        r.insert(r.end(), text->begin(), text->end());
        r.insert(r.end(), photo.begin(), photo.end());
        return Ok(r);
    }
    put16(r, c->spec.fingerprint.size());
    r.insert(r.end(), text->begin(), text->end());
    Bytes photoArea(1024, 0x00);
    std::copy(photo.begin(),
              photo.begin() + static_cast<long>(std::min<std::size_t>(photo.size(), 1024)),
              photoArea.begin());
    r.insert(r.end(), photoArea.begin(), photoArea.end());
    r.insert(r.end(), c->spec.fingerprint.begin(), c->spec.fingerprint.end());
    return Ok(r);
}

}  // namespace lumarcsim
