// The device settings page offscreen, against the simulated reader on a pty and a virtual HID
// socket.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "lumarc.h"
#include "lumarc_device.h"
#include "lumarcsim/simulator.h"
#include "pages/device/device_layout.h"
#include "pages/device/dlg_device_set.h"
#include "shell/main_frame.h"
#include "shell/message_box.h"
#include "shell/page_host.h"
#include "shell/result_log.h"

// ThreadSanitizer, in its build: a queued call's event is allocated inside libQt6Core on the
// posting thread and freed inside it on the GUI thread, handed over under Qt's futex-based mutex,
// which an uninstrumented Qt does not show to the sanitizer. Only the interceptors Qt calls itself
// (its malloc and free) are ignored; every access made by our own code is still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n";
}

// Readable failure messages for texts of the page.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using namespace device;

const lumarcsim::Bytes kCardUid = {0x12, 0x34, 0x56, 0x78};
const char kCardLine[] = "UID:12345678; ATQA=0400; SAK=08;";

lumarcsim::Scenario ReaderScenario() {
    lumarcsim::Scenario scenario;
    scenario.readerInfo = "Lumarc Simulated Reader V1.0";
    scenario.parameters = {0x04, 0x01, 0x02, 0x0A, 0x14, 0x03, 0x12, 0x34};
    scenario.cards.push_back(
        lumarcsim::MakeMifare("card", lumarcsim::CardFamily::Mifare1K, kCardUid));
    return scenario;
}

// Waits, handling GUI events, until `done` holds. The bound only keeps a broken page from
// hanging the suite; it is far above any pass of the reader.
bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Where the library looks for readers; restored when the test ends.
class ReaderPaths {
  public:
    ReaderPaths(const std::string& serial, const std::string& hid) {
        setenv("LUMARC_SERIAL_PORTS", serial.c_str(), 1);
        setenv("LUMARC_HID_SOCKETS", hid.c_str(), 1);
    }
    ~ReaderPaths() {
        unsetenv("LUMARC_SERIAL_PORTS");
        unsetenv("LUMARC_HID_SOCKETS");
    }
};

class DevicePageTest : public testing::Test {
  public:
    void SetUp() override { StartPage(true, true); }

    void TearDown() override {
        page_.reset();
        RF_DisconnectDev();
        SetLogWindow(nullptr);
    }

    void StartPage(bool serial, bool hid, lumarcsim::Scenario scenario = ReaderScenario()) {
        page_.reset();
        sim_ = std::make_unique<lumarcsim::Simulator>(std::move(scenario));
        lumarcsim::StartOptions options;
        options.serial = serial;
        options.hid = hid;
        std::string error;
        ASSERT_TRUE(sim_->Start(options, &error)) << error;
        paths_.reset();
        paths_ = std::make_unique<ReaderPaths>(sim_->SerialPath(), sim_->HidSocketPath());
        SetLogWindow(&log_);
        log_.clear();
        page_ = std::make_unique<CDlgDeviceSet>(&host_);
    }

