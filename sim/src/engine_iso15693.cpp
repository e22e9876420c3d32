// ISO15693 vicinity tags (after ISO/IEC 15693-3): inventory, states, blocks, locks, AFI, DSFID,
// system information. Refusals carry the tag's own error codes.
#include <algorithm>

#include "engine.h"
#include "engine_common.h"

namespace lumarcsim {

namespace {

namespace tag = status::iso15693;

// Leading bytes before the UID of an addressed command.
constexpr std::size_t kNoLead = 0, kBlockLead = 1, kRangeLead = 2;

// Carries out the vicinity tag commands on cards in the field. Apart from the inventory, each
// handler gets its tag from Iso15693Addressed, which checks the length and has Iso15693Tag look up
// the 8-byte UID behind the lead bytes. State commands change vState, which decides who answers an
// inventory and is reset by Insert; write and lock commands change the card's spec, which outlasts
// leaving the field. Malformed requests and absent tags give general reader codes, while limits of
// the tag itself, such as a locked block, give tag codes.
bool Listed(const std::vector<int>& list, int block) {
    return std::find(list.begin(), list.end(), block) != list.end();
}

// Blocks are 4 bytes; a shorter remainder at the end of the memory does not count.
int BlockCount(const CardSpec& spec) {
    return static_cast<int>(spec.memory.size() / 4);
}

}  // namespace

std::span<const Engine::Command> Engine::Iso15693Commands() {
    // Static because the returned span, and the map Lookup builds from it, point into this array.
    static constexpr Command kTable[] = {
        {0x30, &Engine::Iso15693Inventory},      {0x31, &Engine::Iso15693StayQuiet},
        {0x32, &Engine::Iso15693Select},         {0x33, &Engine::Iso15693ResetToReady},
        {0x34, &Engine::Iso15693ReadBlocks},     {0x35, &Engine::Iso15693WriteBlocks},
        {0x36, &Engine::Iso15693SecurityStatus}, {0x37, &Engine::Iso15693LockBlock},
        {0x38, &Engine::Iso15693WriteAfi},       {0x39, &Engine::Iso15693LockAfi},
        {0x3A, &Engine::Iso15693WriteDsfid},     {0x3B, &Engine::Iso15693LockDsfid},
        {0x3C, &Engine::Iso15693SystemInfo},
    };
    return kTable;
}

// Finds quiet tags too, since an addressed command must still reach them. The comparison covers
// both lengths, so a stored UID that is not as long as the given one never matches; of equal UIDs
// the nearest wins.
Engine::Card* Engine::Iso15693Tag(Span uid) {
    for (const auto& id : field_) {
        Card* c = Find(id);
        if (c != nullptr && c->spec.family == CardFamily::Iso15693 &&
            std::equal(uid.begin(), uid.end(), c->spec.uid.begin(), c->spec.uid.end()))
            return c;
    }
    return nullptr;
}

Engine::Card* Engine::Iso15693Addressed(Span d, std::size_t lead, bool exactLength,
                                        EngineResult* refusal) {
    // Checked before the subspan below, which needs 8 bytes behind the lead. With a lead of 2 the
    // request is at least 10 bytes; only the block write passes exactLength as false, as its data
    // follows the UID.
    if (d.size() < lead + 8 || (exactLength && d.size() != lead + 8)) {
        *refusal = Fail(status::kBadRequest);
        return nullptr;
    }
    Card* c = Iso15693Tag(d.subspan(lead, 8));
    if (c == nullptr)
        *refusal = Fail(status::kNoCard);
    return c;
}

EngineResult Engine::Iso15693Inventory(Span d) {
    if (d.size() != 1)
        return Fail(status::kBadRequest);
    // Reports one tag per call, the nearest that is not quiet. To list several, a client sends
    // each reported tag to quiet and repeats until kNoCard; a selected tag still answers.
    for (const auto& id : field_) {
        Card* c = Find(id);
        if (c == nullptr || c->spec.family != CardFamily::Iso15693 || c->vState == VState::Quiet)
            continue;
        Bytes r{c->spec.dsfid};
        r.insert(r.end(), c->spec.uid.begin(), c->spec.uid.end());
        return Ok(r);
    }
    return Fail(status::kNoCard);
}

EngineResult Engine::Iso15693StayQuiet(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kNoLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    c->vState = VState::Quiet;
    return Ok();
}

EngineResult Engine::Iso15693Select(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kNoLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    // Keeps at most one tag selected, counting those outside the field. It runs after the lookup,
    // so a refused select leaves the earlier selection alone.
    for (auto& other : cards_) {
        if (other.spec.family == CardFamily::Iso15693 && other.vState == VState::Selected)
            other.vState = VState::Ready;
    }
    c->vState = VState::Selected;
    return Ok();
}

EngineResult Engine::Iso15693ResetToReady(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kNoLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    // Applies from any state, so it both wakes a quiet tag and ends a selection.
    c->vState = VState::Ready;
    return Ok();
}

EngineResult Engine::Iso15693ReadBlocks(Span d) {
    return Iso15693ReadOut(d, false);
}

EngineResult Engine::Iso15693SecurityStatus(Span d) {
    return Iso15693ReadOut(d, true);
}

// The count byte is the number of blocks minus one, as on the air.
EngineResult Engine::Iso15693ReadOut(Span d, bool securityStatus) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kRangeLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    const auto& spec = c->spec;
    // Held as int so the sum cannot wrap: a count byte of 0xFF means 256 blocks. On a tag of 28
    // blocks, first 26 with count byte 1 gives 26 + 2 = 28 and passes, while first 27 gives 29 and
    // is refused.
    int first = d[0], n = d[1] + 1;
    if (first + n > BlockCount(spec))
        return Fail(tag::kBlockNotAvailable);
    Bytes out;
    for (int b = first; b < first + n; ++b) {
        if (securityStatus) {
            // One byte per block here, against four per block when reading data.
            out.push_back(Listed(spec.lockedBlocks, b) ? 0x01 : 0x00);
        } else {
            out.insert(out.end(), spec.memory.begin() + b * 4, spec.memory.begin() + b * 4 + 4);
        }
    }
    return Ok(out);
}

