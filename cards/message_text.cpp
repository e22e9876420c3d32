#include "message_text.h"

namespace cards {

std::string_view WithoutBom(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom)
        text.remove_prefix(bom.size());
    return text;
}

std::string QuoteForMessage(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < kQuotedBytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    out += '"';
    if (text.size() > kQuotedBytes)
        out += "... (cut from " + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string JsonErrorForMessage(std::string_view what) {
    if (const auto bracket = what.find("] "); what.substr(0, 1) == "[" && bracket != what.npos)
        what.remove_prefix(bracket + 2);
    // The parser quotes the token it stopped in ('...'), which may be a file's whole line.
    const auto open = what.find('\'');
    const auto close = what.rfind('\'');
    if (open == what.npos || close == open)
        return std::string(what);
    return std::string(what.substr(0, open)) +
           QuoteForMessage(what.substr(open + 1, close - open - 1)) +
           std::string(what.substr(close + 1));
}

std::vector<std::string> NumberRunParts(const std::vector<int>& sorted) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        parts.push_back(std::to_string(sorted[i]) + (j > i ? "-" + std::to_string(sorted[j]) : ""));
        i = j + 1;
    }
    return parts;
}

std::string NumberRuns(const std::vector<int>& sorted) {
    std::string out;
    for (const std::string& part : NumberRunParts(sorted))
        out += (out.empty() ? "" : ", ") + part;
    return out;
}

}  // namespace cards