    template <typename T>
    T* Get(int id) {
        T* widget = page_->findChild<T*>(ControlName(id));
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    QComboBox* List(int id) { return Get<QComboBox>(id); }
    QLineEdit* Edit(int id) { return Get<QLineEdit>(id); }
    QPushButton* Button(int id) { return Get<QPushButton>(id); }

    QStringList LogLines() {
        QStringList lines = log_.toPlainText().split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }
    // Repeated worker lines fold into one line with a count.
    int CountLines(const QString& line) {
        int count = 0;
        for (const QString& shown : LogLines()) {
            const auto [text, times] = SplitRepeat(shown);
            count += text == line ? times : 0;
        }
        return count;
    }

    QStringList Entries(int id) {
        QStringList entries;
        for (int i = 0; i < List(id)->count(); ++i)
            entries << List(id)->itemText(i);
        return entries;
    }

    // Entries of the simulator carry a " (virtual)" mark after the name.
    int EntryOf(const std::string& text) {
        return List(kPortSelect)->findText(QString::fromStdString(text), Qt::MatchStartsWith);
    }

    // Connects to the entry named `device` with the given Protocol entry; true on success.
    bool ConnectTo(const std::string& device, int protocol) {
        const int index = EntryOf(device);
        EXPECT_GE(index, 0) << device << " is not listed";
        List(kPortSelect)->setCurrentIndex(index);
        List(kProtocol)->setCurrentIndex(protocol);
        Button(kConnect)->click();
        return Button(kConnect)->text() == QLatin1String("Disconnect");
    }
    bool ConnectSerial() { return ConnectTo(sim_->SerialPath(), 0); }

    static constexpr const char* kHidName = "Lumarc Simulated Reader";

    QWidget host_;
    QPlainTextEdit log_;
    MessageRecorder messages_;
    std::unique_ptr<lumarcsim::Simulator> sim_;
    std::unique_ptr<ReaderPaths> paths_;
    std::unique_ptr<CDlgDeviceSet> page_;
};

TEST_F(DevicePageTest, StartsWithItsListsAndScansTheReaders) {
    EXPECT_EQ(page_->windowTitle(), "Lumarc Soft V1.1.04");
    EXPECT_EQ(Entries(kProtocol), QStringList({"QM318", "ID Reader"}));
    EXPECT_EQ(List(kProtocol)->currentIndex(), 0);
    EXPECT_EQ(Entries(kBeepPattern),
              QStringList({"SHORT1", "SHORT2", "SHORT3", "LONG1", "LONG1 SHORT1", "LONG1 SHORT2"}));
    EXPECT_EQ(List(kBeepPattern)->currentText(), "SHORT1");
    EXPECT_TRUE(Get<QCheckBox>(kBeep)->isChecked());
    EXPECT_EQ(Get<QCheckBox>(kRedLed)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Get<QCheckBox>(kGreenLed)->checkState(), Qt::Unchecked);
    // The reader has no third LED state: the boxes have two.
    EXPECT_FALSE(Get<QCheckBox>(kRedLed)->isTristate());
    EXPECT_FALSE(Get<QCheckBox>(kGreenLed)->isTristate());
    for (int id : {kRate, kWorkMode, kOutStyle})
        EXPECT_EQ(List(id)->count(), 0) << id;
    EXPECT_EQ(Button(kConnect)->text(), "Connect");
    EXPECT_TRUE(Button(kConnect)->isDefault());
    EXPECT_EQ(Button(kRequest)->text(), "Start Request");
    const std::pair<int, const char*> groups[] = {{kGroupPort, "Com Port Set"},
                                                  {kGroupParam, "Parameter Config"},
                                                  {kGroupInfo, "Device Infor"},
                                                  {kGroupCommand, "Command Test"},
                                                  {kGroupBeep, "Beep and LED Control"}};
    for (const auto& [id, title] : groups) {
        auto* group = Get<QGroupBox>(id);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), title);
        EXPECT_EQ(group->palette().color(QPalette::WindowText), QColor(41, 101, 132)) << title;
    }

    // The simulator's devices come from the environment: marked virtual, listed before any
    // on-board port, serial before HID as the library gives them; the first is selected and
    // the line settings follow it.
    const int serial = EntryOf(sim_->SerialPath());
    const int hid = EntryOf(kHidName);
    ASSERT_GE(serial, 0);
    ASSERT_GE(hid, 0);
    EXPECT_LT(serial, hid);
    EXPECT_EQ(serial, 0);
    EXPECT_EQ(List(kPortSelect)->itemText(serial),
              QString::fromStdString(sim_->SerialPath()) + " (virtual)");
    EXPECT_EQ(List(kPortSelect)->itemText(hid), QString(kHidName) + " (virtual)");
    EXPECT_EQ(List(kPortSelect)->currentIndex(), 0);
    EXPECT_EQ(Entries(kPortPara), QStringList({"4800,N,8,1", "9600,N,8,1", "19200,N,8,1",
                                               "38400,N,8,1", "57600,N,8,1", "115200,N,8,1"}));
    EXPECT_EQ(List(kPortPara)->currentText(), "38400,N,8,1");
    EXPECT_TRUE(messages_.Messages().empty());

    // The line settings follow the selected entry: an HID reader has none.
    List(kPortSelect)->setCurrentIndex(hid);
    EXPECT_EQ(List(kPortPara)->count(), 0);
    List(kPortSelect)->setCurrentIndex(serial);
    EXPECT_EQ(List(kPortPara)->currentText(), "38400,N,8,1");
}

TEST_F(DevicePageTest, HidReaderFirstLeavesPortParaEmptyAndConnectsAsIdReader) {
    // Any on-board port of the machine comes after the simulated reader.
    StartPage(false, true);
    EXPECT_EQ(List(kPortSelect)->itemText(0), QString(kHidName) + " (virtual)");
    EXPECT_EQ(List(kPortSelect)->currentIndex(), 0);
    EXPECT_EQ(List(kPortPara)->count(), 0);
    ASSERT_TRUE(ConnectTo(kHidName, 1));
    // The line names what was connected, and how.
    EXPECT_EQ(LogLines().last(), "0x0000: SUCCESS - connect to " +
                                     QString::fromStdString(sim_->HidSocketPath()) +
                                     " (ID Reader)");
}

