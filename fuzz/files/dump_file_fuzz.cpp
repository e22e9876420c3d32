// A dump file as restore reads it: raw, text or JSON, for each card type. Whatever the bytes,
// a fault is an error message (never an exception or a crash), and what is accepted is a
// consistent dump that reads back the same from its own format.
//
// Input: one byte choosing format (low 2 bits) and expected card type (next 2 bits), then the
// file's content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "card_dump.h"

namespace {

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    using cards::CardType;
    using cards::DumpFormat;
    const DumpFormat format = static_cast<DumpFormat>(data[0] % 3);
    const CardType expected = static_cast<CardType>(data[0] >> 2 & 3);
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string error;
    const auto dump = cards::ParseDump(content, format, expected, &error);
    if (!dump) {
        Require(!error.empty() && error.size() < 1000);  // said, and said briefly
        return 0;
    }
    const int blocks = dump->BlockCount();
    const auto blockSize = static_cast<std::size_t>(cards::BlockSize(dump->type));
    Require(blocks > 0 && dump->data.size() == blockSize * static_cast<std::size_t>(blocks));
    Require(dump->keys.size() == static_cast<std::size_t>(cards::SectorCount(dump->type)));
    Require(dump->locked.size() ==
            (dump->type == CardType::Iso15693 ? static_cast<std::size_t>(blocks) : 0u));

    // What was read is written back in the same format and reads back the same.
    const auto again =
        cards::ParseDump(cards::SerializeDump(*dump, format), format, dump->type, &error);
    Require(again.has_value());
    Require(again->type == dump->type && again->data == dump->data);
    if (format != DumpFormat::Binary)
        Require(again->known == dump->known);
    if (format == DumpFormat::Json && dump->type == CardType::Iso15693)
        Require(again->locked == dump->locked && again->uid == dump->uid);
    return 0;
}
