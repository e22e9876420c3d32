/*
 * Builds ATRs of one shape: four header bytes, up to 15 historical bytes and a check byte.
 * StorageCardAtr fills a fixed template, TypeAAtr takes the historical bytes out of an ATS and
 * TypeBAtr cuts them from an ATQB; all three finish in WithHistoricalBytes. Malformed card data is
 * turned away before an ATR is begun.
 */
#include "atr.h"

#include <algorithm>

namespace pcsc {

namespace {

// TS, T0 announcing the historical bytes, TD1 (T=1 follows in TD2), TD2 (T=1, nothing more),
// the historical bytes (at most 15), then the check byte.
Bytes WithHistoricalBytes(ByteSpan historical) {
    // T0 holds the count in its low nibble, so longer input is cut, not refused: 20 bytes give n =
    // 15 and T0 = 0x8F.
    const std::size_t n = std::min<std::size_t>(historical.size(), 15);
    Bytes atr(4 + n + 1);
    atr[0] = 0x3B;
    atr[1] = static_cast<std::uint8_t>(0x80 | n);
    atr[2] = 0x80;
    atr[3] = 0x01;
    std::copy_n(historical.begin(), n, atr.begin() + 4);
    // Must come last, since it covers the 4 + n bytes filled above.
    atr[4 + n] = CheckByte(ByteSpan(atr).first(4 + n));
    return atr;
}

}  // namespace

std::uint8_t CheckByte(ByteSpan atrWithoutCheck) {
    std::uint8_t tck = 0;
    for (std::size_t i = 1; i < atrWithoutCheck.size(); ++i)
        tck ^= atrWithoutCheck[i];
    return tck;
}

Bytes StorageCardAtr(std::uint8_t standard, StorageCardName name) {
    const auto code = static_cast<std::uint16_t>(name);
    // Exactly 15 bytes, so nothing is cut. The length 0x0C counts what follows it: 5 + 1 + 2 + 4 =
    // 12.
    const std::uint8_t historical[] = {0x80,
                                       0x4F,
                                       0x0C,  // category, application identifier tag and length
                                       0xA0,
                                       0x00,
                                       0x00,
                                       0x03,
                                       0x06,      // registered application provider id
                                       standard,  //
                                       static_cast<std::uint8_t>(code >> 8),
                                       static_cast<std::uint8_t>(code),
                                       0x00,
                                       0x00,
                                       0x00,
                                       0x00};  // reserved
    return WithHistoricalBytes(historical);
}

std::optional<Bytes> AtsHistoricalBytes(ByteSpan ats) {
    if (ats.empty() || ats[0] != ats.size())
        return std::nullopt;
    if (ats.size() == 1)
        return Bytes{};  // TL only: no format byte, no historical bytes
    const std::uint8_t t0 = ats[1];
    std::size_t pos = 2;
    // Each interface byte announced in T0 moves the historical bytes back by one: T0 = 0x75
    // announces three, so they start at 5.
    for (std::uint8_t present : {0x10, 0x20, 0x40}) {
        if (t0 & present)
            ++pos;
    }
    // A position equal to the size is valid and gives an empty result.
    if (pos > ats.size())
        return std::nullopt;
    return Bytes(ats.begin() + static_cast<long>(pos), ats.end());
}

std::optional<Bytes> TypeAAtr(ByteSpan ats) {
    auto historical = AtsHistoricalBytes(ats);
    if (!historical)
        return std::nullopt;
    return WithHistoricalBytes(*historical);
}

std::optional<Bytes> TypeBAtr(ByteSpan atqb) {
    if (atqb.size() < 12 || atqb[0] != 0x50)
        return std::nullopt;
    // Skips the 0x50 and the four-byte card identifier; these seven bytes and the MBLI byte make
    // eight.
    Bytes historical(atqb.begin() + 5, atqb.begin() + 12);
    const std::uint8_t mbli = atqb.size() > 12 ? atqb[12] & 0xF0 : 0x00;
    historical.push_back(mbli);
    return WithHistoricalBytes(historical);
}

}  // namespace pcsc
