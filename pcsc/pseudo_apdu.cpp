/*
 * Decodes APDUs of class 0xFF into a typed command, or into a Refusal carrying the status word to
 * answer with. ParsePseudoApdu checks the header, SplitBody separates data from Le, and the
 * instruction byte picks the parser that checks P1, P2 and the body. Nothing is carried out or
 * remembered here; acting on the result is left to the caller.
 */
#include "pseudo_apdu.h"

#include <algorithm>
#include <optional>

namespace pcsc {

namespace {

constexpr std::uint8_t kClass = 0xFF;
constexpr std::uint8_t kGetData = 0xCA;
constexpr std::uint8_t kLoadKey = 0x82;
constexpr std::uint8_t kGeneralAuthenticate = 0x86;
constexpr std::uint8_t kReadBinary = 0xB0;
constexpr std::uint8_t kUpdateBinary = 0xD6;

// The body of a short APDU after its four header bytes.
struct Body {
    // A view into the caller's APDU; ParseLoadKey and ParseUpdateBinary copy what they keep.
    std::span<const std::uint8_t> data;  // empty when there is no Lc
    std::optional<int> le;               // as given, 0 meaning 256 is left to the caller
};

// nullopt when the lengths do not add up (Lc 0 or running past the end, extended lengths).
std::optional<Body> SplitBody(std::span<const std::uint8_t> apdu) {
    // Needs at least four bytes, which ParsePseudoApdu has checked.
    std::span<const std::uint8_t> rest = apdu.subspan(4);
    if (rest.empty())
        return Body{};
    // A single byte is Le, not Lc: FF B0 00 04 10 asks for 16 bytes.
    if (rest.size() == 1)
        return Body{{}, rest[0]};
    const std::size_t lc = rest[0];
    // With Lc 5, rest holds 6 bytes, or 7 with an Le. Extended lengths start with a zero byte and
    // so fail the first test.
    if (lc == 0 || rest.size() < 1 + lc || rest.size() > 2 + lc)
        return std::nullopt;
    Body body{rest.subspan(1, lc), std::nullopt};
    if (rest.size() == 2 + lc)
        body.le = rest[1 + lc];
    return body;
}

PseudoApdu ParseGetData(std::uint8_t p1, std::uint8_t p2, const Body& body) {
    if (!body.data.empty())
        return Refusal{sw::kWrongLength};
    if ((p1 != 0x00 && p1 != 0x01) || p2 != 0x00)
        return Refusal{sw::kWrongParameters};
    // A missing Le becomes 0, the same as an Le byte of 0.
    return GetData{p1 == 0x01, body.le.value_or(0)};
}

PseudoApdu ParseLoadKey(std::uint8_t p1, std::uint8_t p2, const Body& body) {
    // P1: key structure. Only plain card keys in volatile memory are held here.
    if (p1 & 0x80)
        return Refusal{sw::kReaderKeyUnsupported};
    if (p1 & 0x40)
        return Refusal{sw::kSecuredUnsupported};
    if (p1 & 0x20)
        return Refusal{sw::kNonVolatileUnavailable};
    if (p1 != 0x00)
        return Refusal{sw::kWrongParameters};
    if (p2 > 0x01)
        return Refusal{sw::kKeyNumberInvalid};
    // This test also bounds the copy below to six bytes, the length of a MIFARE key.
    if (body.data.size() != 6 || body.le)
        return Refusal{sw::kKeyLengthWrong};
    LoadKey k{p2, {}};
    std::copy(body.data.begin(), body.data.end(), k.key.begin());
    return k;
}

PseudoApdu ParseAuthenticate(std::uint8_t p1, std::uint8_t p2, const Body& body) {
    if (p1 != 0x00 || p2 != 0x00)
        return Refusal{sw::kWrongParameters};
    if (body.data.size() != 5 || body.le)
        return Refusal{sw::kWrongLength};
    // Version, block high, block low, key type, key number: 01 00 04 60 00 means block 4 with key
    // A from slot 0.
    const auto d = body.data;
    if (d[0] != 0x01)
        return Refusal{sw::kWrongParameters};  // version of the data object
    if (d[3] != 0x60 && d[3] != 0x61)
        return Refusal{sw::kNotAllowed};  // key type not known
    if (d[4] > 0x01)
        return Refusal{sw::kKeyNumberInvalid};
    return Authenticate{d[1] << 8 | d[2], d[3], d[4]};
}

PseudoApdu ParseReadBinary(std::uint8_t p1, std::uint8_t p2, const Body& body) {
    if (!body.data.empty())
        return Refusal{sw::kWrongLength};
    // The bytes are promoted to int before the shift, so P1 = 01, P2 = 02 gives 258. Whether the
    // card has that block is not checked here.
    return ReadBinary{p1 << 8 | p2, body.le.value_or(0)};
}

PseudoApdu ParseUpdateBinary(std::uint8_t p1, std::uint8_t p2, const Body& body) {
    if (body.data.empty() || body.le)
        return Refusal{sw::kWrongLength};
    // The data is copied, so the command may outlive the APDU buffer.
    return UpdateBinary{p1 << 8 | p2, {body.data.begin(), body.data.end()}};
}

}  // namespace

// Looks at the class byte alone: a lone FF passes here and is then refused by ParsePseudoApdu for
// its length.
bool IsPseudoApdu(std::span<const std::uint8_t> apdu) {
    return !apdu.empty() && apdu[0] == kClass;
}

PseudoApdu ParsePseudoApdu(std::span<const std::uint8_t> apdu) {
    if (apdu.size() < 4 || apdu[0] != kClass)
        return Refusal{sw::kWrongLength};
    const auto body = SplitBody(apdu);
    // Comes before the instruction is looked at, so an unknown instruction with a bad length gets
    // kWrongLength.
    if (!body)
        return Refusal{sw::kWrongLength};
    const std::uint8_t p1 = apdu[2], p2 = apdu[3];
    switch (apdu[1]) {
        case kGetData:
            return ParseGetData(p1, p2, *body);
        case kLoadKey:
            return ParseLoadKey(p1, p2, *body);
        case kGeneralAuthenticate:
            return ParseAuthenticate(p1, p2, *body);
        case kReadBinary:
            return ParseReadBinary(p1, p2, *body);
        case kUpdateBinary:
            return ParseUpdateBinary(p1, p2, *body);
        default:
            return Refusal{sw::kFunctionNotSupported};
    }
}

}  // namespace pcsc
