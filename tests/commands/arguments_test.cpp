// Pointer arguments of every export: a required pointer that is null is refused with 0x1006
// before anything is sent, optional ones stay optional, and a caller who is not connected hears
// that first, whatever the arguments.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "lumarc.h"
#include "scripted_reader.h"

namespace {

using commands_test::Bytes;
using ArgumentsTest = commands_test::ScriptedReaderTest;

// Runs library calls with null pointers against a scripted reader and checks the status together
// with the number of requests the reader has seen. NullRows builds a table of ready-to-run calls
// that two tests share: with a connection each row must give the length error, without one the
// same row must give the connection error instead. The last test covers the opposite case, calls
// that accept null for an output the caller does not want. The rows hold bare pointers into the
// buffers of the test that built them, so those locals have to outlive the loop.
const Bytes kUid{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0};

// Pairs a call that is ready to run with the label that identifies it in a failure message.
struct NullCase {
    const char* name;
    // The arguments are already bound, so exports with quite different signatures fit one table
    // and one loop.
    std::function<uint32_t()> call;
};

// One row per required pointer of every export that takes pointers. The exports without any
// (RF_RefreshDev, RF_GetDev*, RF_DisconnectDev, RF_DevBeepLed, RF_14443A_Halt, the value
// writes and RF_M1_ValueBackup) have nothing to refuse; RF_ConnectDev treats a NULL mode as a
// rejected one.
std::vector<NullCase> NullRows(uint8_t* b, int32_t* l, uint8_t* u8) {
    // The lambdas copy this pointer, not the bytes. That holds after the function returns because
    // kUid has static storage.
    const uint8_t* uid = kUid.data();
    // Each row nulls exactly one pointer and passes usable values for the rest, so a refusal can
    // be blamed on that pointer alone. A function with several required pointers therefore gets
    // several rows: RF_IDCard_ReadFinger has five. The captures are by value because b, l and u8
    // are parameters and would dangle if the rows held references to them.
    return {
        {"RF_Data_Transcive request", [=] { return RF_Data_Transcive(nullptr, 1, b, l); }},
        {"RF_DevInfo reply", [=] { return RF_DevInfo(nullptr, l); }},
        {"RF_DevGetPara reply", [=] { return RF_DevGetPara(nullptr, l); }},
        {"RF_DevSetPara record", [=] { return RF_DevSetPara(nullptr, l); }},
        {"RF_DevSetPara length", [=] { return RF_DevSetPara(b, nullptr); }},
        {"RF_UL_ReadPage buffer", [=] { return RF_UL_ReadPage(0, 16, nullptr); }},
        {"RF_UL_WritPage data", [=] { return RF_UL_WritPage(4, 1, nullptr); }},
        {"RF_M1_AuthSector key", [=] { return RF_M1_AuthSector(4, 0x60, 0x80, nullptr); }},
        {"RF_M1_ReadBlock buffer", [=] { return RF_M1_ReadBlock(4, nullptr, 1); }},
        {"RF_M1_WriteBlock data", [=] { return RF_M1_WriteBlock(4, nullptr, 1); }},
        {"RF_M1_ValueRead value", [=] { return RF_M1_ValueRead(5, nullptr); }},
        {"RF_14443_RST response", [=] { return RF_14443_RST(0x09, nullptr, u8); }},
        {"RF_14443_RST length", [=] { return RF_14443_RST(0x09, b, nullptr); }},
        {"RF_14443_COS apdu", [=] { return RF_14443_COS(nullptr, l); }},
        {"RF_14443_COS length", [=] { return RF_14443_COS(b, nullptr); }},
        {"RF_SAM1_RST atr", [=] { return RF_SAM1_RST(0, 0, nullptr, u8); }},
        {"RF_SAM1_RST length", [=] { return RF_SAM1_RST(0, 0, b, nullptr); }},
        {"RF_SAM1_COS apdu", [=] { return RF_SAM1_COS(nullptr, l); }},
        {"RF_SAM1_COS length", [=] { return RF_SAM1_COS(b, nullptr); }},
        {"RF_SAM2_RST atr", [=] { return RF_SAM2_RST(0, 0, nullptr, u8); }},
        {"RF_SAM2_RST length", [=] { return RF_SAM2_RST(0, 0, b, nullptr); }},
        {"RF_SAM2_COS apdu", [=] { return RF_SAM2_COS(nullptr, l); }},
        {"RF_SAM2_COS length", [=] { return RF_SAM2_COS(b, nullptr); }},
        {"RF_IDCard_ReadSN", [=] { return RF_IDCard_ReadSN(nullptr); }},
        {"RF_IDCard_ReadInfo text", [=] { return RF_IDCard_ReadInfo(nullptr, b, l); }},
        {"RF_IDCard_ReadInfo photo", [=] { return RF_IDCard_ReadInfo(b, nullptr, l); }},
        {"RF_IDCard_ReadInfo photoLength", [=] { return RF_IDCard_ReadInfo(b, b, nullptr); }},
        {"RF_IDCard_ReadFinger text", [=] { return RF_IDCard_ReadFinger(nullptr, b, l, b, l); }},
        {"RF_IDCard_ReadFinger photo", [=] { return RF_IDCard_ReadFinger(b, nullptr, l, b, l); }},
        {"RF_IDCard_ReadFinger photoLength",
         [=] { return RF_IDCard_ReadFinger(b, b, nullptr, b, l); }},
        {"RF_IDCard_ReadFinger fingerprint",
         [=] { return RF_IDCard_ReadFinger(b, b, l, nullptr, l); }},
        {"RF_IDCard_ReadFinger fingerprintLength",
         [=] { return RF_IDCard_ReadFinger(b, b, l, b, nullptr); }},
        {"RF_15693_Inventory dsfid", [=] { return RF_15693_Inventory(0, nullptr, b); }},
        {"RF_15693_Inventory uid", [=] { return RF_15693_Inventory(0, b, nullptr); }},
        {"RF_15693_StayQuiet", [=] { return RF_15693_StayQuiet(nullptr); }},
        {"RF_15693_Select", [=] { return RF_15693_Select(nullptr); }},
        {"RF_15693_ResetToReady", [=] { return RF_15693_ResetToReady(nullptr); }},
        {"RF_15693_ReadBlock uid", [=] { return RF_15693_ReadBlock(0, 0, nullptr, b, l); }},
        {"RF_15693_ReadBlock buffer", [=] { return RF_15693_ReadBlock(0, 0, uid, nullptr, l); }},
        {"RF_15693_WriteBlock uid", [=] { return RF_15693_WriteBlock(0, 0, nullptr, b); }},
        {"RF_15693_WriteBlock data", [=] { return RF_15693_WriteBlock(0, 0, uid, nullptr); }},
        {"RF_15693_GetBlockStatus uid",
         [=] { return RF_15693_GetBlockStatus(0, 0, nullptr, b); }},
        {"RF_15693_GetBlockStatus buffer",
         [=] { return RF_15693_GetBlockStatus(0, 0, uid, nullptr); }},
        {"RF_15693_LockBlock", [=] { return RF_15693_LockBlock(0, nullptr); }},
        {"RF_15693_WriteAFI", [=] { return RF_15693_WriteAFI(nullptr, 1); }},
        {"RF_15693_WriteDSFID", [=] { return RF_15693_WriteDSFID(nullptr, 1); }},
        {"RF_15693_GetSystemInfor uid",
         [=] { return RF_15693_GetSystemInfor(nullptr, u8, u8, u8); }},
        {"RF_15693_GetSystemInfor first",
         [=] { return RF_15693_GetSystemInfor(uid, nullptr, u8, u8); }},
        {"RF_15693_GetSystemInfor second",
         [=] { return RF_15693_GetSystemInfor(uid, u8, nullptr, u8); }},
        {"RF_15693_GetSystemInfor third",
         [=] { return RF_15693_GetSystemInfor(uid, u8, u8, nullptr); }},
    };
}

// Checks two things per row, the status and the silence on the link. The status alone would not
// show whether the library or the reader turned the call down.
TEST_F(ArgumentsTest, NullRequiredPointersAreRefusedUnsent) {
    Connect(1);
    Bytes buffer(4096, 0);
    // A plausible length, so that rows which null another pointer are not refused because of this
    // value.
    int32_t length = 8;
    uint8_t byte = 0;
    for (const NullCase& row : NullRows(buffer.data(), &length, &byte)) {
        SCOPED_TRACE(row.name);
        // Taken afresh for each row, so a request that slips out in one row is reported there and
        // does not fail the rows after it.
        const size_t sent = reader_.Requests();
        EXPECT_EQ(row.call(), RF_ERR_LENGTH);
        EXPECT_EQ(reader_.Requests(), sent);
    }
}

// Runs the same table without a connection. A row that returned the length error here would show
// that the library looks at pointers before it looks at the connection.
TEST_F(ArgumentsTest, WithoutAConnectionNotConnectedComesFirst) {
    // Drops any connection still open in the library. This test never calls Connect, so the state
    // is the same whichever test ran before it.
    RF_DisconnectDev();
    Bytes buffer(4096, 0);
    int32_t length = 8;
    uint8_t byte = 0;
    for (const NullCase& row : NullRows(buffer.data(), &length, &byte)) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), RF_ERR_NOT_CONNECTED);
    }
    // Bounds the library checks itself come after the connection too.
    EXPECT_EQ(RF_UL_WritPage(4, 17, buffer.data()), RF_ERR_NOT_CONNECTED);
    // Blocks 5 to 8 would leave the group 4 to 7, which is a length error once a reader is
    // connected.
    EXPECT_EQ(RF_M1_ReadBlock(5, buffer.data(), 4), RF_ERR_NOT_CONNECTED);
    // The request pointer is valid but its length is 0. The two null pointers are the optional
    // ones, which the next test shows to be accepted.
    EXPECT_EQ(RF_Data_Transcive(buffer.data(), 0, nullptr, nullptr), RF_ERR_NOT_CONNECTED);
}

