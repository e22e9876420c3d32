/*
 * Tests the conversions between a reader's bytes and what an operator sees, with plain values and
 * no reader attached. An eight-byte parameter record is decoded into list indices and hex text,
 * and encoded back after the fields are checked; a failed check comes back as a message in the
 * result's error pointer, which is null on success. The other tests cover the beep and LED bytes,
 * the log lines for raw commands and card searches, the order of the device list, and text cut
 * from a byte buffer. Most are tables of cases, so a new rule usually means a new row. No state is
 * shared between tests.
 */
#include "pages/device/device_logic.h"

#include <gtest/gtest.h>

namespace device {
namespace {

// The record's layout: byte 0 is the rate, 1 the address, 2 the work mode, 3 the request time, 4
// the sleep time, 5 the out style, and 6 and 7 together the else value. Rate, mode and style
// become list indices, the rest upper-case hex text, so 0x0A reads "0A".
TEST(DecodeParameters, FillsEveryFieldFromTheRecord) {
    const ParameterFields f = DecodeParameters({0x04, 0x01, 0x02, 0x0A, 0x14, 0x03, 0x12, 0x34});
    EXPECT_EQ(f.rate, 4);
    EXPECT_STREQ(kRates[f.rate], "38400,N,8,1");
    EXPECT_EQ(f.address, "01");
    EXPECT_EQ(f.workMode, 2);
    EXPECT_STREQ(kWorkModes[f.workMode], "NormalRequest");
    EXPECT_EQ(f.outStyle, 3);
    EXPECT_EQ(f.requestTime, "0A");
    EXPECT_EQ(f.sleepTime, "14");
    EXPECT_EQ(f.elseValue, "1234");
}

TEST(DecodeParameters, OutOfRangeValuesShowTheirFallbacks) {
    struct Case {
        uint8_t rate, mode, outStyle;
        int wantRate, wantMode, wantOutStyle;
    };
    // Rate falls back to entry 0 and so does the style, whose highest index is 8. The mode is
    // masked first: 0x0A & 7 = 2, while 0xFF & 7 = 7 and selects nothing (-1).
    const Case cases[] = {
        {9, 3, 9, 0, 3, 0},     // unknown rate, "UnknowMode", style out of range
        {6, 0x0A, 8, 6, 2, 8},  // only the low three bits of the mode count
        {0, 4, 0, 0, -1, 0},    // modes 4 to 7 select nothing
        {0xFF, 0xFF, 0xFF, 0, -1, 0},
    };
    for (const Case& c : cases) {
        // The unary plus promotes uint8_t to int; without it the stream would print the byte as a
        // character.
        SCOPED_TRACE(testing::Message() << "rate " << +c.rate << " mode " << +c.mode);
        const ParameterFields f = DecodeParameters({c.rate, 0, c.mode, 0, 0, c.outStyle, 0, 0});
        EXPECT_EQ(f.rate, c.wantRate);
        EXPECT_EQ(f.workMode, c.wantMode);
        EXPECT_EQ(f.outStyle, c.wantOutStyle);
    }
}

// This round trip holds for in-range values only. A mode byte of 0x0A, for instance, decodes to 2,
// so its upper bits are lost before encoding.
TEST(EncodeParameters, ReadFieldsWriteBackTheSameRecord) {
    const ParameterRecord record = {0x04, 0x01, 0x02, 0x0A, 0x14, 0x03, 0x12, 0x34};
    const EncodedParameters e = EncodeParameters(DecodeParameters(record));
    EXPECT_EQ(e.error, nullptr);
    EXPECT_EQ(e.record, record);
}

// A valid set of fields that the encoding tests alter one part at a time. Its blanks and
// lower-case digits are deliberate input: " 0 a" must still give the single byte 0x0A.
ParameterFields GoodFields() {
    ParameterFields f;
    f.rate = 2;
    f.address = "7f";
    f.workMode = 1;
    f.outStyle = 5;
    f.requestTime = " 0 a";
    f.sleepTime = "\t14";
    f.elseValue = "AB CD";
    return f;
}

TEST(EncodeParameters, AcceptsBlanksAndLowerCase) {
    const EncodedParameters e = EncodeParameters(GoodFields());
    ASSERT_EQ(e.error, nullptr);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(e.record, (ParameterRecord{0x02, 0x7F, 0x01, 0x0A, 0x14, 0x05, 0xAB, 0xCD}));
}

TEST(EncodeParameters, EachBadFieldGivesItsMessageInCheckOrder) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(ParameterFields&);
        const char* message;
    };
    const Case cases[] = {
        {"UnknowRate", [](ParameterFields& f) { f.rate = 0; }, kRateError},
        {"no rate", [](ParameterFields& f) { f.rate = -1; }, kRateError},
        {"rate above 6", [](ParameterFields& f) { f.rate = 7; }, kRateError},
        {"empty address", [](ParameterFields& f) { f.address = ""; }, kAddressError},
        {"blank address", [](ParameterFields& f) { f.address = "  "; }, kAddressError},
        {"one digit", [](ParameterFields& f) { f.address = "1"; }, kAddressError},
        {"not hex", [](ParameterFields& f) { f.address = "1G"; }, kAddressError},
        {"address too long", [](ParameterFields& f) { f.address = "0102"; }, kAddressError},
        {"UnknowMode", [](ParameterFields& f) { f.workMode = 3; }, kModeError},
        {"no mode", [](ParameterFields& f) { f.workMode = -1; }, kModeError},
        {"bad request time", [](ParameterFields& f) { f.requestTime = "x1"; }, kRequestTimeError},
        {"request time too long", [](ParameterFields& f) { f.requestTime = "0A0B"; },
         kRequestTimeError},
        {"empty sleep time", [](ParameterFields& f) { f.sleepTime = ""; }, kSleepTimeError},
        {"sleep time too long", [](ParameterFields& f) { f.sleepTime = "141516"; },
         kSleepTimeError},
        // The rate is checked before the address, the address before the mode, and so on.
        {"rate and address",
         [](ParameterFields& f) {
             f.rate = 0;
             f.address = "";
         },
         kRateError},
        {"mode and sleep time",
         [](ParameterFields& f) {
             f.workMode = 3;
             f.sleepTime = "";
         },
         kModeError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so one case's bad field can't trigger the message expected
        // from the next.
        ParameterFields f = GoodFields();
        c.spoil(f);
        // EXPECT_STREQ also fails on a null error, so a bad field that was accepted is caught
        // here.
        EXPECT_STREQ(EncodeParameters(f).error, c.message);
    }
}

TEST(EncodeParameters, ElseValueIsOptionalAndNeverSpillsOver) {
    struct Case {
        const char* text;
        uint8_t b6, b7;
    };
    const Case cases[] = {
        {"", 0, 0},        // empty: left at zero
        {"12", 0x12, 0},   // fewer digits fill from the field's first byte
        {"12G4", 0, 0},    // bad text: nothing of it is taken
        {"123", 0, 0},     // odd digit count
        {"123456", 0, 0},  // more than the field holds: refused, not cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParameterFields f = GoodFields();
        f.elseValue = c.text;
        const EncodedParameters e = EncodeParameters(f);
        // Bad text in this field is not an error, unlike in the other hex fields: the record is
        // still produced, with both bytes zero.
        ASSERT_EQ(e.error, nullptr);
        EXPECT_EQ(e.record[6], c.b6);
        EXPECT_EQ(e.record[7], c.b7);
        // Byte 5 holds the out style and sits just before the else value; it must keep the 5 from
        // GoodFields whatever the text was.
        EXPECT_EQ(e.record[5], 0x05);
    }
}

// The index -1 becomes the byte 0xFF. It does not survive a round trip, as decoding 0xFF gives
// style 0.
TEST(EncodeParameters, NoOutStyleSelectedSendsFF) {
    ParameterFields f = GoodFields();
    f.outStyle = -1;
    const EncodedParameters e = EncodeParameters(f);
    ASSERT_EQ(e.error, nullptr);
    EXPECT_EQ(e.record[5], 0xFF);
}

TEST(ComposeBeepLed, ControlAndPatternBytes) {
    struct Case {
        bool beep;
        Tick red, green;
        int pattern;
        uint8_t control, patternByte;
    };
    // The control byte is a sum of bits: beep 0x40, red 0x01 for On or 0x02 for Third, green 0x04
    // for On or 0x08 for Third. The first row is 0x40 + 0x01 + 0x08 = 0x49. Pattern indices 0 to 5
    // map to 2, 4, 8, 3, 5 and 9, and no selection (-1) maps to 0.
    const Case cases[] = {
        {true, Tick::On, Tick::Third, 5, 0x49, 9},   {false, Tick::Off, Tick::Off, -1, 0x00, 0},
        {true, Tick::Off, Tick::Off, 0, 0x40, 2},    {false, Tick::Third, Tick::On, 1, 0x06, 4},
        {false, Tick::On, Tick::On, 2, 0x05, 8},     {true, Tick::Third, Tick::Third, 3, 0x4A, 3},
        {false, Tick::Off, Tick::Third, 4, 0x08, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << +c.control);
        const BeepLed b = ComposeBeepLed(c.beep, c.red, c.green, c.pattern);
        EXPECT_EQ(b.control, c.control);
        EXPECT_EQ(b.pattern, c.patternByte);
    }
}

TEST(TransceiveLine, ReplyAsHexOrStatusInLowerCase) {
    const uint8_t reply[] = {0x51, 0x4D, 0x00, 0xFF};
    EXPECT_EQ(TransceiveLine(0, reply, 4), "514D00FF");
    // A successful exchange with no reply bytes gives an empty line, not an error.
    EXPECT_EQ(TransceiveLine(0, reply, 0), "");
    EXPECT_EQ(TransceiveLine(0x1004, reply, 4), "Err:1004");
    EXPECT_EQ(TransceiveLine(0xFF, reply, 4), "Err:ff");
    // The status is padded to two digits at least, and the reply buffer is ignored once the status
    // is not zero.
    EXPECT_EQ(TransceiveLine(1, reply, 4), "Err:01");
}

TEST(CardRequestLine, OneLinePerOutcome) {
    TypeACardInfo info{};
    const uint8_t uid[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    std::copy(std::begin(uid), std::end(uid), info.uid);
    // Seven bytes are stored, yet the line below shows four of them. ATQA is printed in storage
    // order, so 0x04, 0x00 reads "0400".
    info.uidLength = 7;
    info.atqa[0] = 0x04;
    info.atqa[1] = 0x00;
    info.sak = 0x08;
    // Always the first four UID bytes, whatever the length.
    EXPECT_EQ(CardRequestLine(0, info), "UID:12345678; ATQA=0400; SAK=08;");
    // Failures carry their status code.
    EXPECT_EQ(CardRequestLine(0xFF, info), "Not Find Card! (0x00FF)");
    EXPECT_EQ(CardRequestLine(0x1004, info), "Unknow Error! (0x1004)");
    // Among the failures tried here, 0xFF alone means that no card was found; status 1 gets the
    // general text, padded to four digits.
    EXPECT_EQ(CardRequestLine(1, info), "Unknow Error! (0x0001)");
}

TEST(OrderDevices, LikelyReadersFirstThenVirtualDevicesThenTheRest) {
    // Several paths are separated by colons, and an entry whose path is listed counts as virtual.
    // Entry 7 shows that the path decides, since its name is "Simulated".
    const std::string serialEnv = "/dev/pts/7:/dev/pts/9";
    const std::string hidEnv = "/run/sim/hid.sock";
    const std::vector<DeviceEntry> scanned = {
        {0, "/dev/ttyS0", "/dev/ttyS0", RF_DEV_SERIAL},
        {1, "/dev/ttyS1", "/dev/ttyS1", RF_DEV_SERIAL},
        {2, "/dev/ttyUSB0", "/dev/ttyUSB0", RF_DEV_SERIAL},
        {3, "/dev/ttyACM0", "/dev/ttyACM0", RF_DEV_SERIAL},
        {4, "/dev/pts/7", "/dev/pts/7", RF_DEV_SERIAL},
        {5, "/dev/pts/9", "/dev/pts/9", RF_DEV_SERIAL},
        {6, "Reader", "/dev/hidraw2", RF_DEV_HID},
        {7, "Simulated", "/run/sim/hid.sock", RF_DEV_HID},
    };
    const std::vector<DeviceEntry> ordered = OrderDevices(scanned, serialEnv, hidEnv);
    std::vector<uint32_t> indices;
    std::vector<DeviceKind> kinds;
    for (const DeviceEntry& entry : ordered) {
        // Each entry keeps the index it was scanned with, so the list can be reordered without
        // losing the library's number for the device.
        indices.push_back(entry.index);
        kinds.push_back(entry.kind);
    }
    // Within a kind, the library's order.
    EXPECT_EQ(indices, (std::vector<uint32_t>{2, 3, 6, 4, 5, 7, 0, 1}));
    using K = DeviceKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::LikelyReader, K::LikelyReader, K::LikelyReader, K::Virtual,
                                     K::Virtual, K::Virtual, K::Other, K::Other}));
    // A path is matched whole, not as a prefix of a listed one.
    EXPECT_EQ(ClassifyDevice({0, "/dev/pts/1", "/dev/pts/1", RF_DEV_SERIAL}, "/dev/pts/12", ""),
              K::Other);
}

TEST(InfoText, StopsAtTheFirstZeroOrTheEnd) {
    const uint8_t withZero[] = {'Q', 'M', 0, 'X'};
    EXPECT_EQ(InfoText(withZero, sizeof withZero), "QM");
    // With no zero in the buffer, the given size is what ends the text.
    const uint8_t full[] = {'A', 'B'};
    EXPECT_EQ(InfoText(full, sizeof full), "AB");
    const uint8_t empty[4] = {};
    EXPECT_EQ(InfoText(empty, sizeof empty), "");
}

}  // namespace
}  // namespace device
