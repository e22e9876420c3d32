// One reader served to pcscd: opened once for its three slots (the contactless field, SAM 1,
// SAM 2), every call on it serialised by its own lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "card_kind.h"
#include "lumarc_device.h"
#include "status_words.h"

namespace pcsc {

// The find mode the driver uses: WUPA, so halted cards answer too.
inline constexpr std::uint32_t kWakeUp = 0x01;

enum class Slot { Contactless = 0, Sam1 = 1, Sam2 = 2 };
inline constexpr int kSlotCount = 3;

// What a presence check saw: whether a card is there and which one.
struct Observation {
    bool present = false;
    Bytes identity;  // UID, PUPI or SAM ATR
    bool operator==(const Observation&) const = default;
};

// The card in the field as the driver knows it.
struct ContactlessCard {
    CardKind kind = CardKind::None;
    Bytes uid;
    std::uint8_t atqa[2]{};
    std::uint8_t sak = 0;
    Bytes ats;  // TypeA4
    Bytes atr;
    bool powered = false;
    bool used = false;                 // ISO14443-4: an APDU went to it since its activation
    bool selected = false;             // storage card: selected since its last refusal
    std::optional<int> authenticated;  // MIFARE: the sector of the live authentication
};

struct SamState {
    bool powered = false;
    Bytes atr;
};

// The driver's answer to one APDU: an IFD response code, and the reply when it succeeded.
struct TransmitResult {
    long code = 0;
    Bytes reply;
};

// A card's or the driver's own answer: `data`, then the status word.
TransmitResult Answer(std::uint16_t sw, Bytes data = {});

// What a look at the field found.
enum class Detection { Found, Nothing, Fault };

class Reader {
  public:
    explicit Reader(std::string deviceName);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens the reader; false with the reason in LastError() when it cannot.
    bool Open();
    const std::string& DeviceName() const { return deviceName_; }

    // IFD response codes throughout.
    long Presence(Slot slot);
    long Power(Slot slot, unsigned long action, Bytes* atr);
    TransmitResult Transmit(Slot slot, ByteSpan apdu);
    Bytes Atr(Slot slot);

    // One look at the contactless field for the polling thread: true when what is there differs
    // from what the last presence check reported.
    bool FieldChanged();
    void RequestStop() { stopPolling_ = true; }
    bool StopRequested() const { return stopPolling_; }
    void ClearStop() { stopPolling_ = false; }

  private:
    using Clock = std::chrono::steady_clock;

    bool EnsureOpen();
    void MarkReaderGone();
    void ReportFieldLost();
    Observation ObserveField();
    Observation ObserveSam(int index);
    Detection DetectCard(ContactlessCard* card);
    // RATS for a Type A ISO14443-4 card just found: its ATS and ATR.
    bool ActivateTypeA(ContactlessCard* card);
    long PowerField(unsigned long action, Bytes* atr);
    long PowerSam(int index, unsigned long action, Bytes* atr);
    TransmitResult TransmitField(ByteSpan apdu);
    TransmitResult TransmitSam(int index, ByteSpan apdu);
    TransmitResult RunPseudoApdu(ByteSpan apdu);
    // Turns an exchange's verdict into the driver's answer, forgetting what it says is gone.
    long Fail(Verdict verdict, Slot slot);

    // Storage card commands (storage_card.cpp).
    TransmitResult StorageGetData(bool historical, int le);
    TransmitResult StorageAuthenticate(int block, std::uint8_t keyType, std::uint8_t slot);
    TransmitResult StorageRead(int block, int length);
    TransmitResult StorageWrite(int block, ByteSpan data);
    // Reads or writes `blocks` MIFARE One blocks from `block` to or from `data`, a group of four
    // blocks at a time as the library takes them; an empty result when all went well.
    std::optional<TransmitResult> MifareBlocks(int block, int blocks, std::uint8_t* data,
                                               bool write);
    bool Reselect();

    std::mutex mutex_;
    std::string deviceName_;
    lumarc_device* device_ = nullptr;
    bool open_ = false;
    Clock::time_point lastOpenAttempt_{};

    ContactlessCard card_;
    // A card seen gone (or replaced) is reported absent until pcscd's event thread has been
    // told so twice in a row.
    bool pendingAbsence_ = false;
    int probeFaults_ = 0;  // presence checks in a row the reader answered badly
    Clock::time_point lastFieldExchange_{};
    std::array<Observation, 2> eventAnswers_;  // the event thread's last two answers, oldest first
    std::thread::id pollingThread_;            // pcscd's event thread of the field
    std::array<std::optional<std::array<std::uint8_t, 6>>, 2> keys_;
    std::array<SamState, 2> sams_;
    std::array<int, 2> samLostAnswers_{};  // absent answers still owed for a SAM seen gone
    std::atomic<bool> stopPolling_{false};
};

}  // namespace pcsc
