// Outside text in messages: cut to a bounded length that says it was cut, every byte visible.
#include <gtest/gtest.h>

#include <string>

#include "message_text.h"

namespace {

TEST(QuoteForMessage, CutsAndShowsEveryByte) {
    const std::string sixty(60, 'Z');
    const struct {
        std::string text, quoted;
    } cases[] = {
        {"", "\"\""},
        {"FFFFFFFFFFFF", "\"FFFFFFFFFFFF\""},
        {sixty, "\"" + sixty + "\""},
        {sixty + "Y", "\"" + sixty + "\"... (cut from 61 bytes)"},
        {std::string(20 << 20, 'Z'), "\"" + sixty + "\"... (cut from 20971520 bytes)"},
        {"\xEF\xBB\xBF"
         "A\r\n\t\"\\\x7F",
         "\"\\xEF\\xBB\\xBFA\\x0D\\x0A\\x09\\x22\\x5C\\x7F\""},
        {std::string(70, '\0'), "\"" +
                                    [] {
                                        std::string s;
                                        for (int i = 0; i < 60; ++i)
                                            s += "\\x00";
                                        return s;
                                    }() +
                                    "\"... (cut from 70 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(cards::QuoteForMessage(c.text), c.quoted);
    }
}

TEST(JsonErrorForMessage, QuotesTheParsersTokenCut) {
    const std::string huge(1 << 20, 'G');
    const struct {
        std::string what, message;
    } cases[] = {
        {"[json.exception.out_of_range.406] number overflow parsing '1e999'",
         "number overflow parsing \"1e999\""},
        {"[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while "
         "parsing value - invalid literal; last read: '\"" +
             huge + "'",
         "parse error at line 1, column 9: syntax error while parsing value - invalid literal; "
         "last read: \"\\x22" +
             std::string(59, 'G') + "\"... (cut from 1048577 bytes)"},
        {"[json.exception.type_error.302] type must be string, but is number",
         "type must be string, but is number"},
        {"no id: it's one quote", "no id: it's one quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 40));
        EXPECT_EQ(cards::JsonErrorForMessage(c.what), c.message);
    }
}

TEST(MessageText, NumbersInRuns) {
    const std::pair<std::vector<int>, std::string> cases[] = {
        {{}, ""},
        {{7}, "7"},
        {{0, 1}, "0-1"},
        {{1, 2, 4, 5, 6, 9}, "1-2, 4-6, 9"},
        {{3, 5, 7}, "3, 5, 7"},
        {{254, 255}, "254-255"},
    };
    for (const auto& [numbers, text] : cases)
        EXPECT_EQ(cards::NumberRuns(numbers), text);
}

}  // namespace
