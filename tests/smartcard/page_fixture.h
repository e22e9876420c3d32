// A page under test: the library connected to a simulated reader over its pty, a host widget
// and a log window, with helpers to read the log and the requests the reader received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include "lumarcsim/simulator.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace smartcard_test {

using Bytes = std::vector<std::uint8_t>;

struct Request {
    std::uint16_t command = 0;
    Bytes data;
    bool operator==(const Request&) const = default;
};
void PrintTo(const Request& request, std::ostream* os);

class PageTest : public ::testing::Test {
  protected:
    // Starts the reader with `scenario` and connects to it; call once at the start of a test.
    void StartReader(lumarcsim::Scenario scenario);
    void TearDown() override;

    lumarcsim::Simulator& Sim() { return *sim_; }
    std::vector<Request> Requests() const;
    // Requests of one command only.
    std::vector<Request> Requests(std::uint16_t command) const;
    void ClearRequests() { sim_->ClearFrames(); }

    QStringList LogLines() const;
    void ClearLog() { log_.clear(); }

    QWidget host_;

  private:
    QPlainTextEdit log_;
    std::unique_ptr<lumarcsim::Simulator> sim_;
};

}  // namespace smartcard_test
