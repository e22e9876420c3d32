// The library connected to a simulated reader over one of its three links: the pty under the
// reader protocol, the virtual HID socket under the reader protocol and under the identity-card
// reader protocol.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumarc.h"
#include "lumarcsim/simulator.h"

namespace commands_test {

using Bytes = std::vector<uint8_t>;

struct Link {
    lumarcsim::Transport transport;
    int protocol;
    const char* name;
};

inline const Link kSerialQm318{lumarcsim::Transport::Serial, 1, "SerialQm318"};
inline const Link kHidQm318{lumarcsim::Transport::Hid, 1, "HidQm318"};
inline const Link kHidIdReader{lumarcsim::Transport::Hid, 2, "HidIdReader"};

inline void PrintTo(const Link& link, std::ostream* os) {
    *os << link.name;
}
inline std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
    return info.param.name;
}

// One request as the simulated reader saw it, with the command number the export meant:
// protocol 2 carries one-byte commands as CMD F0, PARA command.
struct Request {
    uint16_t command = 0;
    Bytes data;
    bool operator==(const Request&) const = default;
};
void PrintTo(const Request& request, std::ostream* os);

// Starts a simulator with `scenario`, points the library at it and connects over `link`.
// Every test starts with an empty request log.
class SimLink {
  public:
    SimLink(const Link& link, lumarcsim::Scenario scenario);
    ~SimLink();

    lumarcsim::Simulator& Sim() { return sim_; }
    const Link& Via() const { return link_; }
    bool IdReader() const { return link_.protocol == 2; }

    // Requests received since the last Clear(), oldest first.
    std::vector<Request> Requests() const;
    void Clear() { sim_.ClearFrames(); }

  private:
    Link link_;
    lumarcsim::Simulator sim_;
};

// One row of a family's table: the call, the requests the reader must see (none for a refusal),
// the status and what the call left in the caller's buffers.
struct Row {
    std::string name;
    std::function<uint32_t(Bytes& output)> call;
    std::vector<Request> requests;
    uint32_t status = RF_OK;
    Bytes output;
};

// Base of the parameterised command tests: one SimLink per test.
class CommandTest : public ::testing::TestWithParam<Link> {
  protected:
    // The cards and reader the test starts with; the default has none in the field.
    virtual lumarcsim::Scenario MakeScenario();
    void SetUp() override;
    void TearDown() override;

    SimLink& Reader() { return *link_; }
    lumarcsim::Simulator& Sim() { return link_->Sim(); }
    std::vector<Request> Requests() const { return link_->Requests(); }
    // Runs the rows in order against the same reader, so a row may build on the ones before.
    void RunTable(const std::vector<Row>& rows);
    // Proves a call sent nothing: a later marker request must be the first one the reader sees.
    void ExpectNothingSentBefore(const char* what);

  private:
    std::unique_ptr<SimLink> link_;
};

// A caller buffer of `capacity` bytes followed by a guard region, all set to a fill pattern.
class GuardedBuffer {
  public:
    static constexpr uint8_t kFill = 0xA5;
    static constexpr size_t kGuard = 64;
    explicit GuardedBuffer(size_t capacity) : GuardedBuffer(capacity, {}) {}
    // The buffer starts with `initial`, the rest is the fill pattern.
    GuardedBuffer(size_t capacity, const Bytes& initial);
    uint8_t* data() { return bytes_.data(); }
    Bytes Content(size_t count) const { return Bytes(bytes_.begin(), bytes_.begin() + count); }
    bool GuardIntact() const;
    bool Untouched() const;

  private:
    size_t capacity_;
    Bytes bytes_;
    Bytes initial_;
};

}  // namespace commands_test
