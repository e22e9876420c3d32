#include "input_file.h"

#include <cctype>

namespace cards {

bool LineReader::Next(std::string_view* line) {
    if (done_)
        return false;
    const auto end = rest_.find('\n');
    if (end == std::string_view::npos) {
        done_ = true;
        if (rest_.empty())
            return false;  // text ending in LF has no line after it
        *line = rest_;
    } else {
        *line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
    }
    if (!line->empty() && line->back() == '\r')
        line->remove_suffix(1);
    ++number_;
    return true;
}

std::size_t LastSeparator(std::string_view path) {
#ifdef _WIN32
    return path.find_last_of("/\\:");
#else
    return path.find_last_of('/');
#endif
}

std::string FolderOf(const std::string& path) {
    const auto cut = LastSeparator(path);
    if (cut == std::string::npos)
        return ".";
    // The root ("/x"), or on Windows a drive's root or its current folder ("C:\\x", "C:x").
    if (cut == 0 || path[cut] == ':' || (cut > 0 && path[cut - 1] == ':'))
        return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

std::string ExtensionOf(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto cut = LastSeparator(path);
    if (dot == std::string::npos || (cut != std::string::npos && dot < cut))
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace cards
