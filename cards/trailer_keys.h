// Which keys a trailer write puts on the card. A card never shows key A, nor a key B its access
// bits hide from the key that read the trailer: it sends a placeholder (zeros) in its place.
// Writing that placeholder back would lock the sector's owner out, so a key is written only when
// it is known: given (typed, or carried by a dump), or, where what was given is only the card's
// placeholder, the key that authenticated that same key slot. Anything else is unknown, and the
// caller refuses the write naming it.
#pragma once

#include <cstdint>
#include <optional>

#include "access_conditions.h"
#include "card_dump.h"

namespace cards {

// What one key slot of the trailer to write holds.
struct KeyEntry {
    std::optional<Key> given;  // typed by the operator, or carried by a dump; nullopt: none
    // What the card returned in this slot at the last read of the same sector, when it hid the
    // key there; nullopt when the sector was not read or the key was readable.
    std::optional<Key> placeholder;
};

// The bytes in place of each key the card hid when `trailer16` was read with a key of `readWith`.
struct TrailerReadBack {
    std::optional<Key> keyA;  // always: the card never shows key A
    std::optional<Key> keyB;  // when the access bits hide key B from `readWith`
};
TrailerReadBack PlaceholdersOf(const std::uint8_t* trailer16, KeySlot readWith);

struct Authentication {
    KeySlot slot;
    Key key;
};

enum class KeyOrigin { Given, Authenticated, Unknown };

struct ResolvedKey {
    KeyOrigin origin = KeyOrigin::Unknown;
    Key key{};

    bool Known() const { return origin != KeyOrigin::Unknown; }
};

struct ResolvedTrailerKeys {
    ResolvedKey a, b;

    bool Complete() const { return a.Known() && b.Known(); }
};

// `auth`: the key the write authenticates with, when known.
ResolvedTrailerKeys ResolveTrailerKeys(const KeyEntry& a, const KeyEntry& b,
                                       const std::optional<Authentication>& auth);

// The 16 trailer bytes: key A, access bytes 6 to 9 of `trailer16`, key B. Only for complete keys.
std::array<std::uint8_t, 16> ComposeTrailer(const ResolvedTrailerKeys& keys,
                                            const std::uint8_t* trailer16);

// What a trailer read back after a write shows other than what was written. A card writes only
// the parts its access bits allow and keeps the rest without an error, so only a read-back tells.
// Key A always reads as zeros and is never compared; key B only where the card shows it.
struct TrailerWriteCheck {
    bool accessBits = false;                   // bytes 6 to 8 differ
    bool userByte = false;                     // byte 9 differs
    bool keyB = false;                         // key B differs where it was shown
    bool keyBShown = false;                    // the card showed key B to the key that read it back
    std::array<std::uint8_t, 4> keptAccess{};  // bytes 6 to 9 as read back
    Key keptKeyB{};                            // key B as read back (zeros when hidden)

    bool TookEffect() const { return !accessBits && !userByte && !keyB; }
};

// `written16`: the trailer as sent; `readBack16`: read back with a key of `readWith`.
TrailerWriteCheck CheckTrailerWritten(const std::uint8_t* written16, const std::uint8_t* readBack16,
                                      KeySlot readWith);

// In English, for the tool and the reports of card operations: the parts the card kept, each
// with what was written ("access bits FF0F00 (written FF0780)"). Empty when the write took effect.
std::string TrailerKeptText(const TrailerWriteCheck& check, const std::uint8_t* written16);

}  // namespace cards
