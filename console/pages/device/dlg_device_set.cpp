/*
 * Runs the device settings page: it lists devices, opens and closes the connection, and turns
 * button presses into library calls whose results go to the log. connectedPath_ names the device
 * in use, and lostPath_ remembers a reader that went away until Connect is pressed again. The
 * repeated card request runs on the worker's thread; its lines reach the GUI thread through a
 * mutex-guarded outbox and a queued call. Starting it disables Connect, Refresh and Transceive,
 * and they come back once the worker's end has been taken from the outbox.
 */
#include "pages/device/dlg_device_set.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "lumarc.h"
#include "lumarc_device.h"
#include "pages/common/hex_input.h"
#include "pages/common/status_report.h"
#include "pages/device/device_layout.h"
#include "pages/device/device_logic.h"
#include "shell/connection_state.h"
#include "shell/hex.h"
#include "shell/message_box.h"
#include "shell/result_log.h"

using namespace device;

namespace {

// The reader's answer to "Transceive" may be as long as a frame.
constexpr int kTransceiveBufferSize = 2560;

// Port Select keeps the library index as item data and the device path under this role.
constexpr int kPathRole = Qt::UserRole + 1;

Tick TickOf(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::Checked:
            return Tick::On;
        case Qt::PartiallyChecked:
            return Tick::Third;
        default:
            return Tick::Off;
    }
}

// Appends in array order, so a row's index equals its array index; the parameter fields, the beep
// pattern and the protocol choice depend on that. A text without a translation appears as written.
// The port modes must stay that way, because OnConnect passes the displayed text to the library.
template <std::size_t N>
void Fill(QComboBox* list, const std::array<const char*, N>& entries) {
    for (const char* entry : entries)
        list->addItem(QCoreApplication::translate("CDlgDeviceSet", entry));
}

}  // namespace

