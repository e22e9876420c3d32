// The photo file and the bitmap beside it: the system-specific half of GetBmp.
#ifndef WLT_PHOTO_FILE_H
#define WLT_PHOTO_FILE_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace wlt {

// Reads a plain file, at most `limit` bytes of it: WLT_OK, or WLT_ERR_UNREADABLE (missing, not a
// plain file, a read error).
int ReadFileStart(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes);

// Writes data as `name` in the folder that holds `path`, through a temporary file in that folder
// renamed into place, so the name only ever holds a complete file readable by its owner alone.
// Temporary files that a killed call left there are removed first. WLT_OK or WLT_ERR_WRITE.
int ReplaceFileBeside(const char* path, const std::string& name,
                      const std::vector<std::uint8_t>& data);

// The part of path up to and including its last folder separator; "" for a bare file name.
std::string FolderPrefix(std::string_view path);

// Temporary files are named ".<name>.<pid>.<serial>.tmp".
std::string TempName(const std::string& name, unsigned long pid, unsigned serial);
// The writer's process id when entry is one of our temporary names for `name`, else -1.
long TempOwner(std::string_view entry, const std::string& name);

// No call writes for longer than this; an older temporary file is left over whatever its pid
// now names (process ids are reused).
constexpr std::time_t kStaleAge = 10 * 60;

}  // namespace wlt

#endif
