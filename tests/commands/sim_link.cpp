/*
 * Drives the library against a simulated reader and checks calls by what they sent, returned and
 * wrote. CommandTest opens a SimLink for the test's parameter in SetUp and drops it in TearDown,
 * which disconnects and stops the simulator. The simulator's frame log is the shared state: it
 * grows until cleared, and Requests() turns it into link-independent requests that RunTable
 * compares row by row. GuardedBuffer stands apart and shows writes past a caller's buffer.
 */
#include "sim_link.h"

#include <iomanip>
#include <ostream>

#include "sim_connect.h"

namespace commands_test {

void PrintTo(const Request& request, std::ostream* os) {
    *os << "command 0x" << std::hex << request.command << " data [";
    for (uint8_t b : request.data) {
        *os << ' ' << std::setw(2) << std::setfill('0') << int{b};
    }
    *os << " ]" << std::dec;
}

SimLink::SimLink(const Link& link, lumarcsim::Scenario scenario)
    : link_(link), sim_(std::move(scenario)) {
    std::string error;
    if (!sim_.Start({}, &error)) {
        ADD_FAILURE() << "simulator did not start: " << error;
        // Fatal assertions cannot be used in a constructor, so a failed start is recorded, the
        // connection is skipped and the test body still runs.
        return;
    }
    EXPECT_TRUE(testsupport::ConnectToSimulator(sim_, link.transport, link.protocol))
        << "connecting " << link.name;
}

SimLink::~SimLink() {
    // The library lets go of the port before its peer disappears.
    RF_DisconnectDev();
    sim_.Stop();
}

std::vector<Request> SimLink::Requests() const {
    std::vector<Request> requests;
    for (const auto& frame : sim_.Frames()) {
        uint16_t command = frame.command;
        // 0xF0F1 becomes 0x00F1, the number protocol 1 carries, while the two-byte 0x2001 stays
        // whole. A bare 0x00F1 becomes 0xFFFF.
        if (frame.protocol == lumarcsim::Protocol::IdReader) {
            // One-byte commands must travel as CMD F0; CMD 00 would be a fault, never a match.
            if ((command >> 8) == 0xF0) {
                command &= 0xFF;
            } else if ((command >> 8) == 0x00) {
                command = 0xFFFF;
            }
        }
        requests.push_back({command, frame.data});
    }
    return requests;
}

lumarcsim::Scenario CommandTest::MakeScenario() {
    lumarcsim::Scenario scenario;
    return scenario;
}

void CommandTest::SetUp() {
    link_ = std::make_unique<SimLink>(GetParam(), MakeScenario());
}

void CommandTest::TearDown() {
    link_.reset();
}

void CommandTest::RunTable(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        link_->Clear();
        Bytes output;
        EXPECT_EQ(row.call(output), row.status);
        EXPECT_EQ(Requests(), row.requests);
        EXPECT_EQ(output, row.output);
    }
}

void CommandTest::ExpectNothingSentBefore(const char* what) {
    int32_t length = 0;
    uint8_t info[RF_DEV_INFO_SIZE];
    ASSERT_EQ(RF_DevInfo(info, &length), RF_OK);
    const auto requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().command, 0xF1) << what << " sent a request";
}

GuardedBuffer::GuardedBuffer(size_t capacity, const Bytes& initial)
    : capacity_(capacity), bytes_(capacity + kGuard, kFill) {
    std::copy(initial.begin(), initial.end(), bytes_.begin());
    initial_ = bytes_;
}

// With a capacity of 1024 this scans indexes 1024 to 1087.
bool GuardedBuffer::GuardIntact() const {
    for (size_t i = capacity_; i < bytes_.size(); ++i) {
        if (bytes_[i] != kFill) {
            return false;
        }
    }
    return true;
}

bool GuardedBuffer::Untouched() const {
    return bytes_ == initial_;
}

}  // namespace commands_test