// The callbacks given to the worker run on its thread, so they touch no widget: they call the
// library, fill the outbox or queue a call. The body fetches the controls before connecting
// signals, and scans last because the scan fills lists fetched earlier.
CDlgDeviceSet::CDlgDeviceSet(QWidget* host)
    : CPageBase(host, QStringLiteral("Lumarc Soft V1.1.04"), {kPageWidth, kPageHeight}),
      worker_(
          [this](TypeACardInfo& info) {
              // The status is returned even when the link is lost, so the failing pass still gets
              // its log line.
              const uint32_t status = RF_14443A_Find(0, &info);
              // The link is gone: stop searching and show it, on the GUI thread.
              if (pages::DeviceGone(status)) {
                  // Several of these calls can be queued before the GUI thread handles the first,
                  // since the worker keeps searching until it is stopped. OnLinkLost ignores the
                  // repeats. The method is looked up by name at run time, so renaming it means
                  // changing this string too.
                  QMetaObject::invokeMethod(this, "OnWorkerLinkLost", Qt::QueuedConnection);
              }
              return status;
          },
          [this](const std::string& line) { PostFromWorker(line, false); },
          [this] { PostFromWorker({}, true); }) {
    const ControlMap& c = BuildTable(DeviceSetLayout());
    portSelect_ = c.Get<QComboBox>(kPortSelect);
    portPara_ = c.Get<QComboBox>(kPortPara);
    protocol_ = c.Get<QComboBox>(kProtocol);
    refresh_ = c.Get<QPushButton>(kRefresh);
    connect_ = c.Get<QPushButton>(kConnect);
    info_ = c.Get<QPlainTextEdit>(kInfoText);
    rate_ = c.Get<QComboBox>(kRate);
    address_ = c.Get<QLineEdit>(kAddress);
    workMode_ = c.Get<QComboBox>(kWorkMode);
    outStyle_ = c.Get<QComboBox>(kOutStyle);
    requestTime_ = c.Get<QLineEdit>(kRequestTime);
    sleepTime_ = c.Get<QLineEdit>(kSleepTime);
    elseValue_ = c.Get<QLineEdit>(kElseValue);
    beep_ = c.Get<QCheckBox>(kBeep);
    redLed_ = c.Get<QCheckBox>(kRedLed);
    greenLed_ = c.Get<QCheckBox>(kGreenLed);
    beepPattern_ = c.Get<QComboBox>(kBeepPattern);
    command_ = c.Get<QLineEdit>(kCommandText);
    transceive_ = c.Get<QPushButton>(kTransceive);
    request_ = c.Get<QPushButton>(kRequest);

    // Group captions get the page's text colour.
    for (int id : {kGroupPort, kGroupParam, kGroupInfo, kGroupCommand, kGroupBeep}) {
        ApplyPageLook(c.Get(id));
    }
    // Two-state: the reader documents no third LED state, so no box may send one.
    redLed_->setTristate(false);
    greenLed_->setTristate(false);

    connect(refresh_, &QPushButton::clicked, this, &CDlgDeviceSet::OnRefresh);
    connect(connect_, &QPushButton::clicked, this, &CDlgDeviceSet::OnConnect);
    connect(c.Get<QPushButton>(kInfoRead), &QPushButton::clicked, this, &CDlgDeviceSet::OnInfoRead);
    connect(c.Get<QPushButton>(kParamRead), &QPushButton::clicked, this,
            &CDlgDeviceSet::OnParamRead);
    connect(c.Get<QPushButton>(kParamSet), &QPushButton::clicked, this, &CDlgDeviceSet::OnParamSet);
    connect(c.Get<QPushButton>(kBeepSend), &QPushButton::clicked, this, &CDlgDeviceSet::OnBeepSend);
    connect(transceive_, &QPushButton::clicked, this, &CDlgDeviceSet::OnTransceive);
    connect(c.Get<QPushButton>(kClear), &QPushButton::clicked, this, &CDlgDeviceSet::OnClear);
    connect(request_, &QPushButton::clicked, this, &CDlgDeviceSet::OnRequest);
    // A worker must not outlive the program's event loop, whoever owns the page then.
    if (QCoreApplication::instance() != nullptr) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &CDlgDeviceSet::StopWorkers);
    }

    Fill(protocol_, kProtocols);
    protocol_->setCurrentIndex(0);
    Fill(beepPattern_, kBeepPatterns);
    beepPattern_->setCurrentIndex(0);
    beep_->setChecked(true);

    // Covers a change of device by the user. ScanDevices blocks this signal while it rebuilds the
    // list and calls FillPortModes itself.
    connect(portSelect_, &QComboBox::currentIndexChanged, this, [this] { FillPortModes(); });
    // A page's call that finds the reader gone shows here as the disconnected state.
    connect(&pages::LinkWatch::Instance(), &pages::LinkWatch::Lost, this,
            &CDlgDeviceSet::OnLinkLost);

    // The library scans serial ports and HID readers while the console starts.
    ScanDevices();
}

CDlgDeviceSet::~CDlgDeviceSet() {
    // The worker's callbacks use this page's mutex, outbox and methods, so the thread has to end
    // while those members still exist.
    StopWorkers();
}

// Stop has to precede Join, or Join would wait for a loop that nobody asked to end. The wait can
// last for the rest of a card search, but it cannot deadlock, because the worker's callbacks do
// not wait for the GUI thread. A second call, from the destructor after aboutToQuit, finds no
// thread to join and an empty outbox.
void CDlgDeviceSet::StopWorkers() {
    worker_.Stop();
    worker_.Join();
    // The loop's last lines and its end now, not at some later turn of the event loop: a window
    // closing on it logs them before it goes.
    TakeWorkerOutput();
}

QString CDlgDeviceSet::RunningJob() const {
    // Uses requesting_ rather than worker_.Running(), which turns false as soon as a stop is asked
    // for, while the last pass may still be under way.
    return requesting_ ? tr("the repeated card request (Start Request)") : QString();
}

void CDlgDeviceSet::OnRefresh() {
    const int listed = ScanDevices();
    AppendInfo(listed < 0 ? tr("Refresh: no serial port or HID reader found.")
                          : tr("Refresh: %1 devices listed.").arg(listed));
}

