// Random card images with unknown parts restored onto simulated cards: whatever an image does not
// know (a block not read, a key not proved) never reaches the card, and everything it knows does.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "access_conditions.h"
#include "card_dump.h"
#include "card_ops.h"
#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "sim_connect.h"

namespace {

using cards::Access;
using cards::AccessPositions;
using cards::Bytes;
using cards::CardDump;
using cards::CardType;
using cards::Key;
using lumarcsim::CardFamily;

constexpr std::uint32_t kSeed = 0x4C554D41;
constexpr int kImages = 36;

// Access bits after which some usable key still writes every block and the whole trailer. Where
// any key may read key B, key B is no key: what only key B may do, nobody may.
const std::vector<AccessPositions>& WritableAccess() {
    static const std::vector<AccessPositions> all = [] {
        std::vector<AccessPositions> out;
        for (int trailer = 0; trailer < 8; ++trailer) {
            const cards::TrailerAccess t = cards::TrailerAccessFor(trailer);
            const bool keyBUsable = t.keyBRead == Access::Never;
            auto usable = [&](Access a) {
                return a == Access::KeyAOrB || a == Access::KeyA ||
                       (a == Access::KeyB && keyBUsable);
            };
            if (!usable(t.keyAWrite) || !usable(t.bitsWrite) || !usable(t.keyBWrite))
                continue;
            for (int d = 0; d < 8 * 8 * 8; ++d) {
                const AccessPositions p = {d / 64, d / 8 % 8, d % 8, trailer};
                if (std::all_of(p.begin(), p.begin() + 3, [&](int position) {
                        return usable(cards::DataBlockAccessFor(position).write);
                    })) {
                    out.push_back(p);
                }
            }
        }
        return out;
    }();
    return all;
}

class ImageMaker {
  public:
    explicit ImageMaker(std::uint32_t seed) : rng_(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool OneIn(int n) { return Below(n) == 0; }
    void Fill(std::uint8_t* out, int n) {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(Below(256));
    }
    const AccessPositions& Access() {
        const auto& all = WritableAccess();
        return all[Below(static_cast<int>(all.size()))];
    }

  private:
    std::mt19937 rng_;
};

void PutAccess(std::uint8_t* trailer16, const AccessPositions& access) {
    const auto bytes = cards::ComposeAccessBytes(access);
    std::copy(bytes.begin(), bytes.begin() + 3, trailer16 + 6);
}

// The card to restore onto: random data, each sector under keys of the built-in list (so the
// restore opens it) and writable access bits.
lumarcsim::CardSpec TargetCard(ImageMaker& make, const std::string& id, CardFamily family,
                               Bytes uid) {
    auto card = lumarcsim::MakeMifare(id, family, std::move(uid));
    const auto& keys = cards::BuiltInKeys();
    const int blocks = static_cast<int>(card.memory.size() / 16);
    for (int b = 1; b < blocks; ++b) {
        std::uint8_t* block = &card.memory[b * 16];
        if (!cards::IsTrailerBlock(b)) {
            make.Fill(block, 16);
            continue;
        }
        const Key& a = keys[make.Below(4)];
        const Key& kb = keys[make.Below(4)];
        std::copy(a.begin(), a.end(), block);
        PutAccess(block, make.Access());
        std::copy(kb.begin(), kb.end(), block + 10);
    }
    return card;
}

// An image as a dump with gaps would hold it: random blocks not read, random keys not proved
// (their places in the trailer zeros or garbage), random writable access bits.
CardDump Image(ImageMaker& make, CardType type) {
    CardDump dump;
    dump.Reset(type, cards::BlockCountOf(type));
    dump.uid = {0xE0, 0xE1, 0xE2, 0xE3};
    dump.atqa = {0x04, 0x00};
    dump.sak = type == CardType::Mifare1K ? 0x08 : 0x18;
    make.Fill(dump.data.data(), static_cast<int>(dump.data.size()));
    for (int b = 0; b < dump.BlockCount(); ++b)
        dump.known[b] = !make.OneIn(4);
    for (int s = 0; s < cards::SectorCount(type); ++s) {
        std::uint8_t* t = &dump.data[cards::TrailerBlockOfSector(s) * 16];
        PutAccess(t, make.Access());
        for (std::optional<Key>* slot : {&dump.keys[s].a, &dump.keys[s].b}) {
            std::uint8_t* place = slot == &dump.keys[s].a ? t : t + 10;
            if (make.OneIn(3)) {
                if (make.OneIn(2))
                    std::fill_n(place, 6, 0);  // the card's placeholder
                continue;
            }
            Key k;
            std::copy_n(place, 6, k.begin());
            *slot = k;
        }
    }
    return dump;
}

Bytes BlockOf(const Bytes& memory, int block) {
    return Bytes(memory.begin() + block * 16, memory.begin() + block * 16 + 16);
}

class RestoreProperty : public ::testing::Test {
  protected:
    void TearDown() override { RF_DisconnectDev(); }