TEST_F(DevicePageTest, RefreshSaysWhatItFound) {
    Button(kRefresh)->click();
    // The machine's own ports may be listed too.
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("Refresh: %1 devices listed.").arg(List(kPortSelect)->count()));
    EXPECT_GE(List(kPortSelect)->count(), 2);
}

TEST_F(DevicePageTest, RefreshRebuildsTheLists) {
    const int before = List(kPortSelect)->count();
    List(kPortPara)->setCurrentIndex(0);
    Button(kRefresh)->click();
    EXPECT_EQ(List(kPortSelect)->count(), before);
    EXPECT_EQ(List(kPortSelect)->currentIndex(), 0);
    EXPECT_EQ(List(kPortPara)->currentText(), "38400,N,8,1");
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(DevicePageTest, ConnectAndDisconnectShowTheStateOnTheButton) {
    const QString path = QString::fromStdString(sim_->SerialPath());
    ASSERT_TRUE(ConnectSerial());
    EXPECT_TRUE(LogLines().last().startsWith("0x0000: SUCCESS - connect to " + path + " at "))
        << LogLines().last().toStdString();
    EXPECT_TRUE(LogLines().last().endsWith(" (QM318)")) << LogLines().last().toStdString();
    for (int id : {kPortSelect, kPortPara, kProtocol})
        EXPECT_FALSE(List(id)->isEnabled()) << id;

    Button(kConnect)->click();  // "Disconnect"
    EXPECT_EQ(Button(kConnect)->text(), "Connect");
    for (int id : {kPortSelect, kPortPara, kProtocol})
        EXPECT_TRUE(List(id)->isEnabled()) << id;
    EXPECT_EQ(LogLines().last(), "Disconnected from " + path + ".");
    Button(kInfoRead)->click();
    EXPECT_EQ(LogLines().last(),
              "0x1000: Check device is connected! - read the reader's information");

    // The same port again.
    ASSERT_TRUE(ConnectSerial());
    EXPECT_TRUE(LogLines().last().startsWith("0x0000: SUCCESS - connect to " + path));
    Button(kInfoRead)->click();
    EXPECT_EQ(LogLines().last(), "0x0000: SUCCESS - read the reader's information");
    Button(kConnect)->click();

    // And the HID reader under the reader's own protocol.
    ASSERT_TRUE(ConnectTo(kHidName, 0));
    Button(kInfoRead)->click();
    EXPECT_EQ(Get<QPlainTextEdit>(kInfoText)->toPlainText(), "Lumarc Simulated Reader V1.0");
}

TEST_F(DevicePageTest, FailedConnectionsAreLoggedAndKeepTheConnectState) {
    // A serial port under the identity-card protocol.
    EXPECT_FALSE(ConnectTo(sim_->SerialPath(), 1));
    const QStringList protocolLines = LogLines();
    ASSERT_GE(protocolLines.size(), 2);
    EXPECT_TRUE(protocolLines[protocolLines.size() - 2].startsWith(
        "0x1003: Protocol select error! - connect to "));
    EXPECT_EQ(protocolLines.last(), "Reason: " + QString::fromStdString(sim_->SerialPath()) +
                                        ": protocol does not suit a serial port");
    EXPECT_TRUE(List(kProtocol)->isEnabled());
    RF_DisconnectDev();  // the library keeps such a port open

    // Nothing selected: index -1, which tries no port and so has no reason to add (not the
    // previous open's).
    List(kPortSelect)->setCurrentIndex(-1);
    Button(kConnect)->click();
    EXPECT_EQ(Button(kConnect)->text(), "Connect");
    EXPECT_EQ(LogLines().last(),
              "0x1001: Device connected error! - connect to no device (ID Reader)");

    // A line setting the port refuses: the line after says so.
    List(kPortSelect)->setCurrentIndex(EntryOf(sim_->SerialPath()));
    List(kPortPara)->clear();
    List(kPortPara)->addItem(QStringLiteral("9600,X,8,1"));
    Button(kConnect)->click();
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "0x1001: Device connected error! - connect to " +
                                           QString::fromStdString(sim_->SerialPath()) +
                                           " at 9600,X,8,1 (ID Reader)");
    EXPECT_TRUE(lines.last().startsWith("Reason: " + QString::fromStdString(sim_->SerialPath())))
        << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith("setting refused (EINVAL)")) << lines.last().toStdString();
}