// Returns the number of listed devices, or -1 when the library's scan fails, in which case both
// lists stay empty. An empty but successful scan returns 0.
int CDlgDeviceSet::ScanDevices() {
    const uint32_t status = RF_RefreshDev();
    {
        // Without the blocker, clearing the list would run FillPortModes in the middle of the
        // rebuild.
        const QSignalBlocker quiet(portSelect_);
        portSelect_->clear();
    }
    // Emptying the modes here makes the closing FillPortModes start afresh, so a scan puts a
    // serial device back to the default mode, "38400,N,8,1".
    portPara_->clear();
    if (status != 0) {
        ShowMessage(this, tr("Not find any port!"));
        return -1;
    }
    std::vector<DeviceEntry> entries;
    const uint32_t count = RF_GetDevCount();
    for (uint32_t i = 0; i < count; ++i) {
        // A null name or path becomes an empty string below, since a std::string must not be built
        // from a null pointer.
        const char* name = RF_GetDevName(i);
        const char* path = RF_GetDevPath(i);
        entries.push_back(
            {i, name != nullptr ? name : "", path != nullptr ? path : "", RF_GetDevType(i)});
    }
    // An unset variable gives an empty list, and then no device of that type is marked virtual.
    const QByteArray serialEnv = qgetenv("LUMARC_SERIAL_PORTS");
    const QByteArray hidEnv = qgetenv("LUMARC_HID_SOCKETS");
    entries = OrderDevices(std::move(entries), serialEnv.toStdString(), hidEnv.toStdString());

    // The device in use (or the one to reconnect to) stays selected; otherwise the first
    // likely reader, which the ordering puts first.
    const std::string& wanted = connectedPath_.empty() ? lostPath_ : connectedPath_;
    // The starting choice before paths are compared. With no connection it is row 0, or -1 for an
    // empty list. With a connection it is -1, so that a vanished device does not leave another one
    // looking like the one in use. A lost reader that is not found leaves row 0 selected, which
    // OnConnect detects by comparing paths.
    int selected = entries.empty() ? -1 : 0;
    if (!connectedPath_.empty()) {
        selected = -1;
    }
    {
        const QSignalBlocker quiet(portSelect_);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const DeviceEntry& entry = entries[i];
            QString text = QString::fromStdString(entry.name);
            if (entry.kind == DeviceKind::Virtual) {
                text += tr(" (virtual)");
            }
            // Sorting separates rows from library indexes: row 0 may be the library's device 2.
            // The index therefore travels with the item, and RF_ConnectDev gets that instead of
            // the row.
            portSelect_->addItem(text, QVariant::fromValue(entry.index));
            portSelect_->setItemData(static_cast<int>(i), QString::fromStdString(entry.path),
                                     kPathRole);
            // Matches by path, because a device may come back from a scan under another index.
            if (!wanted.empty() && entry.path == wanted) {
                selected = static_cast<int>(i);
            }
        }
        // Set explicitly because a combo box selects its first item by itself when items are added
        // to an empty list, even where -1 is wanted.
        portSelect_->setCurrentIndex(selected);
    }
    if (!connectedPath_.empty() && selected < 0) {
        AppendInfo(tr("Port Select: the connected device %1 is no longer listed; no entry is "
                      "selected.")
                       .arg(QString::fromStdString(connectedPath_)));
    }
    // The blocked signals did not update the line settings, so this has to be done by hand.
    FillPortModes();
    return static_cast<int>(entries.size());
}

void CDlgDeviceSet::FillPortModes() {
    // The line settings follow the selected device: a serial port needs them, HID does not.
    const int selected = portSelect_->currentIndex();
    const bool serial =
        selected >= 0 && RF_GetDevType(portSelect_->itemData(selected).toUInt()) == RF_DEV_SERIAL;
    // Returns when the list already fits: filled for a serial port, empty for anything else.
    // Moving from one serial port to another thus keeps the chosen mode.
    if (serial == (portPara_->count() > 0)) {
        return;
    }
    portPara_->clear();
    if (serial) {
        Fill(portPara_, kPortModes);
        portPara_->setCurrentIndex(kDefaultPortMode);
    }
}

void CDlgDeviceSet::SetConnectionControlsEnabled(bool enabled) {
    portSelect_->setEnabled(enabled);
    portPara_->setEnabled(enabled);
    protocol_->setEnabled(enabled);
}

// Resets the page and the shared connection state but does not close the port. Callers call
// RF_DisconnectDev themselves and copy connectedPath_ first if they still need it, since it is
// cleared here.
void CDlgDeviceSet::ShowDisconnected() {
    connected_ = false;
    connect_->setText(tr("Connect"));
    SetConnectionControlsEnabled(true);
    connectedPath_.clear();
    CConnectionState::Instance().SetDisconnected();
}

