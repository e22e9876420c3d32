// The MIFARE One trailer rules of lumarc_device.h: the card layer's assessment, worded once for
// callers of the C API.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "access_conditions.h"
#include "c_text.h"
#include "lumarc_device.h"
#include "mifare_geometry.h"

namespace {

// Block numbers fit the reader's one-byte block field.
constexpr uint32_t kLastBlock = 255;

// One block gives "block 6", several give "blocks 4, 5". An empty list would give a bare "block ",
// so LostText tests for empty before calling.
std::string BlockList(const std::vector<int>& blocks) {
    std::string out = blocks.size() > 1 ? "blocks " : "block ";
    for (std::size_t i = 0; i < blocks.size(); ++i)
        out += (i == 0 ? "" : ", ") + std::to_string(blocks[i]);
    return out;
}

std::string Hex(const std::array<uint8_t, 3>& bytes) {
    // Three two-digit pairs and two spaces take eight characters; the ninth is the terminating
    // null.
    char text[9];
    std::snprintf(text, sizeof text, "%02X %02X %02X", bytes[0], bytes[1], bytes[2]);
    return text;
}

// Unreadable {4, 5} with unwritable {6} gives "blocks 4, 5 unreadable and block 6 unwritable".
// With both lists empty the result is empty, which RiskText uses to drop its "; ... for good"
// tail.
std::string LostText(const cards::TrailerWriteAssessment& a) {
    std::string out;
    if (!a.unreadable.empty())
        out += BlockList(a.unreadable) + " unreadable";
    if (!a.unwritable.empty())
        out += (out.empty() ? "" : " and ") + BlockList(a.unwritable) + " unwritable";
    return out;
}

std::string RiskText(const cards::TrailerWriteAssessment& a, int block) {
    const std::string where =
        "sector " + std::to_string(a.sector) + ": access bytes " + Hex(a.accessBytes);
    const std::string lost = LostText(a);
    switch (a.risk) {
        case cards::TrailerWriteRisk::None:
            break;
        case cards::TrailerWriteRisk::SectorLost: {
            // The caller passes the trailer as block, so first and block span the sector: 4 to 7
            // for sector 1.
            const int first = cards::FirstBlockOfSector(a.sector);
            return where + " are no valid encoding: the card blocks blocks " +
                   std::to_string(first) + " to " + std::to_string(block) +
                   ", key A and key B for good";
        }
        case cards::TrailerWriteRisk::TrailerFrozen:
            return where + " (trailer C1 C2 C3 = " + cards::AccessListEntryText(a.trailerPosition) +
                   ") leave trailer block " + std::to_string(block) +
                   " (key A, access bits, key B) unwritable for good" +
                   (lost.empty() ? "" : "; " + lost + " for good");
        case cards::TrailerWriteRisk::BlocksLost:
            return where + " can never be changed again and leave " + lost + " for good";
    }
    return {};
}

}  // namespace

extern "C" {

LUMARC_API int32_t lumarc_m1_is_trailer(uint32_t block) {
    // The range test must come first: it keeps numbers too large for an int away from the cast.
    return block <= kLastBlock && cards::IsTrailerBlock(static_cast<int>(block)) ? 1 : 0;
}

LUMARC_API int32_t lumarc_m1_trailer_write_risk(uint32_t block, const uint8_t* trailer, char* text,
                                                uint32_t textSize) {
    // An empty text goes out before the checks, so the early returns do not leave a caller with
    // the wording of a previous call.
    lumarc::CopyText(text, textSize, {});
    if (lumarc_m1_is_trailer(block) == 0)
        return LUMARC_TRAILER_NOT_A_TRAILER;
    if (trailer == nullptr)
        return LUMARC_TRAILER_NO_DATA;
    const int b = static_cast<int>(block);
    // No length comes with trailer, so the caller must supply the whole 16-byte block.
    const cards::TrailerWriteAssessment a =
        cards::AssessTrailerWrite(trailer, cards::SectorOfBlock(b));
    lumarc::CopyText(text, textSize, RiskText(a, b));
    // Code and text come from the same assessment. A new risk needs a case here and in RiskText;
    // without one it would end as LUMARC_TRAILER_SAFE with an empty text.
    switch (a.risk) {
        case cards::TrailerWriteRisk::None:
            break;
        case cards::TrailerWriteRisk::SectorLost:
            return LUMARC_TRAILER_SECTOR_BLOCKED;
        case cards::TrailerWriteRisk::TrailerFrozen:
            return LUMARC_TRAILER_FROZEN;
        case cards::TrailerWriteRisk::BlocksLost:
            return LUMARC_TRAILER_BLOCKS_LOST;
    }
    return LUMARC_TRAILER_SAFE;
}

}  // extern "C"
