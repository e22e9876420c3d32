/*
 * SetUp readies the host widget and the log, while the simulator exists only once a test calls
 * StartReader; Sim(), Frames() and Memory() need that call first. Expected bytes can be written as
 * hex text with HexBytes and compared with recorded requests or card memory. TearDown may also be
 * called inside a test, followed by another StartReader, to go on with a new reader.
 */
#include "page_fixture.h"

#include <iomanip>
#include <string>

#include "lumarc.h"
#include "shell/result_log.h"
#include "sim_connect.h"

namespace testsupport {

void PrintTo(const Request& request, std::ostream* os) {
    *os << "command 0x" << std::hex << request.command << " data [";
    for (std::uint8_t b : request.data) {
        *os << ' ' << std::setw(2) << std::setfill('0') << int{b};
    }
    *os << " ]" << std::dec;
}

void PageTest::SetUp() {
    host_.resize(1400, 900);
    SetLogWindow(&log_);
}

void PageTest::TearDown() {
    SetLogWindow(nullptr);
    // The library lets go of the port while the simulator is still running.
    RF_DisconnectDev();
    if (sim_) {
        sim_->Stop();
    }
}

void PageTest::StartReader(lumarcsim::Scenario scenario) {
    SetLogWindow(&log_);  // again after a TearDown within the test
    sim_ = std::make_unique<lumarcsim::Simulator>(std::move(scenario));
    lumarcsim::StartOptions options;
    // Only the pty is needed, as the connection below is serial.
    options.hid = false;
    std::string error;
    ASSERT_TRUE(sim_->Start(options, &error)) << error;
    // Only the simulator: no real port of the machine takes part.
    ASSERT_TRUE(
        testsupport::ConnectToSimulator(*sim_, lumarcsim::Transport::Serial, RF_PROTOCOL_QM318));
}

void PageTest::StartReader(std::vector<lumarcsim::CardSpec> cards) {
    lumarcsim::Scenario scenario;
    scenario.cards = std::move(cards);
    StartReader(std::move(scenario));
}

std::vector<Request> PageTest::Frames(int command) const {
    std::vector<Request> requests;
    for (auto& frame : sim_->Frames()) {
        // A negative command, the default, matches every frame.
        if (command < 0 || frame.command == command) {
            requests.push_back({frame.command, std::move(frame.data)});
        }
    }
    return requests;
}

Bytes PageTest::Memory(const std::string& card) const {
    const auto snapshot = sim_->Card(card);
    // An unknown card gives empty bytes, just as a card with empty memory does.
    return snapshot ? snapshot->spec.memory : Bytes{};
}

QStringList PageTest::LogLines() const {
    return log_.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

Bytes HexBytes(const char* hex) {
    Bytes bytes;
    // Takes two digits at a time, so "05A1" gives 0x05, 0xA1; a last unpaired digit is ignored.
    for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace testsupport
