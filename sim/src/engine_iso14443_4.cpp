// ISO14443-4 cards (Type A after RATS, Type B after ATTRIB) and the SAM slots, which run the same
// small APDU application.
#include <algorithm>
#include <random>

#include "engine.h"
#include "engine_common.h"

namespace lumarcsim {

namespace {

Bytes Sw(std::uint16_t sw, Bytes data = {}) {
    data.push_back(static_cast<std::uint8_t>(sw >> 8));
    data.push_back(static_cast<std::uint8_t>(sw));
    return data;
}

// A short APDU taken apart: body Lc + data [+ Le], or Le alone.
struct Apdu {
    std::uint8_t p1 = 0, p2 = 0;
    Span cdata;
    std::optional<int> le;
};

Bytes Select(ApduApp& app, const Apdu& a) {
    if (a.p1 == 0x04) {
        const Bytes& aid = app.aid;
        if (!aid.empty() && a.cdata.size() == aid.size() &&
            std::equal(a.cdata.begin(), a.cdata.end(), aid.begin())) {
            app.fileSelected = false;
            Bytes fci{0x6F, static_cast<std::uint8_t>(aid.size() + 2), 0x84,
                      static_cast<std::uint8_t>(aid.size())};
            fci.insert(fci.end(), aid.begin(), aid.end());
            return Sw(0x9000, a.p2 == 0x0C ? Bytes{} : fci);
        }
        return Sw(0x6A82);
    }
    if (a.p1 == 0x00 || a.p1 == 0x02) {
        if (a.cdata.size() == 2 && a.cdata[0] == 0x3F && a.cdata[1] == 0x00) {
            app.fileSelected = false;
            return Sw(0x9000);
        }
        if (a.cdata.size() == 2 && a.cdata[0] == 0x00 && a.cdata[1] == 0x01 &&
            app.file != nullptr) {
            app.fileSelected = true;
            return Sw(0x9000);
        }
        return Sw(0x6A82);
    }
    return Sw(0x6A86);
}

Bytes GetChallenge(ApduApp&, const Apdu& a) {
    if (!a.le || !a.cdata.empty() || a.p1 != 0 || a.p2 != 0)
        return Sw(0x6700);
    if (*a.le != 4 && *a.le != 8)
        return Sw(0x6700);
    static std::mt19937 rng(std::random_device{}());
    Bytes r(static_cast<std::size_t>(*a.le));
    for (auto& b : r)
        b = static_cast<std::uint8_t>(rng());
    return Sw(0x9000, r);
}

Bytes ReadBinary(ApduApp& app, const Apdu& a) {
    const Bytes* file = app.file;
    if (!app.fileSelected || file == nullptr)
        return Sw(0x6986);
    if (!a.cdata.empty())
        return Sw(0x6700);
    std::size_t offset = static_cast<std::size_t>((a.p1 & 0x7F) << 8 | a.p2);
    if (offset > file->size())
        return Sw(0x6B00);
    std::size_t want = a.le ? static_cast<std::size_t>(*a.le) : 256;
    std::size_t n = std::min(want, file->size() - offset);
    Bytes out(file->begin() + static_cast<long>(offset),
              file->begin() + static_cast<long>(offset + n));
    return Sw(n < want && a.le && *a.le != 256 ? 0x6282 : 0x9000, out);
}

Bytes UpdateBinary(ApduApp& app, const Apdu& a) {
    Bytes* file = app.file;
    if (!app.fileSelected || file == nullptr)
        return Sw(0x6986);
    if (a.cdata.empty())
        return Sw(0x6700);
    std::size_t offset = static_cast<std::size_t>((a.p1 & 0x7F) << 8 | a.p2);
    if (offset + a.cdata.size() > file->size())
        return Sw(0x6B00);
    std::copy(a.cdata.begin(), a.cdata.end(), file->begin() + static_cast<long>(offset));
    return Sw(0x9000);
}

struct Instruction {
    std::uint8_t ins;
    Bytes (*run)(ApduApp&, const Apdu&);
};
constexpr Instruction kInstructions[] = {
    {0xA4, Select},
    {0x84, GetChallenge},
    {0xB0, ReadBinary},
    {0xD6, UpdateBinary},
};

// Whether a card's bit rate capability byte (TA(1) of the ATS, or the first protocol info byte
// of the ATQB; both laid out alike) announces rate index 1..3 (212, 424, 848 kbit/s) in both
// directions: bits 5-7 from the card, bits 1-3 towards it.
bool RateAnnounced(std::optional<std::uint8_t> capability, int index) {
    if (!capability)
        return false;  // no TA(1): 106 kbit/s only
    const int bit = index - 1;
    return (*capability >> (4 + bit) & 1) != 0 && (*capability >> bit & 1) != 0;
}

std::optional<std::uint8_t> AtsTa1(const Bytes& ats) {
    if (ats.size() < 3 || (ats[1] & 0x10) == 0)
        return std::nullopt;
    return ats[2];
}

}  // namespace

Bytes ApduApp::Process(Span a) {
    if (a.size() < 4)
        return Sw(0x6700);
    const std::uint8_t cla = a[0], ins = a[1];
    if (cla != 0x00 && cla != 0x80)
        return Sw(0x6E00);
    Apdu apdu{a[2], a[3], {}, std::nullopt};
    Span body = a.subspan(4);
    if (body.size() == 1) {
        apdu.le = body[0] == 0 ? 256 : body[0];
    } else if (!body.empty()) {
        std::size_t lc = body[0];
        if (lc == 0 || body.size() < 1 + lc || body.size() > 2 + lc)
            return Sw(0x6700);
        apdu.cdata = body.subspan(1, lc);
        if (body.size() == 2 + lc)
            apdu.le = body[1 + lc] == 0 ? 256 : body[1 + lc];
    }
    for (const Instruction& i : kInstructions) {
        if (i.ins == ins)
            return i.run(*this, apdu);
    }
    return Sw(0x6D00);
}

std::span<const Engine::Command> Engine::Iso14443_4Commands() {
    static constexpr Command kTable[] = {
        {0x41, &Engine::Activate},  // RATS (+ PPS) or ATTRIB
        {0x43, &Engine::CardApdu},  {0x46, &Engine::Sam1Reset}, {0x47, &Engine::Sam1Apdu},
        {0x48, &Engine::Sam2Reset}, {0x49, &Engine::Sam2Apdu},
    };
    return kTable;
}

EngineResult Engine::Activate(Span d) {
    if (d.size() != 1)
        return Fail(status::kBadRequest);
    // High nibble: the bit rate towards the card in bits 7-6 and from it in bits 5-4, each
    // 0 to 3 (106 to 848 kbit/s); this reader only runs both directions at the same rate.
    int rate = d[0] >> 4, type = d[0] & 0x0F;
    if ((rate >> 2) != (rate & 0x03) || (type != 0x09 && type != 0x0A))
        return Fail(status::kBadRequest);
    activated_.clear();
    activeFileSelected_ = false;
    bitRate_ = 106;
    Card* c = nullptr;
    std::optional<std::uint8_t> capability;
    if (type == 0x09) {
        c = Selected();
        if (c == nullptr)
            return Fail(status::kNoCard);
        if (c->spec.family != CardFamily::TypeA4)
            return Fail(status::kNotSupported);
        capability = AtsTa1(c->spec.ats);
    } else {
        c = FirstInField(CardFamily::TypeB4);
        if (c == nullptr)
            return Fail(status::kNoCard);
        if (c->spec.atqb.size() > 9)
            capability = c->spec.atqb[9];
    }
    // The reader asks for a higher rate (PPS, or ATTRIB's parameter) only when the card
    // announces it; otherwise the card stays at 106 kbit/s, which it always supports.
    const int index = rate & 0x03;
    if (index > 0 && RateAnnounced(capability, index))
        bitRate_ = 106 << index;
    activated_ = c->spec.id;
    return Ok(type == 0x09 ? c->spec.ats : c->spec.atqb);
}

EngineResult Engine::CardApdu(Span d) {
    if (d.empty())
        return Fail(status::kBadRequest);
    Card* c = Activated();
    if (c == nullptr)
        return Fail(status::kNoCard);
    ApduApp app{c->spec.aid, &c->spec.fileData, activeFileSelected_};
    Bytes r = app.Process(d);
    activeFileSelected_ = app.fileSelected;
    return Ok(r);
}

// --- SAM slots ----------------------------------------------------------------------------------

EngineResult Engine::SamReset(int slot, Span d) {
    if (d.size() != 2 || d[0] > 6 || d[1] > 2)
        return Fail(status::kBadRequest);
    Sam& s = sams_[static_cast<std::size_t>(slot)];
    s.powered = false;
    s.fileSelected = false;
    if (!s.spec.present)
        return Fail(status::kNoCard);
    s.powered = true;
    return Ok(s.spec.atr);
}

EngineResult Engine::SamApdu(int slot, Span d) {
    if (d.empty())
        return Fail(status::kBadRequest);
    Sam& s = sams_[static_cast<std::size_t>(slot)];
    if (!s.spec.present)
        return Fail(status::kNoCard);
    if (!s.powered)
        return Fail(status::kSamNotPowered);
    ApduApp app{{}, &s.spec.fileData, s.fileSelected};
    Bytes r = app.Process(d);
    s.fileSelected = app.fileSelected;
    return Ok(r);
}

}  // namespace lumarcsim
