#include "engine.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace lumarcsim {

namespace {

using Span = std::span<const std::uint8_t>;

EngineResult Ok(Bytes data = {}) {
    return EngineResult{0, 0x90, std::move(data)};
}
EngineResult Fail(std::uint8_t code) {
    return EngineResult{code, 0x90, {}};
}

bool IsTypeA(CardFamily f) {
    return f == CardFamily::Mifare1K || f == CardFamily::Mifare4K || f == CardFamily::Ultralight ||
           f == CardFamily::TypeA4;
}
bool IsMifare(CardFamily f) {
    return f == CardFamily::Mifare1K || f == CardFamily::Mifare4K;
}

// Operations checked against the access conditions.
enum M1Op { kRead = 0, kWrite = 1, kIncrement = 2, kDecrement = 3 };

// Data blocks: allowed keys per C1C2C3 (bit 0 key A, bit 1 key B) for read, write, increment,
// and decrement/transfer/restore, as the MIFARE Classic datasheet tabulates them.
constexpr std::uint8_t kDataAccess[8][4] = {
    {3, 3, 3, 3},  // 000 transport configuration
    {3, 0, 0, 3},  // 001 value block
    {3, 0, 0, 0},  // 010 read only
    {2, 2, 0, 0},  // 011
    {3, 2, 0, 0},  // 100
    {2, 0, 0, 0},  // 101
    {3, 2, 2, 3},  // 110 value block
    {0, 0, 0, 0},  // 111 never
};

// Sector trailer: write key A, read access bits, write access bits, read key B, write key B.
enum TrailerOp { kWriteKeyA = 0, kReadAccess = 1, kWriteAccess = 2, kReadKeyB = 3, kWriteKeyB = 4 };
constexpr std::uint8_t kTrailerAccess[8][5] = {
    {1, 1, 0, 1, 1},  // 000
    {1, 1, 1, 1, 1},  // 001 transport configuration
    {0, 1, 0, 1, 0},  // 010
    {2, 3, 2, 0, 2},  // 011
    {2, 3, 0, 0, 2},  // 100
    {0, 3, 2, 0, 0},  // 101
    {0, 3, 0, 0, 0},  // 110
    {0, 3, 0, 0, 0},  // 111
};

// Key B is readable, so it may not serve for authentication of that sector.
bool KeyBReadable(int trailerBits) {
    return kTrailerAccess[trailerBits][kReadKeyB] != 0;
}

int GroupOf(int block) {
    if (block < 128)
        return block % 4;
    int offset = (block - 128) % 16;
    return offset == 15 ? 3 : offset / 5;
}

void PutValue(std::uint8_t* block, std::int32_t value, std::uint8_t addr) {
    std::uint32_t v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        auto b = static_cast<std::uint8_t>(v >> (8 * i));
        block[i] = b;
        block[4 + i] = static_cast<std::uint8_t>(~b);
        block[8 + i] = b;
    }
    block[12] = addr;
    block[13] = static_cast<std::uint8_t>(~addr);
    block[14] = addr;
    block[15] = static_cast<std::uint8_t>(~addr);
}

std::int32_t GetValue(const std::uint8_t* block) {
    std::uint32_t v =
        block[0] | block[1] << 8 | block[2] << 16 | static_cast<std::uint32_t>(block[3]) << 24;
    return static_cast<std::int32_t>(v);
}

std::int32_t LittleEndian32(Span d) {
    std::uint32_t v = d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
    return static_cast<std::int32_t>(v);
}

Bytes Sw(std::uint16_t sw, Bytes data = {}) {
    data.push_back(static_cast<std::uint8_t>(sw >> 8));
    data.push_back(static_cast<std::uint8_t>(sw));
    return data;
}

}  // namespace

// --- geometry ---------------------------------------------------------------------------------

int M1Blocks(CardFamily family) {
    return family == CardFamily::Mifare4K ? 256 : 64;
}
int M1SectorOf(int block) {
    return block < 128 ? block / 4 : 32 + (block - 128) / 16;
}
int M1FirstBlock(int sector) {
    return sector < 32 ? sector * 4 : 128 + (sector - 32) * 16;
}
int M1TrailerOf(int sector) {
    return sector < 32 ? sector * 4 + 3 : 128 + (sector - 32) * 16 + 15;
}

