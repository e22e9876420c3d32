/*
 * Names the temporary files that are written beside a target and reads the writer's process id
 * back out of such a name. The name layout is shared by the builder and the parser, so a change to
 * one needs the same change in the other.
 */
#include "photo_file.h"

namespace wlt {

std::string FolderPrefix(std::string_view path) {
#ifdef _WIN32
    // "C:photo.wlt" lies in drive C's current folder: the drive is the prefix.
    const auto cut = path.find_last_of("/\\:");
#else
    const auto cut = path.find_last_of('/');
#endif
    // Keeps the separator, so "a/b.wlt" gives "a/" and a file name can be appended as is.
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string TempName(const std::string& name, unsigned long pid, unsigned serial) {
    return "." + name + "." + std::to_string(pid) + "." + std::to_string(serial) + ".tmp";
}

long TempOwner(std::string_view entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    const std::string_view suffix = ".tmp";
    if (entry.size() <= prefix.size() + suffix.size() || entry.substr(0, prefix.size()) != prefix ||
        entry.substr(entry.size() - suffix.size()) != suffix) {
        return -1;
    }
    const std::string_view middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const auto dot = middle.find('.');
    // Accepts digits, one dot, digits: "4120.7" yields 4120, while "4120." and "4.1.2" yield -1.
    // At most nine digits pass, which keeps std::stol within a 32-bit long.
    if (dot == std::string_view::npos || dot == 0 || dot > 9 || dot + 1 == middle.size() ||
        middle.find_first_not_of("0123456789.") != std::string_view::npos ||
        middle.find('.', dot + 1) != std::string_view::npos) {
        return -1;
    }
    return std::stol(std::string(middle.substr(0, dot)));
}

}  // namespace wlt
