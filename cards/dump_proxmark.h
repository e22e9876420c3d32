// The Proxmark3 client's dump files: its JSON ("FileType" mfcard, mfu, 15693 v4/v5) and the
// 56-byte header of its Ultralight binary dumps (docs/dump-formats.md). Only card_dump.cpp
// includes this: the JSON type stays out of the other headers.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "card_dump.h"

namespace cards {

// version 8, TBO 2, TBO1 1, highest page 1, signature 32, counters and tearing flags 3 x 4.
inline constexpr int kProxmarkUltralightHeaderBytes = 56;

// A dump from a Proxmark3 JSON document already parsed. On a fault nullopt and *error.
std::optional<CardDump> ProxmarkDumpFromJson(const nlohmann::json& document, CardType expected,
                                             std::string* error);

// Blocks not read are left out of "blocks" and keys not known out of "SectorKeys", as the client
// itself does; `unknownAsZeros` writes zeros in place of the blocks instead.
std::string SerializeProxmarkJson(const CardDump& dump, bool unknownAsZeros);

// An Ultralight binary dump without the client's header when it has one (its size says so: the
// header and 16 pages); else the bytes as they are.
std::string WithoutProxmarkUltralightHeader(std::string content);

}  // namespace cards
