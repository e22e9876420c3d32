// A virtual HID reader that answers each input report request with the next scripted reply
// frame, and a fixture connected to it: for reply layouts the simulated reader never produces.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "lumarc.h"
#include "peers.h"

namespace commands_test {

using lumarc::test::Bytes;
using lumarc::test::Frame1;
using lumarc::test::Frame2Reply;
using lumarc::test::HidPeer;

// Answers each input report request with the next scripted reply frame; nothing scripted is a
// refused input report.
class ScriptedReader {
  public:
    ScriptedReader() : peer_([this](const Bytes& m) { return Handle(m); }) {}

    const std::string& Path() const { return peer_.Path(); }
    // A protocol 1 reply: the frame starts in the report ID position.
    void Reply1(uint8_t command, const Bytes& data) { Push(Frame1(0, command, data)); }
    // A protocol 2 reply: report ID 0, then the frame.
    void Reply2(const Bytes& data) {
        Bytes report{0x00};
        const Bytes frame = Frame2Reply(0x90, data);
        report.insert(report.end(), frame.begin(), frame.end());
        Push(report);
    }
    size_t Requests() {
        size_t count = 0;
        for (const Bytes& message : peer_.Requests()) {
            count += message.at(0) == 'O';
        }
        return count;
    }

  private:
    void Push(Bytes report) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(report));
    }
    std::optional<Bytes> Handle(const Bytes& message) {
        switch (message.at(0)) {
            case 'D':
                return HidPeer::Describe(0x0483, 0x5750, "Scripted reader");
            case 'O':
                return Bytes{'O', 0};
            case 'I': {
                std::lock_guard lock(mutex_);
                if (replies_.empty()) {
                    return Bytes{'I', 1};
                }
                Bytes answer{'I', 0};
                answer.insert(answer.end(), replies_.front().begin(), replies_.front().end());
                replies_.pop_front();
                return answer;
            }
        }
        return std::nullopt;
    }

    std::mutex mutex_;
    std::deque<Bytes> replies_;
    HidPeer peer_;
};

class ScriptedReaderTest : public ::testing::Test {
  protected:
    void Connect(int protocol) {
        setenv("LUMARC_SERIAL_PORTS", "", 1);
        setenv("LUMARC_HID_SOCKETS", reader_.Path().c_str(), 1);
        RF_RefreshDev();
        for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
            if (reader_.Path() == RF_GetDevPath(i)) {
                ASSERT_EQ(RF_ConnectDev(i, "", protocol), RF_OK);
                return;
            }
        }
        FAIL() << "scripted reader not listed";
    }
    void TearDown() override { RF_DisconnectDev(); }

    ScriptedReader reader_;
};

}  // namespace commands_test