// Each call needs its reply queued beforehand, under the command code that the call will send. The
// replies are well formed, so RF_OK shows that the null output was skipped and not taken for an
// error.
TEST_F(ArgumentsTest, OptionalPointersStayOptional) {
    Connect(1);
    // Reads as a four-byte UID 01 02 03 04, then two ATQA bytes 04 00, then the SAK 08.
    reader_.Reply1(0x10, {0x01, 0x02, 0x03, 0x04, 0x04, 0x00, 0x08});
    EXPECT_EQ(RF_14443A_Find(1, nullptr), RF_OK);
    reader_.Reply1(0xF1, {'L', 'M'});
    uint8_t info[RF_DEV_INFO_SIZE];
    EXPECT_EQ(RF_DevInfo(info, nullptr), RF_OK);
    reader_.Reply1(0x05, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(RF_DevGetPara(info, nullptr), RF_OK);
    // The four bytes are one block: the count argument of 0 in the call below asks for a single
    // block, as it gives the blocks after the first.
    reader_.Reply1(0x34, {1, 2, 3, 4});
    uint8_t blocks[RF_15693_READ_BUFFER_SIZE];
    EXPECT_EQ(RF_15693_ReadBlock(0, 0, kUid.data(), blocks, nullptr), RF_OK);
    // An empty reply is a success too. The raw call below takes its command code from the first
    // request byte, so a length of 1 means a command without data.
    reader_.Reply1(0xF1, {});
    const uint8_t f1 = 0xF1;
    EXPECT_EQ(RF_Data_Transcive(&f1, 1, nullptr, nullptr), RF_OK);
    // One request for each of the five calls above, so none of them was answered by the library
    // itself.
    EXPECT_EQ(reader_.Requests(), 5u);
    // The lock calls give RF_FAIL, not the length error, for a null UID. They give the same status
    // for a valid UID, so the pointer does not decide the result, which is why they have no row in
    // NullRows.
    EXPECT_EQ(RF_15693_LockAFI(nullptr), RF_FAIL);
    EXPECT_EQ(RF_15693_LockDSFID(nullptr), RF_FAIL);
    // The count is still 5, so neither lock call reached the reader.
    EXPECT_EQ(reader_.Requests(), 5u);
}

}  // namespace
