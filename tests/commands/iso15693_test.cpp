// ISO15693 commands against the simulated reader.
#include "sim_link.h"

namespace commands_test {
namespace {

// Takes one simulated 64-block tag through the ISO15693 calls and compares request bytes, status
// and output. Three row builders cover the calls that are repeated with different expectations;
// the other rows are written out in the table. Outputs are preset to values a good answer would
// not give, so the rows can tell a written result from an untouched one. The table is one sequence
// on one tag: values are written before they are read back, block 5 is locked after its successful
// write, and the quiet tag is reset before the last inventory.
const Bytes kUid{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0};
// Differs from kUid in the first byte. The scenario has no such tag, so a command addressed to it
// gets no answer.
const Bytes kOtherUid{0x99, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0};
// System information reports this number minus one, so the rows expect 63. Block 70 in the failed
// read lies beyond the end.
constexpr int kBlocks = 64;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class Iso15693Test : public CommandTest {
  protected:
    lumarcsim::Scenario MakeScenario() override {
        lumarcsim::Scenario scenario;
        auto tag = lumarcsim::MakeIso15693("tag", kUid, kBlocks);
        // Expected by the first inventory and system information rows; after the DSFID write they
        // expect 0x22.
        tag.dsfid = 0x5A;
        tag.afi = 0x00;
        scenario.cards = {tag};
        return scenario;
    }
};

// The call passes 0x100 while the expected request carries 0x00, so just the low byte goes out.
// The output is the DSFID followed by the eight UID bytes, and stays nine times 0xEE when no tag
// answers.
Row Inventory(std::string name, uint32_t status, Bytes output) {
    return {std::move(name),
            [](Bytes& out) {
                uint8_t dsfid = 0xEE;
                Bytes uid(8, 0xEE);
                const uint32_t result = RF_15693_Inventory(0x100, &dsfid, uid.data());
                out = Concat({{dsfid}, uid});
                return result;
            },
            {{0x30, {0x00}}},
            status,
            std::move(output)};
}

Row SystemInfo(std::string name, const Bytes& uid, uint32_t status, Bytes output) {
    return {std::move(name),
            [uid](Bytes& out) {
                // Preset to 0xEE so that the zeros expected for an absent card prove that the call
                // wrote them. The order is DSFID, AFI, last block number.
                uint8_t values[3] = {0xEE, 0xEE, 0xEE};
                const uint32_t result =
                    RF_15693_GetSystemInfor(uid.data(), &values[0], &values[1], &values[2]);
                out.assign(values, values + 3);
                return result;
            },
            {{0x3C, uid}},
            status,
            std::move(output)};
}

// The count is the number of blocks minus one, in the call as in the request: 0 reads one block
// and 1 reads two.
Row ReadBlocks(std::string name, uint8_t first, uint8_t count, uint32_t status, Bytes output) {
    return {std::move(name),
            [first, count](Bytes& out) {
                Bytes buffer(RF_15693_READ_BUFFER_SIZE, 0xEE);
                // No real read gives a negative length, so -7 still being there means that the
                // call did not set it.
                int32_t length = -7;
                const uint32_t result =
                    RF_15693_ReadBlock(first, count, kUid.data(), buffer.data(), &length);
                // An untouched length copies no data, which also keeps the end of the range from
                // falling before its start.
                out.assign(buffer.begin(), buffer.begin() + (length < 0 ? 0 : length));
                // The length goes last: one block gives its four bytes and then 4, while a failed
                // read gives the single byte 0xF9, which is -7 cast to a byte.
                out.push_back(static_cast<uint8_t>(length));
                return result;
            },
            {{0x34, Concat({{first, count}, kUid})}},
            status,
            std::move(output)};
}

TEST_P(Iso15693Test, Table) {
    const Bytes block{0xDE, 0xAD, 0xBE, 0xEF};
    const Bytes twoBlocks{1, 2, 3, 4, 5, 6, 7, 8};
    const bool idReader = Reader().IdReader();
    // 125 blocks: 510 request bytes, more than one identity-card reader request carries.
    const Bytes manyBlocks(4 * 125, 0x77);

    // Writing 125 blocks from block 0 runs past block 63, so the reader refuses it on the links
    // that can carry the request. The identity-card reader expects no request at all and
    // RF_ERR_LENGTH from the call itself.
    RunTable({
        Inventory("inventory", RF_OK, Concat({{0x5A}, kUid})),
        SystemInfo("system information", kUid, RF_OK, {0x5A, 0x00, kBlocks - 1}),
        {"write AFI: the byte first",
         [](Bytes&) { return RF_15693_WriteAFI(kUid.data(), 0x07); },
         {{0x38, Concat({{0x07}, kUid})}},
         RF_OK,
         {}},
        {"write DSFID",
         [](Bytes&) { return RF_15693_WriteDSFID(kUid.data(), 0x22); },
         {{0x3A, Concat({{0x22}, kUid})}},
         RF_OK,
         {}},
        SystemInfo("the new values", kUid, RF_OK, {0x22, 0x07, kBlocks - 1}),
        SystemInfo("an absent card zeroes the values", kOtherUid, RF_NO_CARD, {0, 0, 0}),
        {"write one block: 14 request bytes",
         [&](Bytes&) { return RF_15693_WriteBlock(5, 0, kUid.data(), block.data()); },
         {{0x35, Concat({{0x05, 0x00}, kUid, block})}},
         RF_OK,
         {}},
        ReadBlocks("read it back", 5, 0, RF_OK, Concat({block, {4}})),
        {"write two blocks",
         [&](Bytes&) { return RF_15693_WriteBlock(8, 1, kUid.data(), twoBlocks.data()); },
         {{0x35, Concat({{0x08, 0x01}, kUid, twoBlocks})}},
         RF_OK,
         {}},
        ReadBlocks("read both", 8, 1, RF_OK, Concat({twoBlocks, {8}})),
        ReadBlocks("a failed read leaves the length", 70, 0,
                   lumarcsim::status::iso15693::kBlockNotAvailable, {static_cast<uint8_t>(-7)}),
        {"lock block 5",
         [](Bytes&) { return RF_15693_LockBlock(5, kUid.data()); },
         {{0x37, Concat({{0x05}, kUid})}},
         RF_OK,
         {}},
        {"block security status",
         [](Bytes& out) {
             // First block 4 with count 2 covers blocks 4, 5 and 6. Block 5 was locked by the row
             // before, hence 0x00, 0x01, 0x00.
             Bytes buffer(RF_15693_STATUS_BUFFER_SIZE, 0xEE);
             const uint32_t status = RF_15693_GetBlockStatus(4, 2, kUid.data(), buffer.data());
             // One byte more than the answer has, so the 0xEE in fourth place shows that the call
             // stopped after three.
             out.assign(buffer.begin(), buffer.begin() + 4);
             return status;
         },
         {{0x36, Concat({{0x04, 0x02}, kUid})}},
         RF_OK,
         {0x00, 0x01, 0x00, 0xEE}},
        {"a locked block refuses the write",
         [&](Bytes&) { return RF_15693_WriteBlock(5, 0, kUid.data(), block.data()); },
         {{0x35, Concat({{0x05, 0x00}, kUid, block})}},
         lumarcsim::status::iso15693::kBlockLocked,
         {}},
        {"125 blocks, the most one request takes",
         [&](Bytes&) { return RF_15693_WriteBlock(0, 124, kUid.data(), manyBlocks.data()); },
         idReader ? std::vector<Request>{}
                  : std::vector<Request>{{0x35, Concat({{0x00, 124}, kUid, manyBlocks})}},
         idReader ? RF_ERR_LENGTH : lumarcsim::status::iso15693::kBlockNotAvailable,
         {}},
        {"stay quiet",
         [](Bytes&) { return RF_15693_StayQuiet(kUid.data()); },
         {{0x31, kUid}},
         RF_OK,
         {}},
        Inventory("a quiet card does not answer", RF_NO_CARD, Bytes(9, 0xEE)),
        {"select", [](Bytes&) { return RF_15693_Select(kUid.data()); }, {{0x32, kUid}}, RF_OK, {}},
        {"reset to ready",
         [](Bytes&) { return RF_15693_ResetToReady(kUid.data()); },
         {{0x33, kUid}},
         RF_OK,
         {}},
        Inventory("it answers again", RF_OK, Concat({{0x22}, kUid})),
    });
}

INSTANTIATE_TEST_SUITE_P(Links, Iso15693Test,
                         ::testing::Values(kSerialQm318, kHidQm318, kHidIdReader), LinkName);

}  // namespace
}  // namespace commands_test