// Each reason a port cannot be opened is written on the line after the failed Connect.
TEST_F(DevicePageTest, AFailedConnectSaysWhyOnTheNextLine) {
    char folder[] = "/tmp/lumarc-device-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string missing = std::string(folder) + "/no-such-port";
    const std::string regular = std::string(folder) + "/regular";
    ::close(::open(regular.c_str(), O_WRONLY | O_CREAT, 0600));
    paths_.reset();
    paths_ = std::make_unique<ReaderPaths>(missing + ":" + regular + ":" + sim_->SerialPath(), "");
    page_ = std::make_unique<CDlgDeviceSet>(&host_);

    // The simulator's line, held by another connection of this program.
    lumarc_device* holder = lumarc_device_new();
    ASSERT_EQ(lumarc_open(holder, sim_->SerialPath().c_str(), "38400,N,8,1", 1), 0u);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {missing, "no such device (ENOENT)"},
        {regular, "not a serial device (ENOTTY)"},
        {sim_->SerialPath(), "busy (EBUSY)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(ConnectTo(c.path, 0));
        const QStringList lines = LogLines();
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[lines.size() - 2].startsWith(
            "0x1001: Device connected error! - connect to " + QString::fromStdString(c.path)))
            << lines[lines.size() - 2].toStdString();
        EXPECT_EQ(lines.last(), "Reason: " + QString::fromStdString(c.path) +
                                    ": cannot open the serial port: " + c.reason);
    }
    lumarc_device_free(holder);
    ::unlink(regular.c_str());
    ::rmdir(folder);

    // Once the line is free, the connection succeeds and no reason follows.
    EXPECT_TRUE(ConnectTo(sim_->SerialPath(), 0));
    EXPECT_TRUE(LogLines().last().startsWith("0x0000: SUCCESS - connect to "))
        << LogLines().last().toStdString();
}

TEST_F(DevicePageTest, InformationReadFillsTheBoxOrEmptiesIt) {
    auto* info = Get<QPlainTextEdit>(kInfoText);
    info->setPlainText(QStringLiteral("old"));
    Button(kInfoRead)->click();
    EXPECT_EQ(info->toPlainText(), "");
    EXPECT_EQ(LogLines().last(),
              "0x1000: Check device is connected! - read the reader's information");

    ASSERT_TRUE(ConnectSerial());
    Button(kInfoRead)->click();
    EXPECT_EQ(info->toPlainText(), "Lumarc Simulated Reader V1.0");
    EXPECT_EQ(LogLines().last(), "0x0000: SUCCESS - read the reader's information");

    sim_->InjectFault({lumarcsim::FaultKind::Silence});
    Button(kInfoRead)->click();
    EXPECT_EQ(info->toPlainText(), "");
    // A silent reader is not a gone one: the page stays connected.
    EXPECT_EQ(LogLines().last(),
              "0x1004: Communication over time! - read the reader's information");
    EXPECT_EQ(Button(kConnect)->text(), "Disconnect");
}

TEST_F(DevicePageTest, ParametersReadIntoTheFieldsAndWriteBackUnchanged) {
    ASSERT_TRUE(ConnectSerial());
    Button(kParamRead)->click();
    EXPECT_EQ(List(kRate)->currentText(), "38400,N,8,1");
    EXPECT_EQ(Edit(kAddress)->text(), "01");
    EXPECT_EQ(List(kWorkMode)->currentText(), "NormalRequest");
    EXPECT_EQ(Edit(kRequestTime)->text(), "0A");
    EXPECT_EQ(Edit(kSleepTime)->text(), "14");
    EXPECT_EQ(List(kOutStyle)->currentText(), "3");
    EXPECT_EQ(Edit(kElseValue)->text(), "1234");
    EXPECT_EQ(Entries(kRate).size(), 7);
    EXPECT_EQ(Entries(kWorkMode),
              QStringList({"DefaultReader", "LowPowerCheck", "NormalRequest", "UnknowMode"}));
    EXPECT_EQ(Entries(kOutStyle).size(), 9);
    // Limits count hex digits, not blanks: "12 34" fits the four digits of "ElseValue".
    for (int id : {kAddress, kRequestTime, kSleepTime}) {
        Edit(id)->clear();
        Edit(id)->insert(QStringLiteral("123"));
        EXPECT_EQ(Edit(id)->text(), "") << id;
    }
    Edit(kElseValue)->clear();
    Edit(kElseValue)->insert(QStringLiteral("12 34"));
    EXPECT_EQ(Edit(kElseValue)->text(), "12 34");
    Button(kParamRead)->click();

    sim_->ClearFrames();
    Button(kParamSet)->click();
    EXPECT_EQ(messages_.Texts(), QStringList({"Command execute SUCCESS!"}));
    const auto frames = sim_->Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, 0x05);
    EXPECT_EQ(frames[0].data,
              (lumarcsim::Bytes{0x01, 0x04, 0x01, 0x02, 0x0A, 0x14, 0x03, 0x12, 0x34}));

    // A changed field reaches the reader.
    List(kRate)->setCurrentIndex(2);
    Edit(kAddress)->setText(QStringLiteral("7f"));
    Button(kParamSet)->click();
    const std::array<uint8_t, 8> expected = {0x02, 0x7F, 0x02, 0x0A, 0x14, 0x03, 0x12, 0x34};
    EXPECT_EQ(sim_->Reader().parameters, expected);
}

