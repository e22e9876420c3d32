// The hidraw transport against the simulator's HID reader served as a FUSE file: the report
// ioctls, their deadline, a device that never answers and one that dies mid-exchange.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "../../link/src/link.h"
#include "../../link/src/process_state.h"
#include "lumarc.h"

namespace lumarc::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

const std::string kInfo = "Lumarc Simulated Reader V1.0";
// Raw commands wait 100 ms for the reader; the HID bound adds the turnaround.
constexpr auto kRawBound = 600ms;
// Only a hang crosses this.
constexpr auto kCeiling = 10s;

class HidrawFuse : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef LUMARCSIM_HAVE_FUSE
        GTEST_SKIP() << "lumarc-sim was built without FUSE (libfuse3-dev): no hidraw file";
#endif
        const int probe = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (probe < 0)
            GTEST_SKIP() << "/dev/fuse cannot be opened: " << std::strerror(errno);
        ::close(probe);
        StartSimulator();
    }

    // A fresh simulator serving a fresh file in a fresh folder.
    void StartSimulator() {
        char dirTemplate[] = "/tmp/lumarc-hidraw-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        dir_ = dirTemplate;
        path_ = dir_ + "/hidraw0";
        Spawn();
        std::string line;
        while ((line = Line()) != "READY") {
            if (line.empty() || line.rfind("lumarc-sim:", 0) == 0) {
                // Mounting is a privilege a sandbox may withhold; anything else is a failure.
                if (line.find("FUSE") != std::string::npos)
                    GTEST_SKIP() << "the simulator cannot serve a FUSE file here: " << line;
                FAIL() << "the simulator did not start: " << line;
            }
        }
    }

    void TearDown() override {
        RF_DisconnectDev();
        StopSimulator();
    }

    void StopSimulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        if (in_ >= 0)
            ::close(in_);
        in_ = -1;
        if (out_ != nullptr)
            std::fclose(out_);
        out_ = nullptr;
        if (!dir_.empty()) {
            // A simulator that was killed leaves its mount behind.
            ::umount2(path_.c_str(), MNT_DETACH);
            ::unlink(path_.c_str());
            ::rmdir(dir_.c_str());
        }
        dir_.clear();
    }

    void Spawn() {
        int toChild[2], fromChild[2];
        ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::dup2(fromChild[1], 2);
            std::vector<std::string> args = {LUMARC_SIM_EXE, "--no-serial", "--no-hid", "--hidraw",
                                             path_};
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(LUMARC_SIM_EXE, argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = ::fdopen(fromChild[0], "r");
    }

    std::string Line() {
        char buf[512];
        if (out_ == nullptr || std::fgets(buf, sizeof buf, out_) == nullptr)
            return "";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }

    // One control command to the simulator; its answer line.
    std::string Say(const std::string& command) {
        const std::string text = command + "\n";
        if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return "";
        return Line();
    }

    // What RF_ConnectDev does with a device entry, on the hidraw file's path: the device list
    // takes hidraw nodes only from /sys and /dev.
    uint32_t Connect(int32_t protocol) {
        std::lock_guard guard(ExportMutex());
        return DefaultLink().Connect(path_, RF_DEV_HID, "", protocol);
    }

    static uint32_t Send(const Bytes& request, Bytes* reply = nullptr) {
        Bytes buf(2560);
        int32_t n = -1;
        const uint32_t status =
            RF_Data_Transcive(request.data(), static_cast<int32_t>(request.size()), buf.data(), &n);
        if (reply != nullptr && status == RF_OK)
            reply->assign(buf.begin(), buf.begin() + n);
        return status;
    }

    std::string dir_, path_;
    pid_t pid_ = -1;
    int in_ = -1;
    FILE* out_ = nullptr;
};

TEST_F(HidrawFuse, ReadsCardsUnderBothProtocols) {
    ASSERT_EQ(Connect(1), RF_OK);
    Bytes reply;
    ASSERT_EQ(Send({0xF1}, &reply), RF_OK);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), kInfo);
    ASSERT_EQ(Send({0x10, 0x00}, &reply), RF_OK);
    EXPECT_EQ(reply, (Bytes{0x12, 0x34, 0x56, 0x78, 0x04, 0x00, 0x08}));
    // A frame longer than one output report, then read back.
    ASSERT_EQ(Say("remove m1k"), "ok");
    ASSERT_EQ(Send({0x10, 0x01}), RF_OK);
    Bytes write{0x1B, 0x04};
    for (int i = 0; i < 48; ++i)
        write.push_back(static_cast<uint8_t>(i));
    ASSERT_EQ(Send(write), RF_OK);
    Bytes pages(64);
    ASSERT_EQ(RF_UL_ReadPage(4, 12, pages.data()), RF_OK);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(pages[static_cast<size_t>(i)], i);
    RF_DisconnectDev();

    // The identity card's text and photo come in one input report far beyond 65 bytes.
    ASSERT_EQ(Connect(2), RF_OK);
    ASSERT_EQ(Send({0x20, 0x01}), RF_OK);
    ASSERT_EQ(Send({0x20, 0x02}), RF_OK);
    ASSERT_EQ(Send({0x30, 0x01}, &reply), RF_OK);
    EXPECT_GT(reply.size(), 260u);
    ASSERT_EQ(Send({0xF0, 0xF1}, &reply), RF_OK);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), kInfo);
}

uint32_t ReadIdCard() {
    std::vector<uint8_t> text(RF_IDCARD_TEXT_SIZE), photo(RF_IDCARD_PHOTO_SIZE);
    int32_t photoLength = 0;
    return RF_IDCard_ReadInfo(text.data(), photo.data(), &photoLength);
}

