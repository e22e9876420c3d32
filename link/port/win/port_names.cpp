/*
 * Trims and checks port names taken from the registry, and orders names by the text before a
 * trailing number first and by that number second.
 */
#include "port_names.h"

#include <tuple>

namespace lumarc::win_port {

std::optional<std::string> PortNameFromRegistry(std::string_view data) {
    const auto first = data.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const auto last = data.find_last_not_of(" \t");
    data = data.substr(first, last - first + 1);
    for (const char c : data) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\' || c == '/' || c == ':') {
            return std::nullopt;
        }
    }
    return std::string(data);
}

namespace {

// The name split into its text before a trailing number and that number (-1: none).
std::tuple<std::string_view, long long> Split(std::string_view name) {
    const auto end = name.find_last_not_of("0123456789");
    const size_t digits = end == std::string_view::npos ? 0 : end + 1;
    // Ten or more trailing digits count as text, since nine always fit and stoll then cannot
    // throw. "COM10" splits into "COM" and 10; a bare "COM" gives -1 and so sorts before "COM0".
    if (digits == name.size() || name.size() - digits > 9) {
        return {name, -1};
    }
    return {name.substr(0, digits), std::stoll(std::string(name.substr(digits)))};
}

}  // namespace

bool PortNameLess(const std::string& a, const std::string& b) {
    const auto [textA, numberA] = Split(a);
    const auto [textB, numberB] = Split(b);
    if (textA != textB) {
        return textA < textB;
    }
    if (numberA != numberB) {
        return numberA < numberB;
    }
    // "COM1" and "COM01" split alike; comparing the full names keeps the order strict, so only
    // identical names tie.
    return a < b;
}

}  // namespace lumarc::win_port