std::optional<int> M1AccessBits(const std::uint8_t* trailer, int group) {
    std::uint8_t b6 = trailer[6], b7 = trailer[7], b8 = trailer[8];
    int c1 = (b7 >> (4 + group)) & 1, c2 = (b8 >> group) & 1, c3 = (b8 >> (4 + group)) & 1;
    int nc1 = (b6 >> group) & 1, nc2 = (b6 >> (4 + group)) & 1, nc3 = (b7 >> group) & 1;
    if (c1 == nc1 || c2 == nc2 || c3 == nc3)
        return std::nullopt;
    return c1 << 2 | c2 << 1 | c3;
}

bool M1SectorBlocked(const std::uint8_t* trailer) {
    for (int group = 0; group < 4; ++group) {
        if (!M1AccessBits(trailer, group))
            return true;
    }
    return false;
}

bool M1IsValueBlock(const std::uint8_t* b) {
    for (int i = 0; i < 4; ++i) {
        if (b[i] != b[8 + i] || b[i] != static_cast<std::uint8_t>(~b[4 + i]))
            return false;
    }
    return b[12] == b[14] && b[13] == b[15] && b[12] == static_cast<std::uint8_t>(~b[13]);
}

// --- APDU application ----------------------------------------------------------------------------

Bytes ApduApp::Process(Span a) {
    if (a.size() < 4)
        return Sw(0x6700);
    std::uint8_t cla = a[0], ins = a[1], p1 = a[2], p2 = a[3];
    if (cla != 0x00 && cla != 0x80)
        return Sw(0x6E00);
    // Case 2/3/4 short APDU: body is Lc + data [+ Le] or Le alone.
    Span body = a.subspan(4);
    Span cdata;
    std::optional<int> le;
    if (body.size() == 1) {
        le = body[0] == 0 ? 256 : body[0];
    } else if (!body.empty()) {
        std::size_t lc = body[0];
        if (lc == 0 || body.size() < 1 + lc || body.size() > 2 + lc)
            return Sw(0x6700);
        cdata = body.subspan(1, lc);
        if (body.size() == 2 + lc)
            le = body[1 + lc] == 0 ? 256 : body[1 + lc];
    }
    switch (ins) {
        case 0xA4: {  // SELECT
            if (p1 == 0x04) {
                if (!aid.empty() && cdata.size() == aid.size() &&
                    std::equal(cdata.begin(), cdata.end(), aid.begin())) {
                    fileSelected = false;
                    Bytes fci{0x6F, static_cast<std::uint8_t>(aid.size() + 2), 0x84,
                              static_cast<std::uint8_t>(aid.size())};
                    fci.insert(fci.end(), aid.begin(), aid.end());
                    return Sw(0x9000, p2 == 0x0C ? Bytes{} : fci);
                }
                return Sw(0x6A82);
            }
            if (p1 == 0x00 || p1 == 0x02) {
                if (cdata.size() == 2 && cdata[0] == 0x3F && cdata[1] == 0x00) {
                    fileSelected = false;
                    return Sw(0x9000);
                }
                if (cdata.size() == 2 && cdata[0] == 0x00 && cdata[1] == 0x01 && file != nullptr) {
                    fileSelected = true;
                    return Sw(0x9000);
                }
                return Sw(0x6A82);
            }
            return Sw(0x6A86);
        }
        case 0x84: {  // GET CHALLENGE
            if (!le || !cdata.empty() || p1 != 0 || p2 != 0)
                return Sw(0x6700);
            if (*le != 4 && *le != 8)
                return Sw(0x6700);
            static std::mt19937 rng(std::random_device{}());
            Bytes r(static_cast<std::size_t>(*le));
            for (auto& b : r)
                b = static_cast<std::uint8_t>(rng());
            return Sw(0x9000, r);
        }
        case 0xB0: {  // READ BINARY
            if (!fileSelected || file == nullptr)
                return Sw(0x6986);
            if (!cdata.empty())
                return Sw(0x6700);
            std::size_t offset = static_cast<std::size_t>((p1 & 0x7F) << 8 | p2);
            if (offset > file->size())
                return Sw(0x6B00);
            std::size_t want = le ? static_cast<std::size_t>(*le) : 256;
            std::size_t n = std::min(want, file->size() - offset);
            Bytes out(file->begin() + static_cast<long>(offset),
                      file->begin() + static_cast<long>(offset + n));
            return Sw(n < want && le && *le != 256 ? 0x6282 : 0x9000, out);
        }
        case 0xD6: {  // UPDATE BINARY
            if (!fileSelected || file == nullptr)
                return Sw(0x6986);
            if (cdata.empty())
                return Sw(0x6700);
            std::size_t offset = static_cast<std::size_t>((p1 & 0x7F) << 8 | p2);
            if (offset + cdata.size() > file->size())
                return Sw(0x6B00);
            std::copy(cdata.begin(), cdata.end(), file->begin() + static_cast<long>(offset));
            return Sw(0x9000);
        }
        default:
            return Sw(0x6D00);
    }
}

