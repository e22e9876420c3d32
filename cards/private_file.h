// Files that hold a card's secrets or its holder's data: a MIFARE dump carries the sector keys,
// an identity card's photo is personal.
#pragma once

#include <string>
#include <string_view>

namespace cards {

// Writes `content` to `path` readable by the owner only (0600), whole or not at all: it goes to
// `path`.part first and is renamed over `path`. A link at the temporary path is never followed.
// On failure `*error` says which file could not be written.
bool WritePrivateFile(const std::string& path, std::string_view content, std::string* error);

}  // namespace cards
