// A page of the memory-card group against the simulated reader: the library connected over the
// simulator's pty, a message log and a message-box recorder, and helpers to find controls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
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

namespace memory_test {

using lumarcsim::Bytes;

class PageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulated reader with `cards` and connects the library to it.
    void StartReader(std::vector<lumarcsim::CardSpec> cards);
    lumarcsim::Simulator& Sim() { return *sim_; }

    // Requests the reader received since the last ClearFrames(), of one command or of all.
    std::vector<lumarcsim::ReceivedFrame> Frames(int command = -1) const;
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

}  // namespace memory_test
