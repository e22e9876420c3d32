// A console page against the simulated reader: the library connected over the simulator's pty,
// a host widget, a message log and a message-box recorder, and helpers to read the log, the
// requests the reader received and the cards' memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include "lumarcsim/simulator.h"
#include "shell/dialog_layout.h"
#include "shell/message_box.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (const QString& text : list) {
        *os << ' ';
        PrintTo(text, os);
    }
    *os << " }";
}

namespace testsupport {

using lumarcsim::Bytes;

// A request as the reader received it: the command and its data, framing removed.
struct Request {
    std::uint16_t command = 0;
    Bytes data;
    bool operator==(const Request&) const = default;
};
void PrintTo(const Request& request, std::ostream* os);

class PageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulated reader and connects the library to it over its pty; call once at the
    // start of a test.
    void StartReader(lumarcsim::Scenario scenario);
    void StartReader(std::vector<lumarcsim::CardSpec> cards);
    lumarcsim::Simulator& Sim() { return *sim_; }

    // Requests the reader received since the last ClearFrames(), of one command or of all.
    std::vector<Request> Frames(int command = -1) const;
    void ClearFrames() { sim_->ClearFrames(); }
    // The card's memory as it is now.
    Bytes Memory(const std::string& card) const;

    QStringList LogLines() const;
    void ClearLog() { log_.clear(); }

    QWidget host_;
    MessageRecorder messages_;

  private:
    QPlainTextEdit log_;
    std::unique_ptr<lumarcsim::Simulator> sim_;
};

// The control named `id` (object name idc_<id>) of `page`; fails the test when there is none.
template <typename T>
T* Find(QWidget& page, int id) {
    T* widget = page.findChild<T*>(ControlName(id));
    EXPECT_NE(widget, nullptr) << "no control " << id;
    return widget;
}

Bytes HexBytes(const char* hex);

}  // namespace testsupport
