// The class-FF commands on the card in the field: UID and historical bytes for every card,
// keys, authentication, reading and writing for MIFARE One and Ultralight.
#include "ifd_api.h"

#include <algorithm>

#include "access_conditions.h"
#include "mifare_geometry.h"
#include "served_reader.h"
#include "status_words.h"

namespace pcsc {

namespace {

constexpr std::uint32_t kKeyMode = 0x80;
// MapExchangeStatus turns this status into CardGone, so StorageAuthenticate compares against it
// before mapping, while a second try is still possible.
constexpr std::uint32_t kNoCardStatus = RF_NO_CARD;
constexpr int kBlockSize = RF_M1_BLOCK_SIZE;
constexpr int kPageSize = 4;
// Ultralight pages 2 (lock bytes) and 3 (one-time bits) change for good when written.
constexpr int kLockPage = 2, kOtpPage = 3;

// The bytes asked for with Le, 0 meaning one block (or four Ultralight pages).
int RequestedLength(int le) {
    return le == 0 ? kBlockSize : le;
}

}  // namespace

// Makes sure the card the caller holds is ready for a command, looking for it only when an earlier
// step cleared `selected`. On false, Fail has already emptied card_ and perhaps closed the reader,
// so callers must not rely on card_ afterwards; they pick their response code from open_ alone.
bool Reader::Reselect() {
    if (card_.selected)
        return true;
    TypeACardInfo info{};
    const std::uint32_t status = lumarc_14443a_find(device_, kWakeUp, &info);
    // The UID is cut at 12 bytes just as DetectCard cuts it, so the two copies compare equal for
    // the same card.
    if (status == 0 && Bytes(info.uid, info.uid + std::min<int>(info.uidLength, 12)) == card_.uid) {
        card_.selected = true;
        // Finding the card again ends a MIFARE authentication, so the remembered sector must go
        // with it.
        card_.authenticated.reset();
        return true;
    }
    // Nothing answers, or another card does: the one the caller holds has left.
    Fail(status == 0                                        ? Verdict::CardGone
         : MapExchangeStatus(status) == Verdict::ReaderGone ? Verdict::ReaderGone
                                                            : Verdict::CardGone,
         Slot::Contactless);
    return false;
}

// Answers from what activation stored in card_, without an exchange with the card. RunPseudoApdu
// calls it before turning ISO14443-4 cards away, so it serves those too.
TransmitResult Reader::StorageGetData(bool historical, int le) {
    Bytes data;
    if (historical) {
        if (card_.kind != CardKind::TypeA4)
            return Answer(sw::kFunctionNotSupported);
        // An ATS that yields no historical bytes gives an empty answer rather than an error: 9000
        // alone for Le 0, 6282 alone for a larger Le.
        data = AtsHistoricalBytes(card_.ats).value_or(Bytes{});
    } else {
        data = card_.uid;
    }
    const int n = static_cast<int>(data.size());
    // For a 4-byte UID, Le 0 or 4 returns it with 9000, Le 2 returns only 6C04 to name the right
    // length, and Le 8 returns the 4 bytes with 6282.
    if (le == 0 || le == n)
        return Answer(sw::kOk, data);
    if (le < n)
        return Answer(static_cast<std::uint16_t>(sw::kWrongLe | n));
    return Answer(sw::kEndOfData, data);
}

// Opens one sector for the reads and writes that follow. `slot` indexes keys_ directly, so it must
// be 0 or 1.
TransmitResult Reader::StorageAuthenticate(int block, std::uint8_t keyType, std::uint8_t slot) {
    if (!IsMifare(card_.kind))
        return Answer(sw::kFunctionNotSupported);
    if (block >= MemoryUnits(card_.kind))
        return Answer(sw::kWrongParameters);
    if (!keys_[slot])
        return Answer(sw::kKeyNotUsable);
    // Cleared before anything is sent, so that no early return leaves the previous sector counted
    // as open.
    card_.authenticated.reset();
    if (!Reselect())
        return {open_ ? IFD_ICC_NOT_PRESENT : IFD_COMMUNICATION_ERROR, {}};
    const int sector = cards::SectorOfBlock(block);
    const auto authenticate = [&] {
        return lumarc_m1_auth_sector(device_,
                                     static_cast<std::uint32_t>(cards::FirstBlockOfSector(sector)),
                                     keyType, kKeyMode, keys_[slot]->data());
    };
    std::uint32_t status = authenticate();
    // A card that left the field for a moment answers nothing until selected again; an
    // authentication starts afresh anyway, so select it once more before calling it gone.
    if (status == kNoCardStatus) {
        // Without this, Reselect would return at once and the second try would meet the same
        // silent card. There is one retry; a second no-card status goes through Fail as CardGone.
        card_.selected = false;
        if (!Reselect())
            return {open_ ? IFD_ICC_NOT_PRESENT : IFD_COMMUNICATION_ERROR, {}};
        status = authenticate();
    }
    const StatusOutcome outcome = MapCardStatus(status, CardStep::Authenticate);
    if (outcome.verdict != Verdict::Answer)
        return {Fail(outcome.verdict, Slot::Contactless), {}};
    // A refusal counts as well: the card answered, which lets ObserveField skip its probe for a
    // short while.
    lastFieldExchange_ = Clock::now();
    if (status != 0) {
        card_.selected = false;  // a card that refused an authentication stays mute
        return Answer(outcome.sw);
    }
    // StorageRead and StorageWrite check this sector, and SessionLive sees it and keeps presence
    // checks from ending the session with a find.
    card_.authenticated = sector;
    return Answer(sw::kOk);
}

// `data` must hold `blocks` whole blocks. A failure part way stops the loop, but groups already
// written stay written.
std::optional<TransmitResult> Reader::MifareBlocks(int block, int blocks, std::uint8_t* data,
                                                   bool write) {
    for (int done = 0; done < blocks;) {
        const int b = block + done;
        // Each transfer ends at a multiple of four at the latest: six blocks from 130 go as 2
        // (130-131), then 4 (132-135).
        const int count = std::min(blocks - done, 4 - (b & 3));
        const auto first = static_cast<std::uint32_t>(b);
        std::uint8_t* bytes = data + done * kBlockSize;
        const std::uint32_t status =
            write ? lumarc_m1_write_block(device_, first, bytes, static_cast<std::uint32_t>(count))
                  : lumarc_m1_read_block(device_, first, bytes, static_cast<std::uint32_t>(count));
        const StatusOutcome outcome =
            MapCardStatus(status, write ? CardStep::Write : CardStep::Read);
        if (outcome.verdict != Verdict::Answer)
            return TransmitResult{Fail(outcome.verdict, Slot::Contactless), {}};
        // The refusal ends the session on the driver's side too: the next read or write gets 6982
        // until the caller authenticates again, which also reselects the card.
        if (status != 0) {
            card_.selected = false;
            card_.authenticated.reset();
            return Answer(outcome.sw);
        }
        done += count;
    }
    lastFieldExchange_ = Clock::now();
    return std::nullopt;
}

TransmitResult Reader::StorageRead(int block, int le) {
    const int length = RequestedLength(le);
    if (IsMifare(card_.kind)) {
        // Rounded up to whole blocks: 20 bytes take 2 blocks, and the 32 bytes read are cut back
        // to 20 below.
        const int blocks = (length + kBlockSize - 1) / kBlockSize;
        if (block + blocks > MemoryUnits(card_.kind))
            return Answer(sw::kWrongParameters);
        const int sector = cards::SectorOfBlock(block);
        // An empty `authenticated` equals no sector, so this also refuses when nothing is open.
        // The last block counts too: blocks 6 to 8 span sectors 1 and 2. Reselect is not called
        // here, since a find would end the authentication.
        if (card_.authenticated != sector || cards::SectorOfBlock(block + blocks - 1) != sector)
            return Answer(sw::kSecurityNotSatisfied);
        Bytes data(static_cast<std::size_t>(blocks * kBlockSize));
        if (auto failed = MifareBlocks(block, blocks, data.data(), false))
            return *failed;
        data.resize(static_cast<std::size_t>(length));
        return Answer(sw::kOk, data);
    }
    if (card_.kind == CardKind::Ultralight) {
        const int pages = (length + kPageSize - 1) / kPageSize;
        if (pages > RF_UL_READ_MAX / kPageSize || block + pages > MemoryUnits(card_.kind))
            return Answer(sw::kWrongParameters);
        // Ultralight has no authentication to lose, so a card left unselected by an earlier
        // refusal is simply picked up again.
        if (!Reselect())
            return {open_ ? IFD_ICC_NOT_PRESENT : IFD_COMMUNICATION_ERROR, {}};
        Bytes data(static_cast<std::size_t>(pages * kPageSize));
        const std::uint32_t status =
            lumarc_ul_read_page(device_, static_cast<std::uint32_t>(block),
                                static_cast<std::uint32_t>(pages), data.data());
        const StatusOutcome outcome = MapCardStatus(status, CardStep::Read);
        if (outcome.verdict != Verdict::Answer)
            return {Fail(outcome.verdict, Slot::Contactless), {}};
        if (status != 0) {
            card_.selected = false;
            return Answer(outcome.sw);
        }
        lastFieldExchange_ = Clock::now();
        data.resize(static_cast<std::size_t>(length));
        return Answer(sw::kOk, data);
    }
    return Answer(sw::kIncompatible);
}

TransmitResult Reader::StorageWrite(int block, ByteSpan data) {
    const int size = static_cast<int>(data.size());
    if (IsMifare(card_.kind)) {
        // Whole blocks only: a part of a block would need bytes the caller never named.
        if (size % kBlockSize != 0)
            return Answer(sw::kWrongLength);
        const int blocks = size / kBlockSize;
        if (block + blocks > MemoryUnits(card_.kind))
            return Answer(sw::kWrongParameters);
        const int sector = cards::SectorOfBlock(block);
        if (card_.authenticated != sector || cards::SectorOfBlock(block + blocks - 1) != sector)
            return Answer(sw::kSecurityNotSatisfied);
        const int trailer = cards::TrailerBlockOfSector(sector);
        // The range lies within one sector, so passing this test means its last block is the
        // trailer. Writing 2 blocks from 6 in sector 1 (trailer 7) puts the trailer's bytes one
        // block into the data.
        if (block + blocks > trailer) {
            const std::uint8_t* bytes = data.data() + (trailer - block) * kBlockSize;
            const cards::TrailerWriteAssessment risk = cards::AssessTrailerWrite(bytes, sector);
            // Access bytes that are no valid encoding block the sector: never meant. Bits that
            // lock the sector go on only when the command names the trailer and nothing else.
            if (risk.risk == cards::TrailerWriteRisk::SectorLost ||
                (risk.Irreversible() && !(block == trailer && blocks == 1)))
                return Answer(sw::kNotAllowed);
        }
        // MifareBlocks takes a writable pointer because it also reads, hence the copy.
        Bytes blocksData(data.begin(), data.end());
        if (auto failed = MifareBlocks(block, blocks, blocksData.data(), true))
            return *failed;
        return Answer(sw::kOk);
    }
    if (card_.kind == CardKind::Ultralight) {
        if (size % kPageSize != 0)
            return Answer(sw::kWrongLength);
        const int pages = size / kPageSize;
        if (pages > RF_UL_WRITE_MAX_PAGES || block + pages > MemoryUnits(card_.kind))
            return Answer(sw::kWrongParameters);
        // True when the range overlaps pages 2 and 3: 2 pages from 1 do, 2 pages from 0 or any
        // from 4 do not. Such a page is written only by a command for that page alone.
        const bool touchesLockBits = block <= kOtpPage && block + pages > kLockPage;
        if (touchesLockBits && pages > 1)
            return Answer(sw::kNotAllowed);
        if (!Reselect())
            return {open_ ? IFD_ICC_NOT_PRESENT : IFD_COMMUNICATION_ERROR, {}};
        const std::uint32_t status =
            lumarc_ul_write_page(device_, static_cast<std::uint32_t>(block),
                                 static_cast<std::uint32_t>(pages), data.data());
        const StatusOutcome outcome = MapCardStatus(status, CardStep::Write);
        if (outcome.verdict != Verdict::Answer)
            return {Fail(outcome.verdict, Slot::Contactless), {}};
        // The card stays known after a refusal; only its selection is dropped, so the next
        // Ultralight command finds it again first.
        if (status != 0) {
            card_.selected = false;
            return Answer(outcome.sw);
        }
        lastFieldExchange_ = Clock::now();
        return Answer(sw::kOk);
    }
    return Answer(sw::kIncompatible);
}

}  // namespace pcsc