// --- engine
// ----------------------------------------------------------------------------------------

Engine::Engine(const Scenario& scenario)
    : info_(scenario.readerInfo), params_(scenario.parameters) {
    for (const auto& spec : scenario.cards)
        AddCard(spec);
    for (int i = 0; i < 2; ++i)
        sams_[static_cast<std::size_t>(i)].spec = scenario.sams[static_cast<std::size_t>(i)];
}

void Engine::AddCard(const CardSpec& spec) {
    Remove(spec.id);
    auto it = std::find_if(cards_.begin(), cards_.end(),
                           [&](const Card& c) { return c.spec.id == spec.id; });
    if (it != cards_.end())
        cards_.erase(it);
    cards_.push_back(Card{spec});
    if (spec.inField)
        field_.push_back(spec.id);
}

Engine::Card* Engine::Find(const std::string& id) {
    for (auto& c : cards_) {
        if (c.spec.id == id)
            return &c;
    }
    return nullptr;
}
const Engine::Card* Engine::Find(const std::string& id) const {
    return const_cast<Engine*>(this)->Find(id);
}

bool Engine::Insert(const std::string& id) {
    Card* c = Find(id);
    if (c == nullptr)
        return false;
    Remove(id);
    // A card entering the field powers up afresh.
    c->aState = AState::Idle;
    c->wokenFromHalt = false;
    c->vState = VState::Ready;
    field_.insert(field_.begin(), id);
    return true;
}

bool Engine::Remove(const std::string& id) {
    if (Find(id) == nullptr)
        return false;
    field_.erase(std::remove(field_.begin(), field_.end(), id), field_.end());
    if (selected_ == id)
        Deselect();
    if (activated_ == id)
        activated_.clear();
    Card* c = Find(id);
    if (c->spec.family == CardFamily::IdCard)
        idStage_ = 0;
    return true;
}

std::vector<std::string> Engine::InField() const {
    return field_;
}

std::vector<std::string> Engine::All() const {
    std::vector<std::string> ids;
    for (const auto& c : cards_)
        ids.push_back(c.spec.id);
    return ids;
}

void Engine::SetSamPresent(int slot, bool present) {
    if (slot < 1 || slot > 2)
        return;
    auto& s = sams_[static_cast<std::size_t>(slot - 1)];
    s.spec.present = present;
    s.powered = false;
    s.fileSelected = false;
}

std::optional<CardSnapshot> Engine::Snapshot(const std::string& id) const {
    const Card* c = Find(id);
    if (c == nullptr)
        return std::nullopt;
    CardSnapshot snap{c->spec, std::find(field_.begin(), field_.end(), id) != field_.end()};
    snap.spec.inField = snap.inField;
    return snap;
}

ReaderState Engine::State() const {
    const int rate = activated_.empty() ? 106 : bitRate_;
    return ReaderState{params_, beepControl_, beepPattern_, beepCount_, selected_, rate, rate};
}

Engine::Card* Engine::Selected() {
    if (selected_.empty())
        return nullptr;
    return Find(selected_);
}

Engine::Card* Engine::Activated() {
    if (activated_.empty())
        return nullptr;
    return Find(activated_);
}

Engine::Card* Engine::FirstInField(CardFamily family) {
    for (const auto& id : field_) {
        Card* c = Find(id);
        if (c != nullptr && c->spec.family == family)
            return c;
    }
    return nullptr;
}

