/*
 * Works on the 16 bytes of a sector trailer: key A in bytes 0 to 5, access bytes 6 to 9, key B
 * from byte 10. Before a write, PlaceholdersOf tells which key fields of a read trailer are
 * filler, ResolveTrailerKeys uses that to settle each slot's key, and ComposeTrailer joins the
 * keys with the access bytes. Afterwards CheckTrailerWritten compares the read-back and
 * TrailerKeptText words the differences. No state is shared, so the caller carries each result to
 * the next step.
 */
#include "trailer_keys.h"

#include <algorithm>

#include "hex_text.h"

namespace cards {
namespace {

constexpr int kKeyBOffset = 10;

Key KeyAt(const std::uint8_t* bytes) {
    Key k{};
    std::copy_n(bytes, k.size(), k.begin());
    return k;
}

ResolvedKey Resolve(const KeyEntry& entry, KeySlot slot,
                    const std::optional<Authentication>& auth) {
    if (!entry.given)
        return {};
    // Without a placeholder to compare with, even six zero bytes count as a real key.
    if (!entry.placeholder || *entry.given != *entry.placeholder)
        return {KeyOrigin::Given, *entry.given};
    // Authenticating with key A proves nothing about key B, so the slots must match.
    if (auth && auth->slot == slot)
        return {KeyOrigin::Authenticated, auth->key};
    return {};
}

}  // namespace

TrailerReadBack PlaceholdersOf(const std::uint8_t* trailer16, KeySlot readWith) {
    TrailerReadBack out;
    out.keyA = KeyAt(trailer16);
    // Index 3 is the trailer's own position; 0 to 2 belong to the sector's data.
    const int position = DecodeAccessPositions(trailer16[7], trailer16[8])[3];
    if (!KeyMayReadKeyB(position, readWith))
        out.keyB = KeyAt(trailer16 + kKeyBOffset);
    return out;
}

ResolvedTrailerKeys ResolveTrailerKeys(const KeyEntry& a, const KeyEntry& b,
                                       const std::optional<Authentication>& auth) {
    return {Resolve(a, KeySlot::A, auth), Resolve(b, KeySlot::B, auth)};
}

// An unknown key is still a zero-filled Key here and would go out as six zeros, so Complete() must
// hold first.
std::array<std::uint8_t, 16> ComposeTrailer(const ResolvedTrailerKeys& keys,
                                            const std::uint8_t* trailer16) {
    std::array<std::uint8_t, 16> out{};
    std::copy(keys.a.key.begin(), keys.a.key.end(), out.begin());
    std::copy_n(trailer16 + 6, 4, out.begin() + 6);
    std::copy(keys.b.key.begin(), keys.b.key.end(), out.begin() + kKeyBOffset);
    return out;
}

TrailerWriteCheck CheckTrailerWritten(const std::uint8_t* written16, const std::uint8_t* readBack16,
                                      KeySlot readWith) {
    TrailerWriteCheck out;
    std::copy_n(readBack16 + 6, out.keptAccess.size(), out.keptAccess.begin());
    out.keptKeyB = KeyAt(readBack16 + kKeyBOffset);
    // The end is exclusive: bytes 6, 7 and 8. Byte 9 is compared separately below.
    out.accessBits = !std::equal(written16 + 6, written16 + 9, readBack16 + 6);
    out.userByte = written16[9] != readBack16[9];
    // Whether the card shows key B follows the bits it holds now, not the ones asked for.
    const int position = DecodeAccessPositions(readBack16[7], readBack16[8])[3];
    out.keyBShown = KeyMayReadKeyB(position, readWith);
    out.keyB = out.keyBShown && KeyAt(written16 + kKeyBOffset) != out.keptKeyB;
    return out;
}

std::string TrailerKeptText(const TrailerWriteCheck& check, const std::uint8_t* written16) {
    std::string kept;
    auto add = [&kept](const std::string& part) { kept += (kept.empty() ? "" : ", ") + part; };
    if (check.accessBits)
        add("access bits " + ToHex(check.keptAccess.data(), 3) + " (written " +
            ToHex(written16 + 6, 3) + ")");
    if (check.userByte)
        add("byte 9 " + ToHex(&check.keptAccess[3], 1) + " (written " +
            ToHex(written16 + 9, 1) + ")");
    if (check.keyB)
        add("key B " + ToHex(check.keptKeyB.data(), 6) + " (written " +
            ToHex(written16 + 10, 6) + ")");
    return kept;
}

}  // namespace cards