EngineResult Engine::Iso15693WriteBlocks(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kRangeLead, false, &refusal);
    if (c == nullptr)
        return refusal;
    auto& spec = c->spec;
    int first = d[0], n = d[1] + 1;
    // 2 range bytes, 8 UID bytes and 4 bytes per block: a count byte of 1 means 2 blocks and 18
    // bytes in all. The copy below relies on this length.
    if (d.size() != 10 + 4 * static_cast<std::size_t>(n))
        return Fail(status::kBadRequest);
    if (first + n > BlockCount(spec))
        return Fail(tag::kBlockNotAvailable);
    // A pass of its own before any write, so one locked block refuses the whole request with the
    // memory unchanged.
    for (int b = first; b < first + n; ++b) {
        if (Listed(spec.lockedBlocks, b))
            return Fail(tag::kBlockLocked);
    }
    // Blocks are programmed in order; a failing block stops the write there.
    for (int b = first; b < first + n; ++b) {
        // Blocks already written keep their new data: writing 4 to 6 with 5 failing changes only
        // block 4.
        if (Listed(spec.failingBlocks, b))
            return Fail(tag::kProgramFailed);
        // Data starts behind the 10 bytes of range and UID; with first 5, block 7 is taken from
        // offset 10 + 2 * 4 = 18.
        auto in = d.begin() + 10 + (b - first) * 4;
        std::copy(in, in + 4, spec.memory.begin() + b * 4);
    }
    return Ok();
}

EngineResult Engine::Iso15693LockBlock(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kBlockLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    auto& spec = c->spec;
    int b = d[0];
    if (b >= BlockCount(spec))
        return Fail(tag::kBlockNotAvailable);
    // Tested before the failing blocks, so a block in both lists reports kAlreadyLocked. It also
    // keeps a block from being added twice.
    if (Listed(spec.lockedBlocks, b))
        return Fail(tag::kAlreadyLocked);
    if (Listed(spec.failingBlocks, b))
        return Fail(tag::kLockFailed);
    spec.lockedBlocks.push_back(b);
    // Gives the list a stable ascending order for snapshots; Listed itself does not need it.
    std::sort(spec.lockedBlocks.begin(), spec.lockedBlocks.end());
    return Ok();
}

EngineResult Engine::Iso15693WriteAfi(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kBlockLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    // A locked AFI refuses a write with kBlockLocked but a second lock with kAlreadyLocked; the
    // DSFID commands follow the same pattern.
    if (c->spec.afiLocked)
        return Fail(tag::kBlockLocked);
    c->spec.afi = d[0];
    return Ok();
}

EngineResult Engine::Iso15693LockAfi(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kNoLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    if (c->spec.afiLocked)
        return Fail(tag::kAlreadyLocked);
    c->spec.afiLocked = true;
    return Ok();
}

EngineResult Engine::Iso15693WriteDsfid(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kBlockLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    if (c->spec.dsfidLocked)
        return Fail(tag::kBlockLocked);
    // The new value shows up at once in the inventory answer and in the system information.
    c->spec.dsfid = d[0];
    return Ok();
}

EngineResult Engine::Iso15693LockDsfid(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kNoLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    if (c->spec.dsfidLocked)
        return Fail(tag::kAlreadyLocked);
    c->spec.dsfidLocked = true;
    return Ok();
}

// Information flags, UID, DSFID, AFI, blocks - 1, block size - 1, IC reference.
EngineResult Engine::Iso15693SystemInfo(Span d) {
    EngineResult refusal;
    Card* c = Iso15693Addressed(d, kNoLead, true, &refusal);
    if (c == nullptr)
        return refusal;
    const auto& spec = c->spec;
    // The four low bits announce the optional fields after the UID: DSFID, AFI, memory size and IC
    // reference. Leaving one out would mean clearing its bit.
    Bytes r{0x0F};
    r.insert(r.end(), spec.uid.begin(), spec.uid.end());
    r.push_back(spec.dsfid);
    r.push_back(spec.afi);
    // Minus one lets 256 blocks fit in a byte as 0xFF; 28 blocks give 0x1B.
    r.push_back(static_cast<std::uint8_t>(BlockCount(spec) - 1));
    // Block size 4 minus one; it has to agree with the 4 used in BlockCount and the block offsets.
    r.push_back(0x03);
    r.push_back(spec.icReference);
    return Ok(r);
}

}  // namespace lumarcsim