TEST_F(DevicePageTest, ParameterReadFailureLeavesTheFieldsEmpty) {
    Edit(kAddress)->setText(QStringLiteral("55"));
    Edit(kElseValue)->setText(QStringLiteral("ABCD"));
    Button(kParamRead)->click();  // not connected
    EXPECT_EQ(Edit(kAddress)->text(), "");
    EXPECT_EQ(Edit(kElseValue)->text(), "ABCD");  // "ElseValue" is not emptied
    for (int id : {kRate, kWorkMode, kOutStyle})
        EXPECT_EQ(List(id)->count(), 0) << id;
    EXPECT_EQ(LogLines(), QStringList{"0x1000: Check device is connected! - read the reader's "
                                      "parameters"});
    EXPECT_TRUE(messages_.Messages().empty());

    // "Set" with nothing read stops at the rate.
    Button(kParamSet)->click();
    EXPECT_EQ(messages_.Texts(), QStringList({"Select rate ERR!"}));
}

TEST_F(DevicePageTest, EachParameterInputErrorHasItsMessageAndSendsNothing) {
    ASSERT_TRUE(ConnectSerial());
    struct Case {
        const char* what;
        std::function<void(DevicePageTest&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"UnknowRate", [](DevicePageTest& t) { t.List(kRate)->setCurrentIndex(0); },
         "Select rate ERR!"},
        {"no rate", [](DevicePageTest& t) { t.List(kRate)->setCurrentIndex(-1); },
         "Select rate ERR!"},
        {"one address digit", [](DevicePageTest& t) { t.Edit(kAddress)->setText("1"); },
         "Input Address ERR!"},
        {"address not hex", [](DevicePageTest& t) { t.Edit(kAddress)->setText("G1"); },
         "Input Address ERR!"},
        {"empty address", [](DevicePageTest& t) { t.Edit(kAddress)->clear(); },
         "Input Address ERR!"},
        {"UnknowMode", [](DevicePageTest& t) { t.List(kWorkMode)->setCurrentIndex(3); },
         "Select mode ERR!"},
        {"request time", [](DevicePageTest& t) { t.Edit(kRequestTime)->setText("x"); },
         "Input Request space time ERR!"},
        {"sleep time", [](DevicePageTest& t) { t.Edit(kSleepTime)->setText("1"); },
         "Input Sleep time ERR!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Button(kParamRead)->click();
        c.spoil(*this);
        messages_.Clear();
        sim_->ClearFrames();
        Button(kParamSet)->click();
        EXPECT_EQ(messages_.Texts(), QStringList({c.message}));
        EXPECT_TRUE(sim_->Frames().empty());
    }
}

TEST_F(DevicePageTest, OutOfRangeParametersShowUnknownEntriesThatSetRefuses) {
    lumarcsim::Scenario scenario = ReaderScenario();
    scenario.parameters = {0x09, 0x01, 0x03, 0x0A, 0x14, 0x09, 0x00, 0x00};
    StartPage(true, true, scenario);
    ASSERT_TRUE(ConnectSerial());
    Button(kParamRead)->click();
    EXPECT_EQ(List(kRate)->currentText(), "UnknowRate");
    EXPECT_EQ(List(kWorkMode)->currentText(), "UnknowMode");
    EXPECT_EQ(List(kOutStyle)->currentText(), "0");

    Button(kParamSet)->click();
    List(kRate)->setCurrentIndex(6);
    Button(kParamSet)->click();
    List(kWorkMode)->setCurrentIndex(0);
    sim_->ClearFrames();
    Button(kParamSet)->click();
    EXPECT_EQ(messages_.Texts(),
              QStringList({"Select rate ERR!", "Select mode ERR!", "Command execute SUCCESS!"}));
    const auto frames = sim_->Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data,
              (lumarcsim::Bytes{0x01, 0x06, 0x01, 0x00, 0x0A, 0x14, 0x00, 0x00, 0x00}));
}

TEST_F(DevicePageTest, ParameterSetOnADisconnectedReaderFails) {
    ASSERT_TRUE(ConnectSerial());
    Button(kParamRead)->click();
    Button(kConnect)->click();  // disconnect
    Button(kParamSet)->click();
    EXPECT_EQ(messages_.Texts(), QStringList({"Command execute ERR!"}));
}