// A reader that never answers: the call ends at its bound (its time-out plus the 500 ms
// turnaround, at most 2 s), never earlier, and the port closes.
TEST_F(HidrawFuse, SilentDeviceTimesOutWithinTheBoundAndClosesThePort) {
    struct Case {
        int32_t protocol;
        const char* fault;
        uint32_t (*call)();
        std::chrono::milliseconds bound;
    };
    const Case cases[] = {
        {1, "fault silence", [] { return Send({0xF1}); }, kRawBound},
        // The identity card's data read waits 2000 ms: the 2 s cap is the bound.
        {2, "fault-on 3001 silence", ReadIdCard, 2000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(Connect(c.protocol), RF_OK);
        ASSERT_EQ(Say(c.fault), "ok");
        const auto start = Clock::now();
        EXPECT_EQ(c.call(), RF_ERR_TIMEOUT);
        const auto took = Clock::now() - start;
        EXPECT_GE(took, c.bound) << "never before the bound";
        EXPECT_LT(took, kCeiling);
        // The input report is still in the kernel: the port is closed, and the node stays
        // held until that report call ends.
        EXPECT_EQ(Send({0xF1}), RF_ERR_PORT_NOT_OPEN);
        EXPECT_EQ(RF_14443A_Halt(), RF_ERR_PORT_NOT_OPEN);
        EXPECT_EQ(Connect(c.protocol), RF_ERR_PORT_NOT_OPEN);
        // A fresh simulator for the next case ends the stuck call (the device goes away).
        RF_DisconnectDev();
        StopSimulator();
        StartSimulator();
        if (HasFatalFailure())
            return;
    }
}

TEST_F(HidrawFuse, SlowDeviceAnsweringWithinTheBoundSucceeds) {
    ASSERT_EQ(Connect(1), RF_OK);
    ASSERT_EQ(Say("fault slow=300"), "ok");
    Bytes reply;
    const auto start = Clock::now();
    ASSERT_EQ(Send({0xF1}, &reply), RF_OK);
    EXPECT_GE(Clock::now() - start, 300ms) << "the answer came no earlier than it was sent";
    EXPECT_EQ(std::string(reply.begin(), reply.end()), kInfo);
    EXPECT_EQ(Send({0xF1}), RF_OK);
}

TEST_F(HidrawFuse, ServerDyingMidExchangeEndsTheCall) {
    ASSERT_EQ(Connect(1), RF_OK);
    ASSERT_EQ(Say("fault silence"), "ok");
    auto call = std::async(std::launch::async, [] { return Send({0x10, 0x00}); });
    // The request has reached the reader when the simulator lists it.
    const auto until = Clock::now() + kCeiling;
    while (Say("frames").find("0010") == std::string::npos && Clock::now() < until) {
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    ASSERT_EQ(call.wait_for(kCeiling), std::future_status::ready) << "the call hangs";
    EXPECT_NE(call.get(), RF_OK);
    // Whatever the port made of it, the next call answers too.
    auto next = std::async(std::launch::async, [] { return Send({0xF1}); });
    ASSERT_EQ(next.wait_for(kCeiling), std::future_status::ready) << "the next call hangs";
    EXPECT_NE(next.get(), RF_OK);
}

// SIGTERM ends the simulator with its file unmounted and removed, even while a report call
// waits in the kernel; that call learns the device is gone.
TEST_F(HidrawFuse, SigtermUnmountsAndRemovesTheFile) {
    ASSERT_EQ(Connect(1), RF_OK);
    ASSERT_EQ(Say("fault silence"), "ok");
    EXPECT_EQ(Send({0xF1}), RF_ERR_TIMEOUT);
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(::access(path_.c_str(), F_OK), 0) << "file removed";
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string table((std::istreambuf_iterator<char>(mounts)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(table.find(path_), std::string::npos) << "unmounted";
    EXPECT_EQ(Connect(1), RF_ERR_PORT_NOT_OPEN) << "nothing left to open";
}

// Whether process `pid` sleeps inside an ioctl.
bool SleepsInIoctl(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream syscall(proc + "/syscall");
    long number = -1;
    syscall >> number;
    std::ifstream stat(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return number == SYS_ioctl && close != std::string::npos && close + 2 < text.size() &&
           text[close + 2] == 'S';
}

// A program waiting for an input report the device never sends still ends when killed: the
// server answers the interrupted request rather than leaving it unkillable in the kernel.
TEST_F(HidrawFuse, ClientWaitingForAnInputReportCanBeKilled) {
    const pid_t client = ::fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        const int fd = ::open(path_.c_str(), O_RDWR);
        uint8_t report[65] = {};
        ::ioctl(fd, HIDIOCGINPUT(sizeof report), report);
        ::_exit(0);
    }
    const auto until = Clock::now() + kCeiling;
    while (!SleepsInIoctl(client) && Clock::now() < until) {
    }
    ::kill(client, SIGKILL);
    auto reaped = std::async(std::launch::async, [client] {
        int status = 0;
        return ::waitpid(client, &status, 0) == client && WIFSIGNALED(status);
    });
    ASSERT_EQ(reaped.wait_for(kCeiling), std::future_status::ready) << "the client hangs";
    EXPECT_TRUE(reaped.get());
    // The reader serves the next client as before.
    ASSERT_EQ(Connect(1), RF_OK);
    EXPECT_EQ(Send({0xF1}), RF_OK);
}

}  // namespace
}  // namespace lumarc::test