void CDlgDeviceSet::OnLinkLost() {
    // One lost link can be reported more than once; after the first report there is nothing left
    // to close.
    if (!connected_) {
        return;
    }
    // Saved before ShowDisconnected clears it. The next press of Connect looks for this path.
    lostPath_ = connectedPath_;
    RF_DisconnectDev();
    ShowDisconnected();
    AppendInfo(tr("The reader %1 is gone: the console is disconnected. Press Connect to connect "
                  "again.")
                   .arg(QString::fromStdString(lostPath_)));
}

void CDlgDeviceSet::OnWorkerLinkLost() {
    // The search is stopped even when the page is not connected and OnLinkLost does nothing, so a
    // request started without a reader ends as well.
    worker_.Stop();
    OnLinkLost();
}

void CDlgDeviceSet::OnConnect() {
    // The same button disconnects while a connection is open. This path forgets any lost reader,
    // so the next press connects the selected entry without scanning first.
    if (connected_) {
        const QString previous = QString::fromStdString(connectedPath_);
        RF_DisconnectDev();
        ShowDisconnected();
        lostPath_.clear();
        AppendInfo(tr("Disconnected from %1.").arg(previous));
        return;
    }
    // After a lost link the device may come back under another index: scan again first, and
    // never connect another device in its place.
    if (!lostPath_.empty()) {
        const QString lost = QString::fromStdString(lostPath_);
        // Must run before lostPath_ is cleared, because the scan uses it to select the returning
        // reader. If the reader is missing, the path is still forgotten, and the next press
        // connects whatever is selected by then.
        ScanDevices();
        lostPath_.clear();
        const int entry = portSelect_->currentIndex();
        if (entry < 0 || portSelect_->itemData(entry, kPathRole).toString() != lost) {
            AppendInfo(
                tr("The reader %1 is not listed: choose a device and press Connect.").arg(lost));
            return;
        }
    }
    const int selected = portSelect_->currentIndex();
    // No selection gives index -1, which the library refuses as out of range.
    const uint32_t index =
        selected < 0 ? static_cast<uint32_t>(-1) : portSelect_->itemData(selected).toUInt();
    // Empty for a device that is not a serial port, whose mode list has no entries; the log text
    // below then leaves the mode out.
    const std::string mode = portPara_->currentText().toStdString();
    const int protocolIndex = protocol_->currentIndex();
    const int32_t protocol = protocolIndex == 0   ? RF_PROTOCOL_QM318
                             : protocolIndex == 1 ? RF_PROTOCOL_ID_READER
                                                  : static_cast<int32_t>(RF_ERR_PROTOCOL);
    const uint32_t status = RF_ConnectDev(index, mode.c_str(), protocol);
    const QString chosen =
        selected < 0 ? tr("no device") : portSelect_->itemData(selected, kPathRole).toString();
    const QString what =
        mode.empty() ? tr("connect to %1 (%2)").arg(chosen, protocol_->currentText())
                     : tr("connect to %1 at %2 (%3)")
                           .arg(chosen, QString::fromStdString(mode), protocol_->currentText());
    if (status == 0) {
        connected_ = true;
        connect_->setText(tr("Disconnect"));
        SetConnectionControlsEnabled(false);
        connectedPath_ = chosen.toStdString();
        lostPath_.clear();
        const char* name = RF_GetDevName(index);
        const char* path = RF_GetDevPath(index);
        CConnectionState::Instance().SetConnected({QString::fromUtf8(name != nullptr ? name : ""),
                                                   QString::fromUtf8(path != nullptr ? path : ""),
                                                   protocol_->currentText()});
    }
    pages::ReportOutcome(status, what);
    // The status says only that the open failed; the library keeps why. With nothing selected
    // no port was tried: the status says all there is.
    const bool triedPort = index < RF_GetDevCount();
    // With nothing selected the index is 4294967295, which is not below the device count, so no
    // reason is asked for.
    const char* reason = status != 0 && triedPort ? lumarc_last_error(nullptr) : nullptr;
    if (reason != nullptr && *reason != '\0')
        AppendInfo(tr("Reason: %1").arg(QString::fromUtf8(reason)));
}

