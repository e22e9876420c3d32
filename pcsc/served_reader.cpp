#include "served_reader.h"

#include "ifd_api.h"

#include <algorithm>

#include "device_name.h"
#include "pseudo_apdu.h"
#include "status_words.h"

namespace pcsc {

namespace {

constexpr std::uint32_t kProtocol = 1;          // the reader's own frame protocol
constexpr std::uint32_t kActivateTypeA = 0x09;  // 106 kbit/s both ways
constexpr std::uint32_t kActivateTypeB = 0x0A;
constexpr std::uint32_t kSamBaud = 0;           // 9600
constexpr std::uint32_t kSamVoltage = 0;        // 5 V
constexpr std::uint32_t kSamNotPowered = 0x0D;  // the reader's status: reset the SAM first
// A reader that went away is looked for again at most this often.
constexpr auto kReopenInterval = std::chrono::seconds(1);
// An exchange that succeeded this recently proves the card is there without a probe.
constexpr auto kRecentExchange = std::chrono::milliseconds(25);
// Presence checks in a row that the reader answers badly before the card counts as gone.
constexpr int kFaultsBeforeGone = 3;
// A SAM seen gone is reported absent this many times: pcscd also asks inside a power-down,
// where the answer makes no event.
constexpr int kLostAnswers = 2;

bool SessionLive(const ContactlessCard& card) {
    // A Find would end an ISO14443-4 session that carried APDUs, or a MIFARE authentication;
    // anything else loses nothing by being found and activated again.
    if (!card.powered)
        return false;
    return card.used || card.authenticated.has_value();
}

}  // namespace

TransmitResult Answer(std::uint16_t sw, Bytes data) {
    data.push_back(static_cast<std::uint8_t>(sw >> 8));
    data.push_back(static_cast<std::uint8_t>(sw));
    return {IFD_SUCCESS, std::move(data)};
}

Reader::Reader(std::string deviceName)
    : deviceName_(std::move(deviceName)), device_(lumarc_device_new()) {}

Reader::~Reader() {
    lumarc_device_free(device_);
}

bool Reader::Open() {
    std::lock_guard lock(mutex_);
    lastOpenAttempt_ = Clock::now();
    const auto target = ResolveDeviceName(deviceName_, "/sys");
    if (device_ == nullptr || !target)
        return false;
    open_ = lumarc_open(device_, target->path.c_str(), target->mode.c_str(), kProtocol) == 0;
    return open_;
}

bool Reader::EnsureOpen() {
    if (open_)
        return true;
    if (Clock::now() - lastOpenAttempt_ < kReopenInterval)
        return false;
    lastOpenAttempt_ = Clock::now();
    const auto target = ResolveDeviceName(deviceName_, "/sys");
    if (!target)
        return false;
    open_ = lumarc_open(device_, target->path.c_str(), target->mode.c_str(), kProtocol) == 0;
    return open_;
}

void Reader::MarkReaderGone() {
    lumarc_close(device_);
    open_ = false;
    lastOpenAttempt_ = Clock::now();
    if (card_.kind != CardKind::None)
        ReportFieldLost();
    card_ = ContactlessCard{};
    for (int i = 0; i < 2; ++i) {
        if (sams_[i].powered || !sams_[i].atr.empty())
            samLostAnswers_[i] = kLostAnswers;
        sams_[i] = SamState{};
    }
}

void Reader::ReportFieldLost() {
    pendingAbsence_ = true;
}

long Reader::Fail(Verdict verdict, Slot slot) {
    switch (verdict) {
        case Verdict::Answer:
            return IFD_SUCCESS;
        case Verdict::ReaderGone:
            MarkReaderGone();
            return IFD_COMMUNICATION_ERROR;
        case Verdict::CardGone:
            if (slot == Slot::Contactless) {
                card_ = ContactlessCard{};
                ReportFieldLost();
            } else {
                const int i = static_cast<int>(slot) - 1;
                sams_[i] = SamState{};
                samLostAnswers_[i] = kLostAnswers;
            }
            return IFD_ICC_NOT_PRESENT;
        case Verdict::Communication:
            return IFD_COMMUNICATION_ERROR;
    }
    return IFD_COMMUNICATION_ERROR;
}

// ---- presence --------------------------------------------------------------------------------

Detection Reader::DetectCard(ContactlessCard* card) {
    // What a failed request says: no card, the reader gone (no card either), or a reader that
    // did not answer properly, which says nothing about the card.
    const auto failed = [this](std::uint32_t status) {
        switch (MapExchangeStatus(status)) {
            case Verdict::ReaderGone:
                MarkReaderGone();
                return Detection::Nothing;
            case Verdict::Communication:
                return Detection::Fault;
            default:
                return Detection::Nothing;
        }
    };
    TypeACardInfo info{};
    const std::uint32_t status = lumarc_14443a_find(device_, kWakeUp, &info);
    if (status == 0) {
        card->kind = TypeAKind(info.sak, info.atqa);
        card->uid.assign(info.uid, info.uid + std::min<int>(info.uidLength, 12));
        card->atqa[0] = info.atqa[0];
        card->atqa[1] = info.atqa[1];
        card->sak = info.sak;
        card->selected = true;
        card->authenticated.reset();
        return Detection::Found;
    }
    if (const Detection a = failed(status); a == Detection::Fault || !open_)
        return a;
    std::uint8_t answer[RF_RESET_RESPONSE_SIZE];
    std::uint8_t length = 0;
    const std::uint32_t b = lumarc_14443_rst(device_, kActivateTypeB, answer, &length);
    if (b == 0 && length >= 5 && answer[0] == 0x50) {
        card->kind = CardKind::TypeB4;
        card->uid.assign(answer + 1, answer + 5);
        card->atr = TypeBAtr(ByteSpan(answer, length)).value_or(Bytes{});
        return Detection::Found;
    }
    return b == 0 ? Detection::Nothing : failed(b);
}

Observation Reader::ObserveField() {
    if (!EnsureOpen())
        return {};
    if (card_.kind != CardKind::None &&
        (SessionLive(card_) || Clock::now() - lastFieldExchange_ < kRecentExchange))
        return {true, card_.uid};
    ContactlessCard seen;
    const Detection detection = DetectCard(&seen);
    // A reader that answers badly now and then makes no removal of it; one that keeps doing so
    // has lost the card as far as anyone can tell.
    if (detection == Detection::Fault && ++probeFaults_ < kFaultsBeforeGone)
        return card_.kind != CardKind::None ? Observation{true, card_.uid} : Observation{};
    probeFaults_ = 0;
    if (detection != Detection::Found) {
        card_ = ContactlessCard{};
        return {};
    }
    if (card_.kind != CardKind::None && seen.uid == card_.uid && seen.kind == card_.kind) {
        // The same card, found afresh: it keeps its power, activated again where it had been.
        if (card_.powered && card_.kind == CardKind::TypeA4 && !ActivateTypeA(&card_)) {
            card_ = ContactlessCard{};
            return {};
        }
        card_.selected = seen.kind != CardKind::TypeB4;
        return {true, card_.uid};
    }
    seen.powered = false;
    card_ = seen;
    return {true, card_.uid};
}

Observation Reader::ObserveSam(int index) {
    if (samLostAnswers_[index] > 0) {
        --samLostAnswers_[index];
        return {};
    }
    if (!EnsureOpen())
        return {};
    SamState& sam = sams_[index];
    if (sam.powered)
        return {true, sam.atr};
    std::uint8_t atr[RF_RESET_RESPONSE_SIZE];
    std::uint8_t length = 0;
    const std::uint32_t status =
        index == 0 ? lumarc_sam1_rst(device_, kSamBaud, kSamVoltage, atr, &length)
                   : lumarc_sam2_rst(device_, kSamBaud, kSamVoltage, atr, &length);
    if (status != 0) {
        if (MapExchangeStatus(status) == Verdict::ReaderGone)
            MarkReaderGone();
        sam.atr.clear();
        return {};
    }
    sam.atr.assign(atr, atr + length);
    return {true, sam.atr};
}

long Reader::Presence(Slot slot) {
    std::lock_guard lock(mutex_);
    if (slot != Slot::Contactless) {
        return ObserveSam(static_cast<int>(slot) - 1).present ? IFD_ICC_PRESENT
                                                              : IFD_ICC_NOT_PRESENT;
    }
    Observation answer;
    if (!pendingAbsence_) {
        const Observation now = ObserveField();
        const Observation& told = eventAnswers_[1];
        // Another card in place of the one pcscd knows: the field is reported empty first, so
        // that pcscd sees a removal and then an insertion rather than one card turning into
        // another.
        if (told.present && now.present && now.identity != told.identity) {
            card_.powered = false;
            ReportFieldLost();
        } else {
            answer = now;
        }
    }
    // pcscd's event thread makes its events from these answers; other threads merely ask.
    if (pollingThread_ == std::thread::id() || std::this_thread::get_id() == pollingThread_) {
        // A card gone from the event thread's view stays gone until the thread has surely seen
        // it (the answer may have gone to a check inside a power-up, which makes no event).
        if (eventAnswers_[1].present && !answer.present)
            pendingAbsence_ = true;
        eventAnswers_[0] = eventAnswers_[1];
        eventAnswers_[1] = answer;
    }
    return answer.present ? IFD_ICC_PRESENT : IFD_ICC_NOT_PRESENT;
}

bool Reader::FieldChanged() {
    std::lock_guard lock(mutex_);
    pollingThread_ = std::this_thread::get_id();
    // The event thread also asks inside a power-up or power-down, where an answer makes no
    // event: until two answers in a row agree, let it come round and ask again.
    if (eventAnswers_[0] != eventAnswers_[1])
        return true;
    if (pendingAbsence_) {
        if (eventAnswers_[1].present)
            return true;
        pendingAbsence_ = false;  // pcscd has seen the field empty
    }
    return ObserveField() != eventAnswers_[1];
}

// ---- power -----------------------------------------------------------------------------------

long Reader::Power(Slot slot, unsigned long action, Bytes* atr) {
    std::lock_guard lock(mutex_);
    atr->clear();
    if (action != IFD_POWER_UP && action != IFD_POWER_DOWN && action != IFD_RESET)
        return IFD_NOT_SUPPORTED;
    if (!EnsureOpen())
        return action == IFD_POWER_DOWN ? IFD_SUCCESS : IFD_COMMUNICATION_ERROR;
    if (slot == Slot::Contactless)
        return PowerField(action, atr);
    return PowerSam(static_cast<int>(slot) - 1, action, atr);
}

long Reader::PowerField(unsigned long action, Bytes* atr) {
    if (action == IFD_POWER_DOWN) {
        if (card_.powered && card_.kind != CardKind::TypeB4 && card_.kind != CardKind::None)
            lumarc_14443a_halt(device_);  // ends any session; a wake-up finds it again
        card_.powered = false;
        card_.used = false;
        card_.selected = false;
        card_.authenticated.reset();
        card_.ats.clear();
        return IFD_SUCCESS;
    }
    // A card that left before it could be powered is reported gone, so that pcscd, which
    // already announced it, sees it leave and then whatever answers next.
    const auto gone = [this] {
        card_ = ContactlessCard{};
        ReportFieldLost();
        return open_ ? IFD_ERROR_POWER_ACTION : IFD_COMMUNICATION_ERROR;
    };
    ContactlessCard fresh;
    if (DetectCard(&fresh) != Detection::Found)
        return gone();
    // pcscd powers the card it was told of; another one in its place is a removal first.
    const Observation& told = eventAnswers_[1];
    if (told.present && fresh.uid != told.identity)
        return gone();
    if (fresh.kind == CardKind::TypeA4) {
        if (!ActivateTypeA(&fresh))
            return gone();
    } else if (IsStorageCard(fresh.kind)) {
        fresh.atr = StorageCardAtr(kStandardIso14443A3, NameOf(fresh.kind));
    } else if (fresh.atr.empty()) {
        return gone();  // a Type B answer that is no ATQB
    }
    fresh.powered = true;
    card_ = fresh;
    lastFieldExchange_ = Clock::now();
    *atr = card_.atr;
    return IFD_SUCCESS;
}

bool Reader::ActivateTypeA(ContactlessCard* card) {
    std::uint8_t ats[RF_RESET_RESPONSE_SIZE];
    std::uint8_t length = 0;
    const std::uint32_t status = lumarc_14443_rst(device_, kActivateTypeA, ats, &length);
    if (status != 0) {
        if (MapExchangeStatus(status) == Verdict::ReaderGone)
            MarkReaderGone();
        return false;
    }
    auto atr = TypeAAtr(ByteSpan(ats, length));
    if (!atr)
        return false;
    card->ats.assign(ats, ats + length);
    card->atr = *atr;
    card->used = false;
    return true;
}

long Reader::PowerSam(int index, unsigned long action, Bytes* atr) {
    SamState& sam = sams_[index];
    if (action == IFD_POWER_DOWN) {
        // The reader has no power-off command: the SAM is reset again before its next use.
        sam.powered = false;
        return IFD_SUCCESS;
    }
    std::uint8_t answer[RF_RESET_RESPONSE_SIZE];
    std::uint8_t length = 0;
    const std::uint32_t status =
        index == 0 ? lumarc_sam1_rst(device_, kSamBaud, kSamVoltage, answer, &length)
                   : lumarc_sam2_rst(device_, kSamBaud, kSamVoltage, answer, &length);
    if (status != 0) {
        sam = SamState{};
        if (MapExchangeStatus(status) == Verdict::ReaderGone) {
            MarkReaderGone();
            return IFD_COMMUNICATION_ERROR;
        }
        return IFD_ERROR_POWER_ACTION;
    }
    sam.powered = true;
    sam.atr.assign(answer, answer + length);
    *atr = sam.atr;
    return IFD_SUCCESS;
}

Bytes Reader::Atr(Slot slot) {
    std::lock_guard lock(mutex_);
    if (slot == Slot::Contactless)
        return card_.powered ? card_.atr : Bytes{};
    const SamState& sam = sams_[static_cast<int>(slot) - 1];
    return sam.powered ? sam.atr : Bytes{};
}

// ---- APDUs -----------------------------------------------------------------------------------

TransmitResult Reader::Transmit(Slot slot, ByteSpan apdu) {
    std::lock_guard lock(mutex_);
    if (!open_)
        return {IFD_COMMUNICATION_ERROR, {}};
    if (slot == Slot::Contactless)
        return TransmitField(apdu);
    return TransmitSam(static_cast<int>(slot) - 1, apdu);
}

TransmitResult Reader::TransmitField(ByteSpan apdu) {
    if (!card_.powered)
        return {IFD_ICC_NOT_PRESENT, {}};
    if (IsPseudoApdu(apdu))
        return RunPseudoApdu(apdu);
    if (card_.kind != CardKind::TypeA4 && card_.kind != CardKind::TypeB4)
        return Answer(sw::kIncompatible);  // a storage card takes no APDU
    if (apdu.size() > RF_APDU_BUFFER_SIZE)
        return {IFD_COMMUNICATION_ERROR, {}};
    std::uint8_t buffer[RF_APDU_BUFFER_SIZE];
    std::copy(apdu.begin(), apdu.end(), buffer);
    std::int32_t length = static_cast<std::int32_t>(apdu.size());
    const Verdict verdict = MapExchangeStatus(lumarc_14443_cos(device_, buffer, &length));
    if (verdict != Verdict::Answer)
        return {Fail(verdict, Slot::Contactless), {}};
    lastFieldExchange_ = Clock::now();
    card_.used = true;
    return {IFD_SUCCESS, Bytes(buffer, buffer + length)};
}

TransmitResult Reader::TransmitSam(int index, ByteSpan apdu) {
    if (!sams_[index].powered)
        return {IFD_ICC_NOT_PRESENT, {}};
    if (apdu.size() > RF_APDU_BUFFER_SIZE)
        return {IFD_COMMUNICATION_ERROR, {}};
    std::uint8_t buffer[RF_APDU_BUFFER_SIZE];
    std::copy(apdu.begin(), apdu.end(), buffer);
    std::int32_t length = static_cast<std::int32_t>(apdu.size());
    const std::uint32_t status = index == 0 ? lumarc_sam1_cos(device_, buffer, &length)
                                            : lumarc_sam2_cos(device_, buffer, &length);
    // A SAM the reader reports unpowered was taken out and put back: its session is gone.
    const Verdict verdict =
        status == kSamNotPowered ? Verdict::CardGone : MapExchangeStatus(status);
    if (verdict != Verdict::Answer)
        return {Fail(verdict, index == 0 ? Slot::Sam1 : Slot::Sam2), {}};
    return {IFD_SUCCESS, Bytes(buffer, buffer + length)};
}

TransmitResult Reader::RunPseudoApdu(ByteSpan apdu) {
    const PseudoApdu command = ParsePseudoApdu(apdu);
    if (const auto* refusal = std::get_if<Refusal>(&command))
        return Answer(refusal->sw);
    if (const auto* get = std::get_if<GetData>(&command))
        return StorageGetData(get->historicalBytes, get->le);
    if (card_.kind == CardKind::TypeA4 || card_.kind == CardKind::TypeB4)
        return Answer(sw::kFunctionNotSupported);
    if (const auto* load = std::get_if<LoadKey>(&command)) {
        keys_[load->slot] = load->key;
        return Answer(sw::kOk);
    }
    if (const auto* auth = std::get_if<Authenticate>(&command))
        return StorageAuthenticate(auth->block, auth->keyType, auth->slot);
    if (const auto* read = std::get_if<ReadBinary>(&command))
        return StorageRead(read->block, read->length);
    const auto& update = std::get<UpdateBinary>(command);
    return StorageWrite(update.block, update.data);
}

}  // namespace pcsc
