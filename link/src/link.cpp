/*
 * Opens a reader on a serial or HID port, selects an exchange routine from the protocol asked for,
 * and runs commands through it. Connect() records that choice in routine_, which Status() and
 * Exchange() then switch on, so a connection has to precede any exchange. Refused connects go
 * through Refuse(), which keeps the reason for the caller and traces it. A thread-local pointer,
 * set and restored by LinkScope, tells code further down which link it works for.
 */
#include "link.h"

#include <cerrno>
#include <cstring>

#include "lumarc.h"
#include "process_state.h"
#include "trace.h"

namespace lumarc {
namespace {

// Null means that no scope is active on this thread and CurrentLink() falls back to the default
// link.
thread_local Link* scoped = nullptr;

// A reason travels as one trace field: no blanks.
std::string Token(std::string text) {
    // "no such device (ENOENT)" becomes "no_such_device_(ENOENT)"; lumarc_trace_describe splits
    // lines at blanks and turns the underscores back.
    for (char& c : text) {
        if (c == ' ') {
            c = '_';
        }
    }
    return text;
}

// Why an open failed, for each errno an open can give: its name and what it means to an operator.
struct OpenFailure {
    int error;
    const char* name;
    const char* what;
};
// Several errnos share one wording; the name printed behind it keeps them apart.
constexpr OpenFailure kOpenFailures[] = {
    {EBUSY, "EBUSY", "busy"},
    {ENOENT, "ENOENT", "no such device"},
    {ENXIO, "ENXIO", "no such device"},
    {ECONNREFUSED, "ECONNREFUSED", "no such device"},
    {ENOTTY, "ENOTTY", "not a serial device"},
    {ENODEV, "ENODEV", "not a serial device"},
    {EISDIR, "EISDIR", "not a serial device"},
    {EINVAL, "EINVAL", "setting refused"},
    {EACCES, "EACCES", "permission denied"},
    {EPERM, "EPERM", "permission denied"},
    {EIO, "EIO", "cannot be opened"},
};

}  // namespace

// An errno outside the table keeps its number: 200 gives "cannot be opened (errno 200)".
std::string OpenFailureText(int error) {
    for (const auto& f : kOpenFailures) {
        if (f.error == error) {
            return std::string(f.what) + " (" + f.name + ")";
        }
    }
    return "cannot be opened (errno " + std::to_string(error) + ")";
}

Link& DefaultLink() {
    // Built on the first call, and handed the export mutex so that locking this link also locks
    // out every RF_ export.
    static Link link(&ExportMutex());
    return link;
}

Link& CurrentLink() {
    return scoped != nullptr ? *scoped : DefaultLink();
}

// Remembering the outer link lets scopes nest: Exchange() opens one even if its caller already
// holds one. Scopes must end on their own thread, in reverse order.
LinkScope::LinkScope(Link& link) : previous_(scoped) {
    scoped = &link;
}

LinkScope::~LinkScope() {
    scoped = previous_;
}

void Link::Event(const char* what, const std::string& reason, uint32_t status) {
    trace::Event(what, path_, Token(reason), status, traceFn_, traceContext_);
}

// A nonzero `error` puts the errno text in the trace and appends it to lastError_, as in
// "/dev/ttyUSB0: cannot open the serial port: no such device (ENOENT)". With 0, `what` alone is
// the reason. path_ must already be set.
uint32_t Link::Refuse(uint32_t status, const std::string& what, int error) {
    const std::string reason = error != 0 ? OpenFailureText(error) : what;
    lastError_ = path_ + ": " + what + (error != 0 ? ": " + reason : "");
    Event("open", reason, status);
    return status;
}

uint32_t Link::Connect(const std::string& path, uint8_t kind, const char* mode, int32_t protocol) {
    path_ = path;
    lastError_.clear();
    switch (kind) {
        case RF_DEV_SERIAL: {
            // A null mode is refused like one that does not parse, before the port is touched.
            auto parsed = mode != nullptr ? ParseSerialMode(mode) : std::nullopt;
            if (!parsed) {
                return Refuse(RF_ERR_PORT_NOT_OPEN, "line setting refused", EINVAL);
            }
            serial_.SetName(path);
            // The order matters: the line mode and the setup need an open port, and the first step
            // to fail skips the rest.
            if (!serial_.Open() || !serial_.ApplyMode(*parsed) || !serial_.Setup()) {
                // Read before Close(), so that closing cannot alter the reported cause. EIO fills
                // in for a missing errno, since 0 would make Refuse() drop the errno text.
                const int error = serial_.OpenError() != 0 ? serial_.OpenError() : EIO;
                serial_.Close();
                return Refuse(RF_ERR_PORT_NOT_OPEN, "cannot open the serial port", error);
            }
            if (protocol == RF_PROTOCOL_QM318) {
                routine_ = Routine::Serial;
                Event("open", "serial", RF_OK);
                return RF_OK;
            }
            routine_ = Routine::NotConnected;
            return Refuse(RF_ERR_PROTOCOL, "protocol does not suit a serial port", 0);
        }
        case RF_DEV_HID:
            // An open reader is kept only when it is the one asked for and still there: a
            // reader that went away behind the open port is opened afresh, or the connect would
            // report success on a port that can never answer.
            if (!hid_.IsOpen() || hid_.Path() != path || hid_.HungUp()) {
                if (!hid_.Open(path)) {
                    return Refuse(RF_ERR_PORT_NOT_OPEN, "cannot open the HID reader",
                                  hid_.OpenError() != 0 ? hid_.OpenError() : EIO);
                }
            }
            // Both protocols use the same open port, so switching between them on one path changes
            // only the routine.
            if (protocol == RF_PROTOCOL_QM318 || protocol == RF_PROTOCOL_ID_READER) {
                routine_ = protocol == RF_PROTOCOL_QM318 ? Routine::Hid : Routine::IdReader;
                Event("open", protocol == RF_PROTOCOL_QM318 ? "hid" : "hid_id_reader", RF_OK);
                return RF_OK;
            }
            routine_ = Routine::NotConnected;
            return Refuse(RF_ERR_PROTOCOL, "protocol does not suit an HID reader", 0);
        default:
            routine_ = Routine::NotConnected;
            return Refuse(RF_ERR_PORT_KIND, "neither a serial port nor an HID reader", 0);
    }
}

void Link::Disconnect() {
    // Taken before the closes, which would otherwise hide it; a repeated Disconnect() therefore
    // traces nothing.
    const bool wasOpen = serial_.IsOpen() || hid_.IsOpen();
    // Both ports: a connection of one kind may have been left open while the other was used.
    serial_.Close();  // purges first
    hid_.Close();
    routine_ = Routine::NotConnected;
    if (wasOpen) {
        Event("close", "closed", RF_OK);
    }
}

uint32_t Link::Status() {
    // Only the port of the selected routine counts: an open serial port does not make an HID
    // connection RF_OK.
    switch (routine_) {
        case Routine::Serial:
            return serial_.IsOpen() ? RF_OK : RF_ERR_PORT_NOT_OPEN;
        case Routine::Hid:
        case Routine::IdReader:
            return hid_.IsOpen() ? RF_OK : RF_ERR_PORT_NOT_OPEN;
        case Routine::NotConnected:
            break;
    }
    return RF_ERR_NOT_CONNECTED;
}

uint32_t Link::Exchange(uint32_t command, const uint8_t* data, int32_t length,
                        const ReplySink& sink, int32_t timeoutMs) {
    // The routines build and read frames in the current link's buffers.
    const LinkScope scope(*this);
    uint32_t status = RF_ERR_NOT_CONNECTED;
    switch (routine_) {
        case Routine::Serial:
            trace::Begin(serial_.Name(), traceFn_, traceContext_);
            status = SerialExchange(serial_, command, data, length, sink, timeoutMs);
            break;
        case Routine::Hid:
            trace::Begin(hid_.Path(), traceFn_, traceContext_);
            status = HidExchange(hid_, command, data, length, sink, timeoutMs);
            break;
        case Routine::IdReader:
            trace::Begin(hid_.Path(), traceFn_, traceContext_);
            status = IdReaderExchange(hid_, command, data, length, sink, timeoutMs);
            break;
        case Routine::NotConnected:
            // Returns directly because no trace::Begin() ran that End() would have to match.
            return NotConnectedExchange();
    }
    // The collected frames are written only now, since each line carries the final status of the
    // exchange.
    trace::End(status);
    return status;
}

}  // namespace lumarc