void CDlgDeviceSet::OnInfoRead() {
    uint8_t buffer[RF_DEV_INFO_SIZE] = {};
    int32_t length = 0;
    const uint32_t status = RF_DevInfo(buffer, &length);
    // The buffer starts as zeros, so a failed call that wrote nothing empties the box instead of
    // leaving an earlier reader's text. Latin-1 turns each byte into one character, so no byte
    // value can fail to decode.
    info_->setPlainText(QString::fromLatin1(InfoText(buffer, sizeof buffer)));
    pages::ReportOutcome(status, tr("read the reader's information"));
}

void CDlgDeviceSet::OnParamRead() {
    // Emptied before the read, so that a failure does not leave old values looking current. The
    // rate list is filled by a successful read alone; until then its index is -1 and OnParamSet
    // stops with "Select rate ERR!".
    address_->clear();
    requestTime_->clear();
    sleepTime_->clear();
    rate_->clear();
    workMode_->clear();
    outStyle_->clear();

    uint8_t buffer[RF_DEV_PARA_SIZE] = {};
    int32_t length = 0;
    const uint32_t status = RF_DevGetPara(buffer, &length);
    if (status != 0) {
        pages::ReportOutcome(status, tr("read the reader's parameters"));
        return;
    }

    // Hex digits are counted, not characters, so "12 34" fits the else value.
    pages::LimitHexDigits(address_, 2);
    pages::LimitHexDigits(requestTime_, 2);
    pages::LimitHexDigits(sleepTime_, 2);
    pages::LimitHexDigits(elseValue_, 4);

    ParameterRecord record;
    // Takes the leading bytes that make up the record; the library's buffer must be at least that
    // large.
    std::copy_n(buffer, record.size(), record.begin());
    const ParameterFields fields = DecodeParameters(record);
    address_->setText(QString::fromStdString(fields.address));
    requestTime_->setText(QString::fromStdString(fields.requestTime));
    sleepTime_->setText(QString::fromStdString(fields.sleepTime));
    Fill(rate_, kRates);
    rate_->setCurrentIndex(fields.rate);
    Fill(workMode_, kWorkModes);
    // Filling the list has already selected row 0, so an index of -1 is needed here to show that
    // the mode is unknown.
    workMode_->setCurrentIndex(fields.workMode);
    Fill(outStyle_, kOutStyles);
    outStyle_->setCurrentIndex(fields.outStyle);
    elseValue_->setText(QString::fromStdString(fields.elseValue));
    pages::ReportOutcome(status, tr("read the reader's parameters"));
}

void CDlgDeviceSet::OnParamSet() {
    ParameterFields fields;
    fields.rate = rate_->currentIndex();
    fields.address = address_->text().toStdString();
    fields.workMode = workMode_->currentIndex();
    fields.outStyle = outStyle_->currentIndex();
    fields.requestTime = requestTime_->text().toStdString();
    fields.sleepTime = sleepTime_->text().toStdString();
    fields.elseValue = elseValue_->text().toStdString();
    const EncodedParameters encoded = EncodeParameters(fields);
    if (encoded.error != nullptr) {
        // The messages are marked under this class's translation context, which is what lets tr
        // find them from a variable.
        ShowMessage(this, tr(encoded.error));
        return;
    }
    // The reader's answer replaces the record, so the buffer has room for any answer.
    uint8_t record[RF_DEV_PARA_SIZE] = {};
    std::copy(encoded.record.begin(), encoded.record.end(), record);
    // Starts as the size of the record being sent, not of the larger buffer around it.
    int32_t length = kParameterRecordSize;
    const uint32_t status = RF_DevSetPara(record, &length);
    pages::ReportOutcome(status, tr("set the reader's parameters"));
    ShowMessage(this, status == 0 ? tr("Command execute SUCCESS!") : tr("Command execute ERR!"));
}

void CDlgDeviceSet::OnBeepSend() {
    // With the beep box ticked, both LED boxes clear and the first pattern selected, this gives
    // control 0x40 and pattern 0x02.
    const BeepLed bytes = ComposeBeepLed(beep_->isChecked(), TickOf(redLed_), TickOf(greenLed_),
                                         beepPattern_->currentIndex());
    const uint32_t status = RF_DevBeepLed(bytes.control, bytes.pattern);
    pages::ReportOutcome(
        status, tr("beep and LEDs (control %1, pattern %2)")
                    .arg(BytesToHexQStr(&bytes.control, 1), BytesToHexQStr(&bytes.pattern, 1)));
}