void Engine::Deselect() {
    if (Card* c = Selected()) {
        // An unexpected frame sends a selected card back to IDLE, or to HALT when it was woken
        // from HALT.
        c->aState = c->wokenFromHalt ? AState::Halt : AState::Idle;
        c->wokenFromHalt = false;
    }
    if (activated_ == selected_)
        activated_.clear();
    selected_.clear();
    authSector_ = -1;
    authKeyB_ = false;
}

EngineResult Engine::Execute(std::uint16_t command, Span d) {
    EngineResult r = Dispatch(command, d);
    // A MIFARE or Ultralight card answers a refused command with a NAK and falls back to IDLE
    // (HALT when it was woken from HALT): selection and authentication end. A request the
    // reader refuses itself never reached the card.
    const bool cardCommand = (command >= 0x11 && command <= 0x18) || command == 0x1A ||
                             command == 0x1B;
    if (cardCommand && r.status != 0 && r.status != status::kBadRequest &&
        r.status != status::kNoCard)
        Deselect();
    return r;
}

EngineResult Engine::Dispatch(std::uint16_t command, Span d) {
    switch (command) {
        case 0xF1:
            return ReaderInfo(d);
        case 0x05:
            return Parameters(d);
        case 0x04:
            return BeepLed(d);
        case 0x10:
            return FindTypeA(d);
        case 0x1F:
            return HaltTypeA(d);
        case 0x1A:
            return UlRead(d);
        case 0x1B:
            return UlWrite(d);
        case 0x11:
            return M1Auth(d);
        case 0x12:
            return M1Read(d);
        case 0x13:
            return M1Write(d);
        case 0x14:
        case 0x15:
        case 0x16:
        case 0x17:
        case 0x18:
            return M1Value(command, d);
        case 0x41:
            return Activate(d);
        case 0x43:
            return CardApdu(d);
        case 0x46:
            return SamReset(0, d);
        case 0x47:
            return SamApdu(0, d);
        case 0x48:
            return SamReset(1, d);
        case 0x49:
            return SamApdu(1, d);
        case 0x68:
            return IdSerial(d);
        case 0x2001:
        case 0x2002:
        case 0x3001:
        case 0x3010:
            return IdCard(command, d);
        default:
            if (command >= 0x30 && command <= 0x3C)
                return Vicinity(command, d);
            return Fail(status::kUnknownCommand);
    }
}

// --- reader control ------------------------------------------------------------------------------

EngineResult Engine::ReaderInfo(Span d) {
    if (!d.empty())
        return Fail(status::kBadRequest);
    return Ok(Bytes(info_.begin(), info_.end()));
}

EngineResult Engine::Parameters(Span d) {
    if (d.empty())
        return Fail(status::kBadRequest);
    if (d[0] == 0x00 && d.size() == 1)
        return Ok(Bytes(params_.begin(), params_.end()));
    if (d[0] == 0x01 && d.size() == 9) {
        Span r = d.subspan(1);
        // Baud code 1..6, work mode 0..2, output style 0..8; the rest is free.
        if (r[0] < 1 || r[0] > 6 || r[2] > 2 || r[5] > 8)
            return Fail(status::kBadRequest);
        std::copy(r.begin(), r.end(), params_.begin());
        return Ok(Bytes(params_.begin(), params_.end()));
    }
    return Fail(status::kBadRequest);
}

EngineResult Engine::BeepLed(Span d) {
    if (d.size() != 3 || d[0] != 0x01)
        return Fail(status::kBadRequest);
    beepControl_ = d[1];
    beepPattern_ = d[2];
    ++beepCount_;
    return Ok();
}

// --- ISO14443A
// ------------------------------------------------------------------------------------

