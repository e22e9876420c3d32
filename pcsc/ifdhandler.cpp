// The entry points pcscd calls. A Lun carries the reader in its high 16 bits and the slot in
// its low bits: 0 the contactless field, 1 SAM 1, 2 SAM 2. pcscd opens a channel per slot with
// the same device name; the reader is opened by the first and closed with the last.
#include <pthread.h>
#include <time.h>
#include "ifd_api.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "served_reader.h"

namespace {

using pcsc::Reader;
using pcsc::Slot;

// Readers one pcscd process may serve through this driver.
constexpr unsigned kMaxReaders = 16;
constexpr char kVendorName[] = "Lumarc";
// How often the polling thread looks at the field: insertion is seen within this and one probe.
constexpr long kPollIntervalNs = 10'000'000;

struct Entry {
    std::shared_ptr<Reader> reader;
    int users = 0;
};

std::mutex tableMutex;
std::map<DWORD, Entry> table;  // keyed by the reader part of the Lun

DWORD ReaderOf(DWORD lun) {
    return lun >> 16;
}

bool SlotOf(DWORD lun, Slot* slot) {
    const DWORD s = lun & 0xFFFF;
    if (s >= pcsc::kSlotCount)
        return false;
    *slot = static_cast<Slot>(s);
    return true;
}

std::shared_ptr<Reader> Find(DWORD lun, Slot* slot) {
    if (!SlotOf(lun, slot))
        return nullptr;
    std::lock_guard lock(tableMutex);
    auto it = table.find(ReaderOf(lun));
    return it == table.end() ? nullptr : it->second.reader;
}

template <typename T>
RESPONSECODE PutValue(PDWORD length, PUCHAR value, const T& v) {
    if (*length < sizeof(T))
        return IFD_ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(value, &v, sizeof(T));
    *length = sizeof(T);
    return IFD_SUCCESS;
}

RESPONSECODE PutBytes(PDWORD length, PUCHAR value, const void* bytes, DWORD n) {
    if (*length < n)
        return IFD_ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(value, bytes, n);
    *length = n;
    return IFD_SUCCESS;
}

RESPONSECODE StopPolling(DWORD lun) {
    Slot slot;
    if (auto reader = Find(lun, &slot))
        reader->RequestStop();
    return IFD_SUCCESS;
}

// Returns once the field changes or the time-out runs out. Every probe runs with cancellation
// off, so a cancel from pcscd lands in the sleep between probes, never inside an exchange with
// the reader's lock held.
RESPONSECODE PollField(DWORD lun, int timeoutMs) {
    Slot slot;
    std::shared_ptr<Reader> reader = Find(lun, &slot);
    if (!reader || slot != Slot::Contactless)
        return IFD_COMMUNICATION_ERROR;
    reader->ClearStop();
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    for (;;) {
        int previous = 0;
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
        const bool changed = reader->FieldChanged();
        pthread_setcancelstate(previous, nullptr);
        if (changed || reader->StopRequested())
            return IFD_SUCCESS;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (timeoutMs > 0 && (now.tv_sec > deadline.tv_sec ||
                              (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)))
            return IFD_SUCCESS;
        const timespec pause{0, kPollIntervalNs};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
    }
}

}  // namespace