void CDlgDeviceSet::OnTransceive() {
    const QString text = command_->text();
    if (text.isEmpty())
        return;
    uint8_t request[kTransceiveBufferSize];
    int32_t count = 0;
    // Nothing is sent for text that does not convert; the log says what is wrong with it.
    const QString problem = pages::HexBytesProblem(tr("Command"), text, kTransceiveBufferSize);
    // The conversion is skipped once a problem is known; otherwise it fills the request and its
    // byte count.
    if (!problem.isEmpty() || HexStrToBytes(text, std::span<uint8_t>(request), &count) != 0) {
        AppendInfo(problem);
        return;
    }
    uint8_t reply[kTransceiveBufferSize];
    int32_t replyLength = 0;
    // The reply buffer is not initialised. TransceiveLine reads it on success alone, and then just
    // the number of bytes reported.
    const uint32_t status = RF_Data_Transcive(request, count, reply, &replyLength);
    AppendInfo(TransceiveLine(status, reply, replyLength));
    // This handler writes its own log line, so it passes the status to LinkWatch itself. Doing so
    // after the line keeps the failure above the message that the reader is gone.
    pages::LinkWatch::Instance().Note(status);
}

void CDlgDeviceSet::OnClear() {
    ClearLog();
}

// One button starts and stops the loop. After a stop, requesting_ stays true until the worker's
// end arrives, so another press in between asks for the stop again instead of starting a second
// run.
void CDlgDeviceSet::OnRequest() {
    if (requesting_) {
        // The worker ends after its current pass and then returns the page to idle.
        worker_.Stop();
        return;
    }
    transceive_->setEnabled(false);
    connect_->setEnabled(false);
    refresh_->setEnabled(false);
    requesting_ = true;
    // Held for the whole run; OnRequestFinished releases it.
    requestBusy_.emplace();
    request_->setText(tr("Stop Request"));
    // Started after the page is set to busy. The worker's end comes through a queued call, so it
    // cannot reset the page before this method returns.
    worker_.Start();
}

// Runs on the worker thread. The end flag is combined with its old value, so a later post without
// it cannot erase an end that has not been taken yet.
void CDlgDeviceSet::PostFromWorker(std::string line, bool ended) {
    {
        std::lock_guard lock(outboxMutex_);
        if (!line.empty())
            outbox_.push_back(std::move(line));
        workerEnded_ = workerEnded_ || ended;
    }
    // Queued after the lock is released. If three posts arrive before the event loop turns, the
    // first call takes all their lines and the other two find nothing to do.
    QMetaObject::invokeMethod(this, "TakeWorkerOutput", Qt::QueuedConnection);
}

// Swaps the outbox out under the lock and writes to the log afterwards, so slow logging does not
// hold up the worker. The end is handled after the lines, which puts the last pass in the log
// before the page turns idle.
void CDlgDeviceSet::TakeWorkerOutput() {
    std::vector<std::string> lines;
    bool ended = false;
    {
        std::lock_guard lock(outboxMutex_);
        lines.swap(outbox_);
        std::swap(ended, workerEnded_);
    }
    for (const std::string& line : lines)
        AppendWorkerInfo(line);
    if (ended)
        OnRequestFinished();
}

// Undoes what OnRequest set, so a control disabled there must be enabled here. It runs after a
// user's stop, a lost link and StopWorkers alike; after a lost link it is what makes Connect
// usable again.
void CDlgDeviceSet::OnRequestFinished() {
    transceive_->setEnabled(true);
    connect_->setEnabled(true);
    refresh_->setEnabled(true);
    requesting_ = false;
    requestBusy_.reset();
    request_->setText(tr("Start Request"));
}

void CDlgDeviceSet::keyPressEvent(QKeyEvent* event) {
    // Escape neither closes nor cancels the page.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event keeps the key from travelling on to a parent widget, where a dialog
        // would close on it.
        event->accept();
        return;
    }
    CPageBase::keyPressEvent(event);
}
