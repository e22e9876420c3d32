#include "input_file.h"

namespace cards {

namespace {

constexpr std::size_t kQuotedBytes = 40;

}  // namespace

std::string_view WithoutBom(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom)
        text.remove_prefix(bom.size());
    return text;
}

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
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace cards
