// Text from outside, by one rule for the card layer, the tool and the simulator: a byte order
// mark is no part of it, and a message quotes it so that a hostile line is never echoed whole
// and nothing in it stays invisible.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cards {

// The text without a leading UTF-8 byte order mark.
std::string_view WithoutBom(std::string_view text);

// Most bytes of outside text a message quotes.
inline constexpr std::size_t kQuotedBytes = 60;

// `text` in double quotes for a message, bytes that are not printable ASCII (and `"`, `\`) shown
// as \xNN; longer text is cut after kQuotedBytes bytes and says so: "ZZZ..."... (cut from N bytes).
std::string QuoteForMessage(std::string_view text);

// A JSON parser's error text ("[json.exception.parse_error.101] parse error at line 1, column
// 9: syntax error ...; last read: '<token>'") without its bracketed id, the token it quotes in
// single quotes given through QuoteForMessage instead.
std::string JsonErrorForMessage(std::string_view what);

// Block, page or sector numbers in runs, for a message: sorted {1, 2, 4, 5, 6, 9} gives "1-2",
// "4-6", "9"; NumberRuns joins them as "1-2, 4-6, 9".
std::vector<std::string> NumberRunParts(const std::vector<int>& sorted);
std::string NumberRuns(const std::vector<int>& sorted);

}  // namespace cards
