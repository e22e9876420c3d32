// The device table and the connection state.
#pragma once

#include <cstdint>
#include <string>

#include "../port/enumerate.h"

namespace lumarc {

inline constexpr uint32_t kMaxDevices = 50;
inline constexpr size_t kMaxHidReaders = 64;
inline constexpr size_t kPathField = 260;
inline constexpr size_t kNameField = 250;
inline constexpr const char* kUnnamedHid = "(Unnamed HID device)";

struct DeviceEntry {
    char path[kPathField];
    char name[kNameField];
    uint8_t kind;      // RF_DEV_SERIAL, RF_DEV_HID, 0 = empty
    uint8_t protocol;  // low byte of the protocol last passed to RF_ConnectDev for this entry
};

// Rebuilds the table from `sources`; what RF_RefreshDev does with the real system. The caller
// holds ExportMutex(). Returns 0 when a device was found, 1 when none.
uint32_t RefreshDevices(const ScanSources& sources);

// Path and kind of entry `index` of the last scan; false when there is none. The caller holds
// ExportMutex().
bool DeviceAt(uint32_t index, std::string& path, uint8_t& kind);
// Why an index of no listed reader opens nothing, for the last-error text.
std::string NoReaderAt(uint32_t index);

// Index last passed to RF_ConnectDev; -1 after a scan.
int32_t OpenIndex();

}  // namespace lumarc
