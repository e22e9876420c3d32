// Files from outside (dumps, key dictionaries, APDU scripts): read whole but bounded, and the
// text rules every line-based format shares.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "message_text.h"

namespace cards {

// Most bytes each kind of file may hold (docs/dump-formats.md). A binary dump holds at most the
// largest card (MIFARE One 4K); a text or JSON dump of that card is about 16 KiB, the rest is
// room for layout and comments.
inline constexpr std::size_t kMaxBinaryDumpBytes = 4096;
inline constexpr std::size_t kMaxTextDumpBytes = 256 * 1024;
inline constexpr std::size_t kMaxKeyDictionaryBytes = 16 * 1024 * 1024;  // about a million keys
inline constexpr std::size_t kMaxApduScriptBytes = 1024 * 1024;

// Reads a regular file of at most `limit` bytes, in pieces. A FIFO, a device, a directory or a
// larger file is refused without reading it (a FIFO is never waited on). On failure returns
// nullopt with *error starting with the path; `kind` names the file in it ("a key dictionary").
std::optional<std::string> ReadInputFile(const std::string& path, std::size_t limit,
                                         std::string_view kind, std::string* error);

// Where the folder part of a file name ends: its last separator ('/'; on Windows also '\\' and
// a drive's ':'), npos for a bare name.
std::size_t LastSeparator(std::string_view path);

// The folder a file name lies in: "." for a bare name, "/" for one in the root.
std::string FolderOf(const std::string& path);

// The extension of the file's own name (after its last '.'), lower-case; "" when it has none.
std::string ExtensionOf(const std::string& path);

// Splits text into lines at LF; a CR before the LF is not part of the line.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : rest_(WithoutBom(text)) {}
    // The next line and its number (from 1); false at the end.
    bool Next(std::string_view* line);
    int Number() const { return number_; }

  private:
    std::string_view rest_;
    int number_ = 0;
    bool done_ = false;
};

}  // namespace cards
