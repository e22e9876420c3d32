// Device list, connection and the raw pass-through export.
#include "devices.h"

#include <cstring>
#include <string>

#include "c_text.h"
#include "exchange.h"
#include "link.h"
#include "lumarc.h"
#include "routines.h"
#include "trace.h"

namespace lumarc {
namespace {

// Only entries below deviceCount are valid; a scan resets the count and leaves old contents behind
// it. The exports reach these three variables under ExportMutex.
DeviceEntry table[kMaxDevices];
uint32_t deviceCount = 0;
int32_t openIndex = 0;

// Appends one entry, cutting a long name but refusing a long path. A path of 259 bytes fits with
// its NUL; one of 260 is refused. RefreshDevices ignores the result, so a refused device simply
// gets no index.
bool AddEntry(const std::string& path, const std::string& name, uint8_t kind) {
    // A path that does not fit would open something else: leave the device out.
    if (deviceCount >= kMaxDevices || path.size() >= kPathField) {
        return false;
    }
    DeviceEntry& entry = table[deviceCount++];
    CopyText(entry.path, sizeof(entry.path), path);
    CopyText(entry.name, sizeof(entry.name), name);
    entry.kind = static_cast<uint8_t>(kind);
    entry.protocol = 0;
    return true;
}

}  // namespace

bool DeviceAt(uint32_t index, std::string& path, uint8_t& kind) {
    if (index >= deviceCount) {
        return false;
    }
    path = table[index].path;
    kind = table[index].kind;
    return true;
}

int32_t OpenIndex() {
    return openIndex;
}

// Setting the count to 0 is what empties the table, so earlier indexes lose their meaning here.
// FrameSequence() belongs to the default link; the sequences of device handles are left alone.
// Serial ports are added first and therefore get the lowest indexes.
uint32_t RefreshDevices(const ScanSources& sources) {
    FrameSequence() = 0;
    deviceCount = 0;
    openIndex = -1;
    for (const auto& path : ListSerialPorts(sources, kMaxDevices)) {
        AddEntry(path, path, RF_DEV_SERIAL);
    }
    for (const auto& reader : ListHidReaders(sources, kMaxHidReaders)) {
        // Up to 64 HID readers may be listed for a table of 50. With 48 serial entries and 5
        // readers, the first two that fit are added and the loop stops.
        if (deviceCount >= kMaxDevices) {
            break;
        }
        const bool named = reader.product && !reader.product->empty();
        AddEntry(reader.path, named ? *reader.product : kUnnamedHid, RF_DEV_HID);
    }
    trace::Event("scan", "-", "found_" + std::to_string(deviceCount),
                 deviceCount > 0 ? RF_OK : RF_FAIL);
    return deviceCount > 0 ? RF_OK : RF_FAIL;
}

std::string NoReaderAt(uint32_t index) {
    return "no reader at index " + std::to_string(index) + " of the last listing";
}

}  // namespace lumarc

using lumarc::ExportMutex;

extern "C" {

uint32_t RF_RefreshDev(void) {
    std::lock_guard guard(ExportMutex());
    return lumarc::RefreshDevices(lumarc::ScanSources::FromEnvironment());
}

uint32_t RF_GetDevCount(void) {
    std::lock_guard guard(ExportMutex());
    return lumarc::deviceCount;
}

// The pointer leads into the table itself and outlives the lock. Copy the text before the next
// RF_RefreshDev, which may overwrite it.
const char* RF_GetDevPath(uint32_t index) {
    std::lock_guard guard(ExportMutex());
    return index < lumarc::deviceCount ? lumarc::table[index].path : nullptr;
}

const char* RF_GetDevName(uint32_t index) {
    std::lock_guard guard(ExportMutex());
    return index < lumarc::deviceCount ? lumarc::table[index].name : nullptr;
}

uint8_t RF_GetDevType(uint32_t index) {
    std::lock_guard guard(ExportMutex());
    return index < lumarc::deviceCount ? lumarc::table[index].kind : 0;
}

uint32_t RF_ConnectDev(uint32_t index, const char* mode, int32_t protocol) {
    std::lock_guard guard(ExportMutex());
    using namespace lumarc;
    if (index >= deviceCount) {
        DefaultLink().SetLastError(NoReaderAt(index));
        return RF_ERR_PORT_NOT_OPEN;
    }
    DeviceEntry& entry = table[index];
    // Only the low byte is kept in the entry, so 0x0101 is stored as 1, while Connect gets the
    // full value.
    entry.protocol = static_cast<uint8_t>(protocol & 0xFF);
    const uint32_t status = DefaultLink().Connect(entry.path, entry.kind, mode, protocol);
    // Recorded whatever Connect returned, so the index does not prove an open connection.
    openIndex = static_cast<int32_t>(index);
    return status;
}

uint32_t RF_DisconnectDev(void) {
    std::lock_guard guard(ExportMutex());
    lumarc::DefaultLink().Disconnect();
    return RF_OK;
}

uint32_t RF_Data_Transcive(const uint8_t* request, int32_t length, uint8_t* reply,
                           int32_t* replyLength) {
    // Held over the status check, the protocol check and the exchange, so all three see the same
    // connection.
    std::lock_guard guard(lumarc::CallMutex());
    using namespace lumarc;
    // A caller who is not connected learns that first, whatever the request.
    if (const uint32_t link = LinkStatus(); link != RF_OK) {
        return link;
    }
    if (length <= 0 || request == nullptr) {
        return RF_ERR_LENGTH;
    }
    if (IdReaderConnected()) {
        if (length < 2) {
            return RF_ERR_LENGTH;
        }
        // Request 01 02 03 becomes command 0x0102 with one data byte here; on any other link it
        // becomes command 0x01 with two.
        const uint32_t command = static_cast<uint32_t>(request[0] << 8 | request[1]);
        return Exchange(command, request + 2, length - 2, reply, kFrameBufferSize, replyLength,
                        100);
    }
    return Exchange(request[0], request + 1, length - 1, reply, kFrameBufferSize, replyLength, 100);
}

}  // extern "C"
