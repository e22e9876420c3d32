#include "page_fixture.h"

#include <string>

#include "lumarc.h"
#include "shell/result_log.h"
#include "sim_connect.h"

namespace memory_test {

void PageTest::SetUp() {
    host_.resize(1200, 900);
    SetLogWindow(&log_);
}

void PageTest::TearDown() {
    SetLogWindow(nullptr);
    RF_DisconnectDev();
    if (sim_) {
        sim_->Stop();
    }
}

void PageTest::StartReader(std::vector<lumarcsim::CardSpec> cards) {
    lumarcsim::Scenario scenario;
    scenario.cards = std::move(cards);
    sim_ = std::make_unique<lumarcsim::Simulator>(std::move(scenario));
    lumarcsim::StartOptions options;
    options.hid = false;
    std::string error;
    ASSERT_TRUE(sim_->Start(options, &error)) << error;
    // Only the simulator: no real port of the machine takes part.
    ASSERT_TRUE(
        testsupport::ConnectToSimulator(*sim_, lumarcsim::Transport::Serial, RF_PROTOCOL_QM318));
}

std::vector<lumarcsim::ReceivedFrame> PageTest::Frames(int command) const {
    std::vector<lumarcsim::ReceivedFrame> frames;
    for (auto& frame : sim_->Frames()) {
        if (command < 0 || frame.command == command) {
            frames.push_back(std::move(frame));
        }
    }
    return frames;
}

Bytes PageTest::Memory(const std::string& card) const {
    const auto snapshot = sim_->Card(card);
    return snapshot ? snapshot->spec.memory : Bytes{};
}

QStringList PageTest::LogLines() const {
    return log_.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

Bytes HexBytes(const char* hex) {
    Bytes bytes;
    for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace memory_test
