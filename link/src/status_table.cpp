/*
 * Translates status codes into a macro name, a log text and a sentence for the operator.
 * DescribeStatus() searches one constant table and makes up an entry for codes it does not find;
 * the exported C functions each return one field of that result.
 */
#include "status_table.h"

#include "lumarc.h"
#include "lumarc_device.h"

namespace lumarc {
namespace {

// A new status code needs a row here, or callers see it as unknown.
constexpr StatusEntry kStatuses[] = {
    {RF_OK, "RF_OK", "SUCCESS", "The command succeeded."},
    {RF_FAIL, "RF_FAIL", "FAILURE",
     "The reader refused the request, no device was found, or the operation is not offered."},
    {RF_NO_CARD, "RF_NO_CARD", "Not find any Card!", "No card answered in the reader's field."},
    {RF_ERR_NOT_CONNECTED, "RF_ERR_NOT_CONNECTED", "Check device is connected!",
     "No reader is connected, or the protocol chosen does not suit it."},
    {RF_ERR_PORT_NOT_OPEN, "RF_ERR_PORT_NOT_OPEN", "Device connected error!",
     "The reader's port could not be opened or set up, or the reader went away."},
    {RF_ERR_PORT_KIND, "RF_ERR_PORT_KIND", "Device port error!",
     "The device is neither a serial port nor an HID reader."},
    {RF_ERR_PROTOCOL, "RF_ERR_PROTOCOL", "Protocol select error!",
     "The protocol chosen does not suit the device."},
    {RF_ERR_TIMEOUT, "RF_ERR_TIMEOUT", "Communication over time!",
     "No whole reply came in time, or the reader went away during the call."},
    {RF_ERR_CHECKSUM, "RF_ERR_CHECKSUM", "Communication verify error!",
     "A whole reply came with a wrong checksum."},
    {RF_ERR_LENGTH, "RF_ERR_LENGTH", "Communication length error!",
     "A reply of the wrong length, or a request outside the library's bounds (never sent)."},
    {RF_ERR_ECHO, "RF_ERR_ECHO", "Communication command error!",
     "A reply came for another command."},
};

constexpr const char* kUnknownText = "Unknow error!";

}  // namespace

// The entry is returned by value, but its strings are literals, so the pointers the C functions
// pass on stay valid and must not be freed.
StatusEntry DescribeStatus(uint32_t code) {
    for (const StatusEntry& entry : kStatuses) {
        if (entry.code == code) {
            return entry;
        }
    }
    // Both bounds are exclusive, as RF_FAIL and RF_NO_CARD have rows of their own and were matched
    // above.
    if (code > RF_FAIL && code < RF_NO_CARD) {
        return {code, nullptr, kUnknownText, "The reader's own status: it refused the command."};
    }
    return {code, nullptr, kUnknownText, "Not a status code of the library."};
}

}  // namespace lumarc

extern "C" {

// Never null: unknown codes get the fallback text.
LUMARC_API const char* lumarc_status_text(uint32_t status) {
    return lumarc::DescribeStatus(status).text;
}

// Null for a code without a table row, so callers must check before printing it.
LUMARC_API const char* lumarc_status_name(uint32_t status) {
    return lumarc::DescribeStatus(status).name;
}

LUMARC_API const char* lumarc_status_meaning(uint32_t status) {
    return lumarc::DescribeStatus(status).meaning;
}

LUMARC_API const char* lumarc_version(void) {
    return LUMARC_VERSION_TEXT;
}

}  // extern "C"