TEST_F(DevicePageTest, BeepAndLedBytesFollowTheBoxes) {
    ASSERT_TRUE(ConnectSerial());
    struct Case {
        bool beep;
        Qt::CheckState red, green;
        int pattern;
        uint8_t control, patternByte;
    };
    const Case cases[] = {
        {true, Qt::Checked, Qt::Unchecked, 5, 0x41, 9},
        {false, Qt::Unchecked, Qt::Unchecked, -1, 0x00, 0},
        {true, Qt::Unchecked, Qt::Unchecked, 0, 0x40, 2},
        {false, Qt::Unchecked, Qt::Checked, 1, 0x04, 4},
        {false, Qt::Checked, Qt::Checked, 2, 0x05, 8},
        {true, Qt::Checked, Qt::Checked, 3, 0x45, 3},
    };
    int sent = sim_->Reader().beepCount;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << +c.control);
        Get<QCheckBox>(kBeep)->setChecked(c.beep);
        Get<QCheckBox>(kRedLed)->setCheckState(c.red);
        Get<QCheckBox>(kGreenLed)->setCheckState(c.green);
        List(kBeepPattern)->setCurrentIndex(c.pattern);
        Button(kBeepSend)->click();
        const lumarcsim::ReaderState reader = sim_->Reader();
        EXPECT_EQ(reader.beepCount, ++sent);
        EXPECT_EQ(reader.beepControl, c.control);
        EXPECT_EQ(reader.beepPattern, c.patternByte);
    }
    EXPECT_EQ(LogLines().last(), "0x0000: SUCCESS - beep and LEDs (control 45, pattern 03)");
    EXPECT_EQ(LogLines().size(), 1 + static_cast<int>(std::size(cases)));

    // Clicks go between two states only: no bit the operator did not choose.
    auto* red = Get<QCheckBox>(kRedLed);
    red->setChecked(false);
    for (Qt::CheckState expected : {Qt::Checked, Qt::Unchecked, Qt::Checked}) {
        red->click();
        EXPECT_EQ(red->checkState(), expected);
    }
}

TEST_F(DevicePageTest, TransceiveLogsTheReplyOrTheStatus) {
    Edit(kCommandText)->setText(QStringLiteral("F1"));
    Button(kTransceive)->click();
    EXPECT_EQ(LogLines().last(), "Err:1000");

    ASSERT_TRUE(ConnectSerial());
    Button(kTransceive)->click();
    EXPECT_EQ(LogLines().last(),
              QString::fromLatin1(QByteArray("Lumarc Simulated Reader V1.0").toHex().toUpper()));

    // Text that does not convert sends nothing; the log says what is wrong with it.
    const std::pair<const char*, const char*> refused[] = {
        {"F1F", "Command: 3 hex digits, an even number is needed (two per byte)."},
        {"F1 G0", "Command: 'G' is not a hex digit."},
        {"   ", "Command: no hex digits."},
    };
    for (const auto& [text, line] : refused) {
        SCOPED_TRACE(text);
        sim_->ClearFrames();
        Edit(kCommandText)->setText(QString::fromLatin1(text));
        Button(kTransceive)->click();
        EXPECT_TRUE(sim_->Frames().empty());
        EXPECT_EQ(LogLines().last(), line);
    }
    const int lines = LogLines().size();
    Edit(kCommandText)->clear();
    Button(kTransceive)->click();
    EXPECT_EQ(LogLines().size(), lines);

    // The reader's own refusal, and no answer at all.
    Edit(kCommandText)->setText(QStringLiteral("05 07"));
    Button(kTransceive)->click();
    EXPECT_EQ(LogLines().last(), "Err:03");
    sim_->InjectFault({lumarcsim::FaultKind::Silence});
    Edit(kCommandText)->setText(QStringLiteral("f1"));
    Button(kTransceive)->click();
    EXPECT_EQ(LogLines().last(), "Err:1004");

    Button(kClear)->click();
    EXPECT_EQ(log_.toPlainText(), "");
}

