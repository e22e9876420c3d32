// Answers to reset for the cards of the contactless slot, as PC/SC applications expect them:
// ISO14443-4 cards carry their ATS historical bytes (Type A) or their ATQB bytes (Type B) in a
// T=1 ATR; storage cards get the storage-card ATR with the PC/SC registered application id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pcsc {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// The standard byte of the storage-card ATR: ISO/IEC 14443-3 Type A.
inline constexpr std::uint8_t kStandardIso14443A3 = 0x03;

// Card name bytes of the storage-card ATR. MIFARE One 2K has none of its own: Unknown.
enum class StorageCardName : std::uint16_t {
    Unknown = 0x0000,
    Mifare1K = 0x0001,
    Mifare4K = 0x0002,
    Ultralight = 0x0003,
    MifareMini = 0x0026,
};

// The check byte: every byte after TS exclusive-ored.
std::uint8_t CheckByte(ByteSpan atrWithoutCheck);

// 3B 8F 80 01 80 4F 0C A0 00 00 03 06 <standard> <name> 00 00 00 00 TCK.
Bytes StorageCardAtr(std::uint8_t standard, StorageCardName name);

// The historical bytes of an ATS (length byte TL first); nullopt when the ATS is malformed
// (TL not the ATS length, or T0 announcing interface bytes that are not there).
std::optional<Bytes> AtsHistoricalBytes(ByteSpan ats);

// 3B 8n 80 01 <historical bytes, at most 15> TCK; nullopt for a malformed ATS.
std::optional<Bytes> TypeAAtr(ByteSpan ats);

// 3B 88 80 01 <application data: 4> <protocol info: 3> <MBLI in the high nibble> TCK, from an
// ATQB (0x50 first, 12 bytes, optionally followed by the ATTRIB answer whose first byte carries
// MBLI in its high nibble); nullopt when it is no ATQB.
std::optional<Bytes> TypeBAtr(ByteSpan atqb);

}  // namespace pcsc
