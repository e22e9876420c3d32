// The reader's firmware: commands in, status and reply data out. Not thread-safe; the
// simulator serialises calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumarcsim/simulator.h"

namespace lumarcsim {

struct EngineResult {
    std::uint8_t status = 0;         // 0 success, else a reader status code
    std::uint8_t successSw3 = 0x90;  // protocol 2 status byte used on success
    Bytes data;
};

// State of the small APDU application shared by the contactless cards and the SAMs.
struct ApduApp {
    Bytes aid;
    Bytes* file = nullptr;
    bool fileSelected = false;
    Bytes Process(std::span<const std::uint8_t> apdu);
};

class Engine {
  public:
    explicit Engine(const Scenario& scenario);

    EngineResult Execute(std::uint16_t command, std::span<const std::uint8_t> data);

    bool Insert(const std::string& id);
    bool Remove(const std::string& id);
    void AddCard(const CardSpec& spec);
    std::vector<std::string> InField() const;
    std::vector<std::string> All() const;
    void SetSamPresent(int slot, bool present);
    std::optional<CardSnapshot> Snapshot(const std::string& id) const;
    ReaderState State() const;

  private:
    enum class AState { Idle, Halt, Active };
    enum class VState { Ready, Quiet, Selected };
    struct Card {
        CardSpec spec;
        AState aState = AState::Idle;
        bool wokenFromHalt = false;
        VState vState = VState::Ready;
    };
    struct Sam {
        SamSpec spec;
        bool powered = false;
        bool fileSelected = false;
    };

    Card* Find(const std::string& id);
    const Card* Find(const std::string& id) const;
    Card* Selected();
    Card* Activated();
    Card* FirstInField(CardFamily family);
    Card* Vicinity(std::span<const std::uint8_t> uid);
    void Deselect();

    EngineResult Dispatch(std::uint16_t command, std::span<const std::uint8_t> data);
    EngineResult ReaderInfo(std::span<const std::uint8_t> d);
    EngineResult Parameters(std::span<const std::uint8_t> d);
    EngineResult BeepLed(std::span<const std::uint8_t> d);
    EngineResult FindTypeA(std::span<const std::uint8_t> d);
    EngineResult HaltTypeA(std::span<const std::uint8_t> d);
    EngineResult UlRead(std::span<const std::uint8_t> d);
    EngineResult UlWrite(std::span<const std::uint8_t> d);
    EngineResult M1Auth(std::span<const std::uint8_t> d);
    EngineResult M1Read(std::span<const std::uint8_t> d);
    EngineResult M1Write(std::span<const std::uint8_t> d);
    EngineResult M1Value(std::uint16_t command, std::span<const std::uint8_t> d);
    EngineResult Activate(std::span<const std::uint8_t> d);
    EngineResult CardApdu(std::span<const std::uint8_t> d);
    EngineResult SamReset(int slot, std::span<const std::uint8_t> d);
    EngineResult SamApdu(int slot, std::span<const std::uint8_t> d);
    EngineResult Vicinity(std::uint16_t command, std::span<const std::uint8_t> d);
    EngineResult IdCard(std::uint16_t command, std::span<const std::uint8_t> d);
    EngineResult IdSerial(std::span<const std::uint8_t> d);

    // MIFARE One helpers; on refusal they return a status code.
    std::uint8_t CheckM1Access(Card& card, int block, int op);
    Card* M1Card(std::uint8_t* status);

    std::string info_;
    std::array<std::uint8_t, 8> params_{};
    std::uint8_t beepControl_ = 0, beepPattern_ = 0;
    int beepCount_ = 0;

    std::vector<Card> cards_;
    std::vector<std::string> field_;  // ids, nearest the antenna first

    std::string selected_;  // Type A card in ACTIVE state
    int authSector_ = -1;   // authenticated MIFARE sector of the selected card
    bool authKeyB_ = false;
    std::string activated_;  // ISO14443-4 card after RATS / ATTRIB
    int bitRate_ = 106;      // kbit/s, both directions, with the activated card
    bool activeFileSelected_ = false;
    int idStage_ = 0;  // identity card: 1 found, 2 selected
    std::array<Sam, 2> sams_;
};

// MIFARE One memory geometry.
int M1Blocks(CardFamily family);
int M1SectorOf(int block);
int M1FirstBlock(int sector);
int M1TrailerOf(int sector);
// Access bits C1 C2 C3 (as c1 << 2 | c2 << 1 | c3) of `group` (0..3) from trailer bytes 6..8;
// nullopt when the inverted copies do not match.
std::optional<int> M1AccessBits(const std::uint8_t* trailer, int group);
// A trailer whose access bits disagree with their inverted copies in any group blocks its whole
// sector for good.
bool M1SectorBlocked(const std::uint8_t* trailer);
bool M1IsValueBlock(const std::uint8_t* block);

}  // namespace lumarcsim