    std::unique_ptr<lumarcsim::Simulator> sim_;
};

TEST_F(RestoreProperty, NoUnknownByteOfARandomImageEverReachesTheCard) {
    ImageMaker make(kSeed);
    std::vector<lumarcsim::CardSpec> targets;
    for (int i = 0; i < kImages; ++i) {
        const CardFamily family = i % 6 == 5 ? CardFamily::Mifare4K : CardFamily::Mifare1K;
        targets.push_back(TargetCard(make, "card" + std::to_string(i), family,
                                     {0x70, 0x71, 0x72, static_cast<std::uint8_t>(i)}));
    }
    lumarcsim::Scenario scenario;
    scenario.cards = targets;
    sim_ = std::make_unique<lumarcsim::Simulator>(scenario);
    lumarcsim::Simulator& sim = *sim_;
    std::string error;
    lumarcsim::StartOptions startOptions;
    startOptions.hid = false;
    ASSERT_TRUE(sim.Start(startOptions, &error)) << error;
    ASSERT_TRUE(
        testsupport::ConnectToSimulator(sim, lumarcsim::Transport::Serial, RF_PROTOCOL_QM318));

    int written = 0, trailersWritten = 0;
    for (int i = 0; i < kImages; ++i) {
        const lumarcsim::CardSpec& target = targets[i];
        const CardType type = i % 6 == 5 ? CardType::Mifare4K : CardType::Mifare1K;
        const CardDump image = Image(make, type);
        cards::MifareRestoreOptions options;
        options.trailers = !make.OneIn(4);
        SCOPED_TRACE("image " + std::to_string(i) + " (seed " + std::to_string(kSeed) + ", " +
                     cards::CardTypeTitle(type) +
                     (options.trailers ? ", trailers asked for)" : ", trailers not asked for)"));
        for (const auto& id : sim.CardsInField())
            sim.RemoveCard(id);
        sim.InsertCard(target.id);

        cards::RestoreReport report;
        const cards::Outcome out =
            cards::RestoreMifare(image, cards::BuiltInKeys(), options, {}, &report);
        ASSERT_TRUE(out.ok()) << out.message;
        EXPECT_TRUE(report.failed.empty()) << "block " << report.failed[0].block;

        const Bytes& before = target.memory;
        const Bytes after = sim.Card(target.id)->spec.memory;
        for (int b = 0; b < image.BlockCount(); ++b) {
            SCOPED_TRACE("block " + std::to_string(b));
            const bool reportedWritten =
                std::find(report.written.begin(), report.written.end(), b) != report.written.end();
            const int sector = cards::SectorOfBlock(b);
            const bool keysKnown = image.keys[sector].a && image.keys[sector].b;
            Bytes want = BlockOf(image.data, b);
            bool writes = image.known[b] && b != 0;
            if (cards::IsTrailerBlock(b)) {
                writes = writes && keysKnown && options.trailers;
                if (keysKnown) {
                    std::copy(image.keys[sector].a->begin(), image.keys[sector].a->end(),
                              want.begin());
                    std::copy(image.keys[sector].b->begin(), image.keys[sector].b->end(),
                              want.begin() + 10);
                }
            }
            // The property: what the image does not know leaves the card as it was.
            if (!image.known[b] || (cards::IsTrailerBlock(b) && !keysKnown)) {
                EXPECT_EQ(BlockOf(after, b), BlockOf(before, b));
                EXPECT_FALSE(reportedWritten);
                continue;
            }
            // And it holds because the rest was written, not because nothing was.
            EXPECT_EQ(BlockOf(after, b), writes ? want : BlockOf(before, b));
            EXPECT_EQ(reportedWritten, writes);
            written += writes;
            trailersWritten += writes && cards::IsTrailerBlock(b);
        }
    }
    EXPECT_GT(written, kImages * 20);
    EXPECT_GT(trailersWritten, kImages);
}

}  // namespace