EngineResult Engine::FindTypeA(Span d) {
    if (d.size() != 1)
        return Fail(status::kBadRequest);
    std::uint8_t mode = d[0];
    if ((mode & 0x7E) != 0)
        return Fail(status::kBadRequest);
    bool wakeAll = (mode & 0x81) != 0;  // WUPA; mode 0 is REQA
    Deselect();
    for (const auto& id : field_) {
        Card* c = Find(id);
        if (c == nullptr || !IsTypeA(c->spec.family))
            continue;
        if (c->aState == AState::Idle || (wakeAll && c->aState == AState::Halt)) {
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
    Card* c = Selected();
    if (c == nullptr)
        return Fail(status::kNoCard);
    selected_.clear();
    if (activated_ == c->spec.id)
        activated_.clear();
    authSector_ = -1;
    c->aState = AState::Halt;
    c->wokenFromHalt = false;
    return Ok();
}

// --- Ultralight
// -------------------------------------------------------------------------------------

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

// --- MIFARE One
// ------------------------------------------------------------------------------------

Engine::Card* Engine::M1Card(std::uint8_t* st) {
    Card* c = Selected();
    if (c == nullptr) {
        *st = status::kNoCard;
        return nullptr;
    }
    if (!IsMifare(c->spec.family)) {
        *st = status::kNotSupported;
        return nullptr;
    }
    return c;
}

std::uint8_t Engine::CheckM1Access(Card& card, int block, int op) {
    if (block >= M1Blocks(card.spec.family))
        return status::kOutOfRange;
    int sector = M1SectorOf(block);
    if (sector != authSector_)
        return status::kWrongState;
    const std::uint8_t* trailer =
        &card.spec.memory[static_cast<std::size_t>(M1TrailerOf(sector)) * 16];
    if (M1SectorBlocked(trailer))
        return status::kSectorBlocked;
    auto tbits = M1AccessBits(trailer, 3);
    auto bits = M1AccessBits(trailer, GroupOf(block));
    if (authKeyB_ && KeyBReadable(*tbits))
        return status::kAccessDenied;
    if (block == 0 && op != kRead)
        return status::kAccessDenied;  // manufacturer block
    std::uint8_t key = authKeyB_ ? 2 : 1;
    if (block == M1TrailerOf(sector))
        return op == kRead ? 0 : status::kAccessDenied;
    return (kDataAccess[*bits][op] & key) != 0 ? 0 : status::kAccessDenied;
}

EngineResult Engine::M1Auth(Span d) {
    if (d.size() != 9)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int block = d[0];
    std::uint8_t keyType = d[1], keyMode = d[2];
    if ((keyType != 0x60 && keyType != 0x61) || keyMode != 0x80)
        return Fail(status::kBadRequest);
    if (block >= M1Blocks(c->spec.family))
        return Fail(status::kOutOfRange);
    int sector = M1SectorOf(block);
    const std::uint8_t* trailer =
        &c->spec.memory[static_cast<std::size_t>(M1TrailerOf(sector)) * 16];
    const std::uint8_t* key = keyType == 0x60 ? trailer : trailer + 10;
    if (M1SectorBlocked(trailer))
        return Fail(status::kSectorBlocked);
    if (!std::equal(d.begin() + 3, d.end(), key)) {
        // A failed authentication leaves the card mute until the next request.
        Deselect();
        return Fail(status::kAuthFailed);
    }
    authSector_ = sector;
    authKeyB_ = keyType == 0x61;
    return Ok();
}

EngineResult Engine::M1Read(Span d) {
    if (d.size() != 2 || d[1] == 0 || d[1] > 4)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int first = d[0], count = d[1];
    Bytes out;
    for (int b = first; b < first + count; ++b) {
        if (std::uint8_t s = CheckM1Access(*c, b, kRead))
            return Fail(s);
        const std::uint8_t* blk = &c->spec.memory[static_cast<std::size_t>(b) * 16];
        if (b == M1TrailerOf(M1SectorOf(b))) {
            int tbits = *M1AccessBits(blk, 3);
            std::uint8_t key = authKeyB_ ? 2 : 1;
            Bytes t(16, 0);  // key A never reads back
            if (kTrailerAccess[tbits][kReadAccess] & key)
                std::copy(blk + 6, blk + 10, t.begin() + 6);
            if (kTrailerAccess[tbits][kReadKeyB] & key)
                std::copy(blk + 10, blk + 16, t.begin() + 10);
            out.insert(out.end(), t.begin(), t.end());
        } else {
            out.insert(out.end(), blk, blk + 16);
        }
    }
    return Ok(out);
}

EngineResult Engine::M1Write(Span d) {
    if (d.size() < 17 || (d.size() - 1) % 16 != 0 || d.size() > 65)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int first = d[0];
    int count = static_cast<int>((d.size() - 1) / 16);
    std::uint8_t key = authKeyB_ ? 2 : 1;
    // Check every block before writing any.
    for (int b = first; b < first + count; ++b) {
        if (b < M1Blocks(c->spec.family) && b == M1TrailerOf(M1SectorOf(b)) &&
            M1SectorOf(b) == authSector_) {
            const std::uint8_t* t = &c->spec.memory[static_cast<std::size_t>(b) * 16];
            if (M1SectorBlocked(t))
                return Fail(status::kSectorBlocked);
            auto tbits = M1AccessBits(t, 3);
            if (authKeyB_ && KeyBReadable(*tbits))
                return Fail(status::kAccessDenied);
            const auto& row = kTrailerAccess[*tbits];
            if (!((row[kWriteKeyA] | row[kWriteAccess] | row[kWriteKeyB]) & key))
                return Fail(status::kAccessDenied);
            continue;
        }
        if (std::uint8_t s = CheckM1Access(*c, b, kWrite))
            return Fail(s);
    }
    for (int i = 0; i < count; ++i) {
        int b = first + i;
        Span in = d.subspan(1 + 16 * static_cast<std::size_t>(i), 16);
        std::uint8_t* blk = &c->spec.memory[static_cast<std::size_t>(b) * 16];
        if (b == M1TrailerOf(M1SectorOf(b))) {
            // The parts the access bits allow are written, the others kept.
            const auto& row = kTrailerAccess[*M1AccessBits(blk, 3)];
            Bytes next(blk, blk + 16);
            if (row[kWriteKeyA] & key)
                std::copy(in.begin(), in.begin() + 6, next.begin());
            if (row[kWriteAccess] & key)
                std::copy(in.begin() + 6, in.begin() + 10, next.begin() + 6);
            if (row[kWriteKeyB] & key)
                std::copy(in.begin() + 10, in.end(), next.begin() + 10);
            std::copy(next.begin(), next.end(), blk);
        } else {
            std::copy(in.begin(), in.end(), blk);
        }
    }
    return Ok();
}

EngineResult Engine::M1Value(std::uint16_t command, Span d) {
    std::size_t want = command == 0x15 ? 1 : command == 0x18 ? 2 : 5;
    if (d.size() != want)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int block = d[0];
    auto blockAt = [&](int b) { return &c->spec.memory[static_cast<std::size_t>(b) * 16]; };
    auto isTrailer = [&](int b) {
        return b < M1Blocks(c->spec.family) && b == M1TrailerOf(M1SectorOf(b));
    };
    switch (command) {
        case 0x14: {  // initialise: a write of the value format
            if (isTrailer(block))
                return Fail(status::kAccessDenied);
            if (std::uint8_t s = CheckM1Access(*c, block, kWrite))
                return Fail(s);
            PutValue(blockAt(block), LittleEndian32(d.subspan(1)),
                     static_cast<std::uint8_t>(block));
            return Ok();
        }
        case 0x15: {
            if (isTrailer(block))
                return Fail(status::kNotValueBlock);
            if (std::uint8_t s = CheckM1Access(*c, block, kRead))
                return Fail(s);
            if (!M1IsValueBlock(blockAt(block)))
                return Fail(status::kNotValueBlock);
            const std::uint8_t* b = blockAt(block);
            return Ok(Bytes(b, b + 4));
        }
        case 0x16:
        case 0x17: {  // increment / decrement, then transfer into the same block
            if (isTrailer(block))
                return Fail(status::kAccessDenied);
            int op = command == 0x16 ? kIncrement : kDecrement;
            if (std::uint8_t s = CheckM1Access(*c, block, op))
                return Fail(s);
            if (std::uint8_t s = CheckM1Access(*c, block, kDecrement))
                return Fail(s);  // the transfer
            std::uint8_t* b = blockAt(block);
            if (!M1IsValueBlock(b))
                return Fail(status::kNotValueBlock);
            std::int64_t v = GetValue(b);
            std::int64_t operand = LittleEndian32(d.subspan(1));
            std::int64_t result = command == 0x16 ? v + operand : v - operand;
            if (result > INT32_MAX || result < INT32_MIN)
                return Fail(status::kValueOverflow);
            PutValue(b, static_cast<std::int32_t>(result), b[12]);
            return Ok();
        }
        default: {  // 0x18: restore from the source, transfer into the target
            int target = d[1];
            if (isTrailer(block) || isTrailer(target))
                return Fail(status::kAccessDenied);
            if (std::uint8_t s = CheckM1Access(*c, block, kDecrement))
                return Fail(s);
            if (std::uint8_t s = CheckM1Access(*c, target, kDecrement))
                return Fail(s);
            if (target == 0)
                return Fail(status::kAccessDenied);
            if (!M1IsValueBlock(blockAt(block)))
                return Fail(status::kNotValueBlock);
            std::memcpy(blockAt(target), blockAt(block), 16);
            return Ok();
        }
    }
}

// --- ISO14443-4
// ------------------------------------------------------------------------------------

namespace {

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

// --- SAM slots
// ------------------------------------------------------------------------------------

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

// --- ISO15693
// ---------------------------------------------------------------------------------------

Engine::Card* Engine::Vicinity(Span uid) {
    for (const auto& id : field_) {
        Card* c = Find(id);
        if (c != nullptr && c->spec.family == CardFamily::Iso15693 &&
            std::equal(uid.begin(), uid.end(), c->spec.uid.begin(), c->spec.uid.end()))
            return c;
    }
    return nullptr;
}

EngineResult Engine::Vicinity(std::uint16_t command, Span d) {
    if (command == 0x30) {
        if (d.size() != 1)
            return Fail(status::kBadRequest);
        for (const auto& id : field_) {
            Card* c = Find(id);
            if (c == nullptr || c->spec.family != CardFamily::Iso15693 ||
                c->vState == VState::Quiet)
                continue;
            Bytes r{c->spec.dsfid};
            r.insert(r.end(), c->spec.uid.begin(), c->spec.uid.end());
            return Ok(r);
        }
        return Fail(status::kNoCard);
    }
    // Every other command names the tag by its UID; the UID sits after 0, 1 or 2 leading bytes.
    std::size_t lead = 0;
    switch (command) {
        case 0x31:
        case 0x32:
        case 0x33:
        case 0x39:
        case 0x3B:
        case 0x3C:
            lead = 0;
            break;
        case 0x37:
        case 0x38:
        case 0x3A:
            lead = 1;
            break;
        case 0x34:
        case 0x35:
        case 0x36:
            lead = 2;
            break;
        default:
            return Fail(status::kUnknownCommand);
    }
    if (d.size() < lead + 8)
        return Fail(status::kBadRequest);
    if (command != 0x35 && d.size() != lead + 8)
        return Fail(status::kBadRequest);
    Card* c = Vicinity(d.subspan(lead, 8));
    if (c == nullptr)
        return Fail(status::kNoCard);
    auto& spec = c->spec;
    const int blocks = static_cast<int>(spec.memory.size() / 4);
    auto listed = [](const std::vector<int>& list, int b) {
        return std::find(list.begin(), list.end(), b) != list.end();
    };
    auto isLocked = [&](int b) { return listed(spec.lockedBlocks, b); };
    namespace tag = status::iso15693;
    switch (command) {
        case 0x31:
            c->vState = VState::Quiet;
            return Ok();
        case 0x32:
            for (auto& other : cards_) {
                if (other.spec.family == CardFamily::Iso15693 && other.vState == VState::Selected)
                    other.vState = VState::Ready;
            }
            c->vState = VState::Selected;
            return Ok();
        case 0x33:
            c->vState = VState::Ready;
            return Ok();
        case 0x34:
        case 0x36: {  // the count byte is the number of blocks minus one, as on the air
            int first = d[0], n = d[1] + 1;
            if (first + n > blocks)
                return Fail(tag::kBlockNotAvailable);
            Bytes out;
            for (int b = first; b < first + n; ++b) {
                if (command == 0x34) {
                    out.insert(out.end(), spec.memory.begin() + b * 4,
                               spec.memory.begin() + b * 4 + 4);
                } else {
                    out.push_back(isLocked(b) ? 0x01 : 0x00);
                }
            }
            return Ok(out);
        }
        case 0x35: {
            int first = d[0], n = d[1] + 1;
            if (d.size() != 10 + 4 * static_cast<std::size_t>(n))
                return Fail(status::kBadRequest);
            if (first + n > blocks)
                return Fail(tag::kBlockNotAvailable);
            for (int b = first; b < first + n; ++b) {
                if (isLocked(b))
                    return Fail(tag::kBlockLocked);
            }
            // Blocks are programmed in order; a failing block stops the write there.
            for (int b = first; b < first + n; ++b) {
                if (listed(spec.failingBlocks, b))
                    return Fail(tag::kProgramFailed);
                auto in = d.begin() + 10 + (b - first) * 4;
                std::copy(in, in + 4, spec.memory.begin() + b * 4);
            }
            return Ok();
        }
        case 0x37: {
            int b = d[0];
            if (b >= blocks)
                return Fail(tag::kBlockNotAvailable);
            if (isLocked(b))
                return Fail(tag::kAlreadyLocked);
            if (listed(spec.failingBlocks, b))
                return Fail(tag::kLockFailed);
            spec.lockedBlocks.push_back(b);
            std::sort(spec.lockedBlocks.begin(), spec.lockedBlocks.end());
            return Ok();
        }
        case 0x38:
            if (spec.afiLocked)
                return Fail(tag::kBlockLocked);
            spec.afi = d[0];
            return Ok();
        case 0x39:
            if (spec.afiLocked)
                return Fail(tag::kAlreadyLocked);
            spec.afiLocked = true;
            return Ok();
        case 0x3A:
            if (spec.dsfidLocked)
                return Fail(tag::kBlockLocked);
            spec.dsfid = d[0];
            return Ok();
        case 0x3B:
            if (spec.dsfidLocked)
                return Fail(tag::kAlreadyLocked);
            spec.dsfidLocked = true;
            return Ok();
        default: {  // 0x3C: information flags, UID, DSFID, AFI, blocks - 1, block size - 1, IC
                    // reference
            Bytes r{0x0F};
            r.insert(r.end(), spec.uid.begin(), spec.uid.end());
            r.push_back(spec.dsfid);
            r.push_back(spec.afi);
            r.push_back(static_cast<std::uint8_t>(blocks - 1));
            r.push_back(0x03);
            r.push_back(spec.icReference);
            return Ok(r);
        }
    }
}

// --- identity card
// ----------------------------------------------------------------------------------

EngineResult Engine::IdSerial(Span d) {
    if (d.size() != 1 || d[0] != 0x00)
        return Fail(status::kBadRequest);
    Card* c = FirstInField(CardFamily::IdCard);
    if (c == nullptr)
        return Fail(status::kNoCard);
    return Ok(c->spec.serial);
}

EngineResult Engine::IdCard(std::uint16_t command, Span d) {
    if (!d.empty())
        return Fail(status::kBadRequest);
    Card* c = FirstInField(CardFamily::IdCard);
    if (c == nullptr) {
        idStage_ = 0;
        return Fail(status::kNoCard);
    }
    if (command == 0x2001) {
        idStage_ = 1;
        EngineResult r = Ok(Bytes(4, 0x00));
        r.successSw3 = 0x9F;
        return r;
    }
    if (command == 0x2002) {
        if (idStage_ < 1)
            return Fail(status::kWrongState);
        idStage_ = 2;
        return Ok(Bytes(8, 0x00));
    }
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
    if (command == 0x3001) {
        r.insert(r.end(), text->begin(), text->end());
        r.insert(r.end(), photo.begin(), photo.end());
        return Ok(r);
    }
    put16(r, c->spec.fingerprint.size());
    r.insert(r.end(), text->begin(), text->end());
    Bytes photoArea(1024, 0x00);  // the fingerprint starts at a fixed offset
    std::copy(photo.begin(),
              photo.begin() + static_cast<long>(std::min<std::size_t>(photo.size(), 1024)),
              photoArea.begin());
    r.insert(r.end(), photoArea.begin(), photoArea.end());
    r.insert(r.end(), c->spec.fingerprint.begin(), c->spec.fingerprint.end());
    return Ok(r);
}

}  // namespace lumarcsim