TEST_F(DevicePageTest, AutomaticRequestLogsTheCardUntilStopped) {
    ASSERT_TRUE(ConnectSerial());
    Button(kRequest)->click();
    EXPECT_EQ(Button(kRequest)->text(), "Stop Request");
    for (int id : {kTransceive, kConnect, kRefresh})
        EXPECT_FALSE(Button(id)->isEnabled()) << id;
    // The other reader buttons stay usable while the worker runs.
    EXPECT_TRUE(Button(kInfoRead)->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return CountLines(kCardLine) >= 3; }));
    Button(kInfoRead)->click();
    EXPECT_EQ(Get<QPlainTextEdit>(kInfoText)->toPlainText(), "Lumarc Simulated Reader V1.0");

    Button(kRequest)->click();  // "Stop Request": the page goes idle after the last pass
    ASSERT_TRUE(WaitUntil([&] { return Button(kRequest)->text() == "Start Request"; }));
    for (int id : {kTransceive, kConnect, kRefresh})
        EXPECT_TRUE(Button(id)->isEnabled()) << id;
    // Every search's line was logged before the page went idle.
    int searches = 0;
    for (const auto& frame : sim_->Frames())
        searches += frame.command == 0x10 ? 1 : 0;
    EXPECT_EQ(CountLines(kCardLine), searches);

    // It starts again.
    Button(kRequest)->click();
    const int before = CountLines(kCardLine);
    ASSERT_TRUE(WaitUntil([&] { return CountLines(kCardLine) > before; }));
    Button(kRequest)->click();
    ASSERT_TRUE(WaitUntil([&] { return Button(kRequest)->text() == "Start Request"; }));
}

TEST_F(DevicePageTest, AutomaticRequestReportsAnEmptyFieldAndFaults) {
    ASSERT_TRUE(ConnectSerial());
    ASSERT_TRUE(sim_->RemoveCard("card"));
    Button(kRequest)->click();
    // Each failure line carries its status code.
    ASSERT_TRUE(WaitUntil([&] { return CountLines("Not Find Card! (0x00FF)") >= 2; }));

    sim_->InjectFaultOnCommand({lumarcsim::FaultKind::BadChecksum}, 0x10);
    ASSERT_TRUE(WaitUntil([&] { return CountLines("Unknow Error! (0x1005)") >= 1; }));

    // A stop while the worker waits for a reader that does not answer.
    sim_->InjectFaultOnCommand({lumarcsim::FaultKind::Silence}, 0x10);
    const std::size_t frames = sim_->Frames().size();
    ASSERT_TRUE(sim_->WaitForFrames(frames + 1, std::chrono::seconds(10)));
    Button(kRequest)->click();
    ASSERT_TRUE(WaitUntil([&] { return Button(kRequest)->text() == "Start Request"; }));
    const QString last = SplitRepeat(LogLines().last()).first;
    EXPECT_TRUE(last.startsWith("Unknow Error! (0x") || last == "Not Find Card! (0x00FF)")
        << last.toStdString();
}

TEST_F(DevicePageTest, DestroyingThePageStopsItsWorker) {
    ASSERT_TRUE(ConnectSerial());
    Button(kRequest)->click();
    ASSERT_TRUE(WaitUntil([&] { return CountLines(kCardLine) >= 1; }));
    page_.reset();  // joins the worker
    const std::size_t frames = sim_->Frames().size();
    QCoreApplication::processEvents();  // the worker's last notices find no page
    // No search after the page is gone: the next request the reader sees is this one.
    EXPECT_EQ(RF_DevBeepLed(0x40, 2), 0u);
    const auto all = sim_->Frames();
    ASSERT_EQ(all.size(), frames + 1);
    EXPECT_EQ(all.back().command, 0x04);
}

TEST_F(DevicePageTest, RefreshWhileConnectedKeepsTheDeviceInUseSelected) {
    // The HID reader is the second entry; a scan selects the first likely reader unless one
    // is in use.
    ASSERT_TRUE(ConnectTo(kHidName, 0));
    Button(kRefresh)->click();
    EXPECT_EQ(List(kPortSelect)->currentIndex(), EntryOf(kHidName));
    EXPECT_EQ(List(kPortPara)->count(), 0);
    EXPECT_EQ(Button(kConnect)->text(), "Disconnect");

    Button(kConnect)->click();
    Button(kRefresh)->click();
    EXPECT_EQ(List(kPortSelect)->currentIndex(), 0);
}

