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
    void Deselect();

    using Span = std::span<const std::uint8_t>;
    using Handler = EngineResult (Engine::*)(Span);
    // What a refused command does to the card it addressed: a MIFARE or Ultralight card answers
    // with a NAK and drops its selection.
    enum class OnRefusal { Keep, EndSelection };
    struct Command {
        std::uint16_t code;
        Handler run;
        OnRefusal onRefusal = OnRefusal::Keep;
    };
    // One command table per family, each kept in its family's file.
    static std::span<const Command> ReaderCommands();
    static std::span<const Command> UltralightCommands();
    static std::span<const Command> MifareCommands();
    static std::span<const Command> Iso14443_4Commands();
    static std::span<const Command> Iso15693Commands();
    static std::span<const Command> IdCardCommands();
    static const Command* Lookup(std::uint16_t code);

    // Reader control and the Type A field (engine_reader.cpp).
    EngineResult ReaderInfo(Span d);
    EngineResult Parameters(Span d);
    EngineResult BeepLed(Span d);
    EngineResult FindTypeA(Span d);
    EngineResult HaltTypeA(Span d);

    // Ultralight (engine_ultralight.cpp).
    EngineResult UlRead(Span d);
    EngineResult UlWrite(Span d);

    // MIFARE One (engine_mifare.cpp). The helpers return a status code on refusal.
    EngineResult M1Auth(Span d);
    EngineResult M1Read(Span d);
    EngineResult M1Write(Span d);
    EngineResult M1ValueInit(Span d);
    EngineResult M1ValueRead(Span d);
    EngineResult M1Increment(Span d);
    EngineResult M1Decrement(Span d);
    EngineResult M1Restore(Span d);
    EngineResult M1AddValue(Span d, bool increment);
    std::uint8_t CheckM1Access(Card& card, int block, int op);
    Card* M1Card(std::uint8_t* status);

    // ISO14443-4 cards and the SAM slots, which share their APDU application
    // (engine_iso14443_4.cpp).
    EngineResult Activate(Span d);
    EngineResult CardApdu(Span d);
    EngineResult Sam1Reset(Span d) { return SamReset(0, d); }
    EngineResult Sam1Apdu(Span d) { return SamApdu(0, d); }
    EngineResult Sam2Reset(Span d) { return SamReset(1, d); }
    EngineResult Sam2Apdu(Span d) { return SamApdu(1, d); }
    EngineResult SamReset(int slot, Span d);
    EngineResult SamApdu(int slot, Span d);

    // ISO15693 (engine_iso15693.cpp).
    EngineResult Iso15693Inventory(Span d);
    EngineResult Iso15693StayQuiet(Span d);
    EngineResult Iso15693Select(Span d);
    EngineResult Iso15693ResetToReady(Span d);
    EngineResult Iso15693ReadBlocks(Span d);
    EngineResult Iso15693WriteBlocks(Span d);
    EngineResult Iso15693SecurityStatus(Span d);
    EngineResult Iso15693LockBlock(Span d);
    EngineResult Iso15693WriteAfi(Span d);
    EngineResult Iso15693LockAfi(Span d);
    EngineResult Iso15693WriteDsfid(Span d);
    EngineResult Iso15693LockDsfid(Span d);
    EngineResult Iso15693SystemInfo(Span d);
    Card* Iso15693Tag(Span uid);
    // The tag an addressed command names by its UID behind `lead` bytes; nullptr with *refusal.
    Card* Iso15693Addressed(Span d, std::size_t lead, bool exactLength, EngineResult* refusal);
    // Read and security status share their addressing and their block range.
    EngineResult Iso15693ReadOut(Span d, bool securityStatus);

    // Identity card (engine_idcard.cpp).
    EngineResult IdFind(Span d);
    EngineResult IdSelect(Span d);
    EngineResult IdReadTextPhoto(Span d);
    EngineResult IdReadAll(Span d);
    EngineResult IdSerial(Span d);
    Card* IdCardPresent(Span d, EngineResult* refusal);
    EngineResult IdRead(Span d, bool withFingerprint);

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