extern "C" {

LUMARC_IFD_EXPORT RESPONSECODE IFDHCreateChannelByName(DWORD Lun, LPSTR DeviceName) {
    Slot slot;
    if (!SlotOf(Lun, &slot) || DeviceName == nullptr)
        return IFD_COMMUNICATION_ERROR;
    std::lock_guard lock(tableMutex);
    auto it = table.find(ReaderOf(Lun));
    if (it != table.end()) {
        // Another slot of a reader already open: one more user of the same connection.
        if (it->second.reader->DeviceName() != DeviceName)
            return IFD_COMMUNICATION_ERROR;
        ++it->second.users;
        return IFD_SUCCESS;
    }
    if (table.size() >= kMaxReaders)
        return IFD_COMMUNICATION_ERROR;
    auto reader = std::make_shared<Reader>(DeviceName);
    if (!reader->Open())
        return IFD_NO_SUCH_DEVICE;
    table[ReaderOf(Lun)] = Entry{reader, 1};
    return IFD_SUCCESS;
}

LUMARC_IFD_EXPORT RESPONSECODE IFDHCreateChannel(DWORD Lun, DWORD Channel) {
    // reader.conf's CHANNELID names a PC serial port by its I/O base: COM1 to COM4.
    static const std::map<DWORD, const char*> kPorts = {{0x0103F8, "/dev/ttyS0"},
                                                        {0x0102F8, "/dev/ttyS1"},
                                                        {0x0103E8, "/dev/ttyS2"},
                                                        {0x0102E8, "/dev/ttyS3"}};
    auto it = kPorts.find(Channel);
    if (it == kPorts.end())
        return IFD_NO_SUCH_DEVICE;
    return IFDHCreateChannelByName(Lun, const_cast<LPSTR>(it->second));
}

LUMARC_IFD_EXPORT RESPONSECODE IFDHCloseChannel(DWORD Lun) {
    std::shared_ptr<Reader> last;
    {
        std::lock_guard lock(tableMutex);
        auto it = table.find(ReaderOf(Lun));
        if (it == table.end())
            return IFD_SUCCESS;
        if (--it->second.users > 0)
            return IFD_SUCCESS;
        last = std::move(it->second.reader);
        table.erase(it);
    }
    return IFD_SUCCESS;  // the reader closes when the last reference goes
}

LUMARC_IFD_EXPORT RESPONSECODE IFDHGetCapabilities(DWORD Lun, DWORD Tag, PDWORD Length,
                                                   PUCHAR Value) {
    if (Length == nullptr || Value == nullptr)
        return IFD_COMMUNICATION_ERROR;
    Slot slot;
    std::shared_ptr<Reader> reader = Find(Lun, &slot);
    if (!reader)
        return IFD_COMMUNICATION_ERROR;
    switch (Tag) {
        case TAG_IFD_ATR:
        case SCARD_ATTR_ATR_STRING: {
            const pcsc::Bytes atr = reader->Atr(slot);
            return PutBytes(Length, Value, atr.data(), static_cast<DWORD>(atr.size()));
        }
        case SCARD_ATTR_VENDOR_NAME:
            return PutBytes(Length, Value, kVendorName, sizeof kVendorName);
        case TAG_IFD_SIMULTANEOUS_ACCESS:
            return PutValue(Length, Value, static_cast<UCHAR>(kMaxReaders));
        case TAG_IFD_THREAD_SAFE:
            return PutValue(Length, Value, static_cast<UCHAR>(1));  // each reader has its lock
        case TAG_IFD_SLOTS_NUMBER:
            return PutValue(Length, Value, static_cast<UCHAR>(pcsc::kSlotCount));
        case TAG_IFD_SLOT_THREAD_SAFE:
            return PutValue(Length, Value, static_cast<UCHAR>(0));
        case TAG_IFD_POLLING_THREAD_WITH_TIMEOUT:
            // The field only: the SAM slots change rarely and pcscd's own checks suffice.
            if (slot != Slot::Contactless)
                return IFD_ERROR_NOT_SUPPORTED;
            return PutValue(Length, Value, &PollField);
        case TAG_IFD_POLLING_THREAD_KILLABLE:
            if (slot != Slot::Contactless)
                return IFD_ERROR_NOT_SUPPORTED;
            return PutValue(Length, Value, static_cast<UCHAR>(1));
        case TAG_IFD_STOP_POLLING_THREAD:
            if (slot != Slot::Contactless)
                return IFD_ERROR_NOT_SUPPORTED;
            return PutValue(Length, Value, &StopPolling);
        default:
            return IFD_ERROR_TAG;
    }
}

LUMARC_IFD_EXPORT RESPONSECODE IFDHSetCapabilities(DWORD, DWORD, DWORD, PUCHAR) {
    return IFD_NOT_SUPPORTED;
}

LUMARC_IFD_EXPORT RESPONSECODE IFDHSetProtocolParameters(DWORD Lun, DWORD Protocol, UCHAR, UCHAR,
                                                         UCHAR, UCHAR) {
    Slot slot;
    if (!Find(Lun, &slot))
        return IFD_COMMUNICATION_ERROR;
    // The reader runs the card protocols itself: T=1 framing for the field, whatever the SAM's
    // ATR offers for the SAMs.
    if (Protocol == SCARD_PROTOCOL_T1 ||
        (slot != Slot::Contactless && Protocol == SCARD_PROTOCOL_T0))
        return IFD_SUCCESS;
    return IFD_PROTOCOL_NOT_SUPPORTED;
}

LUMARC_IFD_EXPORT RESPONSECODE IFDHPowerICC(DWORD Lun, DWORD Action, PUCHAR Atr, PDWORD AtrLength) {
    if (AtrLength != nullptr)
        *AtrLength = 0;
    Slot slot;
    std::shared_ptr<Reader> reader = Find(Lun, &slot);
    if (!reader)
        return IFD_COMMUNICATION_ERROR;
    pcsc::Bytes atr;
    const RESPONSECODE code = reader->Power(slot, Action, &atr);
    if (code == IFD_SUCCESS && Atr != nullptr && AtrLength != nullptr && !atr.empty()) {
        const std::size_t n = std::min<std::size_t>(atr.size(), MAX_ATR_SIZE);
        std::memcpy(Atr, atr.data(), n);
        *AtrLength = static_cast<DWORD>(n);
    }
    return code;
}

LUMARC_IFD_EXPORT RESPONSECODE IFDHTransmitToICC(DWORD Lun, SCARD_IO_HEADER, PUCHAR TxBuffer,
                                                 DWORD TxLength, PUCHAR RxBuffer, PDWORD RxLength,
                                                 PSCARD_IO_HEADER RecvPci) {
    if (RxLength == nullptr)
        return IFD_COMMUNICATION_ERROR;
    const DWORD capacity = *RxLength;
    *RxLength = 0;
    Slot slot;
    std::shared_ptr<Reader> reader = Find(Lun, &slot);
    if (!reader || TxBuffer == nullptr || RxBuffer == nullptr)
        return IFD_COMMUNICATION_ERROR;
    pcsc::TransmitResult result = reader->Transmit(slot, pcsc::ByteSpan(TxBuffer, TxLength));
    if (result.code != IFD_SUCCESS)
        return result.code;
    if (result.reply.size() > capacity)
        return IFD_ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(RxBuffer, result.reply.data(), result.reply.size());
    *RxLength = static_cast<DWORD>(result.reply.size());
    if (RecvPci != nullptr)
        RecvPci->Protocol = slot == Slot::Contactless ? 1 : RecvPci->Protocol;
    return IFD_SUCCESS;
}

LUMARC_IFD_EXPORT RESPONSECODE IFDHControl(DWORD Lun, DWORD, PUCHAR, DWORD, PUCHAR, DWORD,
                                           LPDWORD BytesReturned) {
    if (BytesReturned != nullptr)
        *BytesReturned = 0;
    Slot slot;
    if (!Find(Lun, &slot))
        return IFD_COMMUNICATION_ERROR;
    // No escape commands: every reader feature is reached through the slots.
    return IFD_ERROR_NOT_SUPPORTED;
}

LUMARC_IFD_EXPORT RESPONSECODE IFDHICCPresence(DWORD Lun) {
    Slot slot;
    std::shared_ptr<Reader> reader = Find(Lun, &slot);
    if (!reader)
        return IFD_COMMUNICATION_ERROR;
    return reader->Presence(slot);
}

}  // extern "C"
