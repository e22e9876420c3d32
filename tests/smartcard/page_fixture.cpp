/*
 * StartReader attaches the log window, starts a simulator and connects the library to it; TearDown
 * takes all three apart again. In between, a test compares what the reader received, or what the
 * log shows, with what it expects. Requests() reads from the simulator, so StartReader has to run
 * first.
 */
#include "page_fixture.h"

#include <iomanip>
#include <ostream>
#include <string>

#include "lumarc.h"
#include "shell/result_log.h"
#include "sim_connect.h"

namespace smartcard_test {

void PrintTo(const Request& request, std::ostream* os) {
    *os << "command 0x" << std::hex << request.command << " data [";
    // The int conversion prints a byte as a number, not a character: 5 comes out as " 05".
    for (std::uint8_t b : request.data) {
        *os << ' ' << std::setw(2) << std::setfill('0') << int{b};
    }
    *os << " ]" << std::dec;
}

void PageTest::StartReader(lumarcsim::Scenario scenario) {
    host_.resize(1400, 900);
    SetLogWindow(&log_);
    sim_ = std::make_unique<lumarcsim::Simulator>(std::move(scenario));
    std::string error;
    ASSERT_TRUE(sim_->Start({}, &error)) << error;
    ASSERT_TRUE(
        testsupport::ConnectToSimulator(*sim_, lumarcsim::Transport::Serial, RF_PROTOCOL_QM318));
}

void PageTest::TearDown() {
    RF_DisconnectDev();
    // Null when the test never called StartReader.
    if (sim_) {
        sim_->Stop();
    }
    // log_ is destroyed with the fixture, after TearDown, so its address is withdrawn here.
    SetLogWindow(nullptr);
}

std::vector<Request> PageTest::Requests() const {
    std::vector<Request> requests;
    for (const auto& frame : sim_->Frames()) {
        requests.push_back({frame.command, frame.data});
    }
    return requests;
}

std::vector<Request> PageTest::Requests(std::uint16_t command) const {
    std::vector<Request> requests;
    for (const auto& request : Requests()) {
        if (request.command == command) {
            requests.push_back(request);
        }
    }
    return requests;
}

QStringList PageTest::LogLines() const {
    return log_.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace smartcard_test
