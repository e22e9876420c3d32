// The one status table as C callers reach it: every code of lumarc.h by its macro's name, with
// the log text and a meaning; codes outside the table say whose they are.
#include <gtest/gtest.h>

#include <string>

#include "lumarc_device.h"

namespace commands_test {
namespace {

struct Status {
    uint32_t code;
    const char* name;
    const char* text;
};

// #macro takes the argument before expansion, so RF_OK yields its numeric code and the string
// "RF_OK" from one spelling; name and code cannot drift apart in the table.
#define LUMARC_STATUS(macro, text) \
    { macro, #macro, text }

TEST(StatusTable, EveryCodeOfTheHeaderByItsName) {
    const Status statuses[] = {
        LUMARC_STATUS(RF_OK, "SUCCESS"),
        LUMARC_STATUS(RF_FAIL, "FAILURE"),
        LUMARC_STATUS(RF_NO_CARD, "Not find any Card!"),
        LUMARC_STATUS(RF_ERR_NOT_CONNECTED, "Check device is connected!"),
        LUMARC_STATUS(RF_ERR_PORT_NOT_OPEN, "Device connected error!"),
        LUMARC_STATUS(RF_ERR_PORT_KIND, "Device port error!"),
        LUMARC_STATUS(RF_ERR_PROTOCOL, "Protocol select error!"),
        LUMARC_STATUS(RF_ERR_TIMEOUT, "Communication over time!"),
        LUMARC_STATUS(RF_ERR_CHECKSUM, "Communication verify error!"),
        LUMARC_STATUS(RF_ERR_LENGTH, "Communication length error!"),
        LUMARC_STATUS(RF_ERR_ECHO, "Communication command error!"),
    };
    for (const Status& status : statuses) {
        SCOPED_TRACE(status.name);
        ASSERT_NE(lumarc_status_name(status.code), nullptr);
        EXPECT_STREQ(lumarc_status_name(status.code), status.name);
        EXPECT_STREQ(lumarc_status_text(status.code), status.text);
        // A null meaning has to stop the test here, since building a std::string from it below
        // would be undefined.
        ASSERT_NE(lumarc_status_meaning(status.code), nullptr);
        // The wording is left free; only a meaning of more than ten characters is required.
        EXPECT_GT(std::string(lumarc_status_meaning(status.code)).size(), 10u);
    }
}

TEST(StatusTable, CodesOutsideTheTableSayWhoseTheyAre) {
    // 0x02 and 0xFE are the two ends of the reader's range. 0x10000 would pass for RF_OK if a
    // lookup kept only its low 16 bits.
    for (const uint32_t code : {0x02u, 0x05u, 0xFEu, 0x0100u, 0x0FFFu, 0x1008u, 0x10000u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(lumarc_status_name(code), nullptr);
        EXPECT_STREQ(lumarc_status_text(code), "Unknow error!");
        const std::string meaning = lumarc_status_meaning(code);
        const bool readers = code >= 2 && code <= 0xFE;
        // Comparing the two booleans checks both directions: the phrase must appear for 0x02, 0x05
        // and 0xFE and be absent for the other four.
        EXPECT_EQ(meaning.find("reader's own") != std::string::npos, readers) << meaning;
    }
}

TEST(StatusTable, VersionIsTheProjects) {
    EXPECT_STREQ(lumarc_version(), LUMARC_PROJECT_VERSION);
}

}  // namespace
}  // namespace commands_test