TEST_F(DevicePageTest, AVanishedSerialReaderShowsTheDisconnectedState) {
    const QString path = QString::fromStdString(sim_->SerialPath());
    // An open line keeps its pty number: no other test's simulator gets this path meanwhile,
    // so it stays gone once the reader has vanished.
    const int holder = ::open(sim_->SerialPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    struct CloseAtEnd {
        int fd;
        ~CloseAtEnd() { ::close(fd); }
    } closeHolder{holder};
    ASSERT_TRUE(ConnectSerial());
    sim_->Stop();  // the reader's side of the line is gone
    // The first failure that means the reader is gone disconnects the page.
    Button(kInfoRead)->click();
    EXPECT_EQ(Button(kConnect)->text(), "Connect");
    for (int id : {kPortSelect, kPortPara, kProtocol})
        EXPECT_TRUE(List(id)->isEnabled()) << id;
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(" - read the reader's information"))
        << lines[lines.size() - 2].toStdString();
    EXPECT_EQ(lines.last(), "The reader " + path +
                                " is gone: the console is disconnected. Press Connect to connect "
                                "again.");

    // Connect tries that reader again (its path is still listed) and connects no other.
    Button(kConnect)->click();
    EXPECT_EQ(Button(kConnect)->text(), "Connect");
    EXPECT_EQ(List(kPortSelect)->itemData(List(kPortSelect)->currentIndex(), Qt::UserRole + 1),
              path);
    const QStringList failed = LogLines();
    EXPECT_TRUE(
        failed[failed.size() - 2].startsWith("0x1001: Device connected error! - connect to "))
        << failed[failed.size() - 2].toStdString();
    EXPECT_TRUE(failed.last().startsWith("Reason: " + path)) << failed.last().toStdString();
}

TEST_F(DevicePageTest, AVanishedReaderStopsTheAutomaticRequest) {
    ASSERT_TRUE(ConnectSerial());
    Button(kRequest)->click();
    ASSERT_TRUE(WaitUntil([&] { return CountLines(kCardLine) >= 1; }));
    sim_->Stop();
    ASSERT_TRUE(WaitUntil([&] { return Button(kRequest)->text() == "Start Request"; }));
    EXPECT_EQ(Button(kConnect)->text(), "Connect");
    EXPECT_TRUE(Button(kConnect)->isEnabled());
    const QStringList lines = LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith("Unknow Error! (0x");
    }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains("is gone: the console is disconnected");
    }));
}

TEST_F(DevicePageTest, AVanishedReaderShowsTheDisconnectedStateAndReconnectsInOneClick) {
    ASSERT_TRUE(ConnectTo(kHidName, 0));
    // The simulated reader closes the connection as an unplugged device would.
    sim_->InjectFault({lumarcsim::FaultKind::HangUp});
    // The first command after the hang-up finds the reader gone and disconnects the page.
    Button(kInfoRead)->click();
    EXPECT_EQ(Button(kConnect)->text(), "Connect");
    EXPECT_TRUE(List(kPortSelect)->isEnabled());
    EXPECT_TRUE(LogLines().last().startsWith("The reader ")) << LogLines().last().toStdString();
    EXPECT_TRUE(LogLines().last().contains("Press Connect"));

    // One click connects the same reader again.
    Button(kConnect)->click();
    EXPECT_EQ(Button(kConnect)->text(), "Disconnect");
    Button(kInfoRead)->click();
    EXPECT_EQ(LogLines().last(), "0x0000: SUCCESS - read the reader's information");
}

TEST_F(DevicePageTest, EscapeChangesNothing) {
    host_.show();
    page_->show();
    Edit(kCommandText)->setText(QStringLiteral("F1"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page_.get(), &escape);
    QKeyEvent escapeInBox(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Edit(kCommandText), &escapeInBox);
    EXPECT_TRUE(page_->isVisible());
    EXPECT_EQ(Edit(kCommandText)->text(), "F1");
    EXPECT_EQ(Button(kConnect)->text(), "Connect");
}

// The whole console: closing it while the automatic request runs ends the worker first.
TEST(DevicePageInConsole, ClosingTheConsoleWhileTheRequestRunsEndsCleanly) {
    lumarcsim::Simulator sim(ReaderScenario());
    std::string error;
    ASSERT_TRUE(sim.Start({}, &error)) << error;
    ReaderPaths paths(sim.SerialPath(), sim.HidSocketPath());
    MessageRecorder messages;
    {
        CMainFrame frame;
        auto* page = qobject_cast<CDlgDeviceSet*>(frame.PageHost()->Page(0));
        ASSERT_NE(page, nullptr);
        auto* select = page->findChild<QComboBox*>(ControlName(kPortSelect));
        select->setCurrentIndex(
            select->findText(QString::fromStdString(sim.SerialPath()), Qt::MatchStartsWith));
        page->findChild<QPushButton*>(ControlName(kConnect))->click();
        page->findChild<QPushButton*>(ControlName(kRequest))->click();
        ASSERT_TRUE(sim.WaitForFrames(3, std::chrono::seconds(10)));
        frame.close();
    }
    const std::size_t frames = sim.Frames().size();
    EXPECT_EQ(RF_DevBeepLed(0x40, 2), 0u);
    EXPECT_EQ(sim.Frames().size(), frames + 1);
    RF_DisconnectDev();
    SetLogWindow(nullptr);
}

}  // namespace
