// The handle API: many simulated readers in one process, each handle reading its own card while
// the others work; one reader held by one connection; why an open failed.
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lumarc_device.h"
#include "lumarcsim/simulator.h"

namespace commands_test {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kKey(6, 0xFF);
constexpr const char* kMode = "115200,N,8,1";

// Lets the smart pointer release the handle at the end of its scope, also when a failed ASSERT
// returns early from a test.
struct HandleDeleter {
    void operator()(lumarc_device* device) const { lumarc_device_free(device); }
};
using Handle = std::unique_ptr<lumarc_device, HandleDeleter>;

Handle NewHandle() {
    return Handle(lumarc_device_new());
}

// A simulated reader with one MIFARE One card of its own UID.
struct Reader {
    explicit Reader(int number) {
        // The number becomes the third UID byte, so readers with different numbers below 256 have
        // different cards, and a reply from the wrong reader is recognised by its UID.
        uid = {0xC0, 0x01, static_cast<uint8_t>(number), 0x5A};
        lumarcsim::Scenario scenario;
        scenario.cards = {lumarcsim::MakeMifare("m1", lumarcsim::CardFamily::Mifare1K, uid)};
        sim = std::make_unique<lumarcsim::Simulator>(std::move(scenario));
        std::string error;
        // A constructor cannot use a fatal gtest assertion, so a failed start is recorded and the
        // test goes on to its own checks.
        EXPECT_TRUE(sim->Start({}, &error)) << error;
    }
    Bytes uid;
    std::unique_ptr<lumarcsim::Simulator> sim;
};

// The context must be a vector of strings that outlives the registration. The line is copied into
// it, so its pointer is not needed after the call. Nothing locks the vector, so it suits traces
// written by one thread at a time.
void Collect(const char* line, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

// Finds the handle's card, writes block 4 with `pattern` and reads it back `rounds` times;
// every failure is returned as text, so threads report without touching gtest.
std::string WorkOnOwnCard(lumarc_device* device, const Bytes& uid, uint8_t pattern, int rounds) {
    const Bytes block(16, pattern);
    for (int round = 0; round < rounds; ++round) {
        TypeACardInfo info{};
        if (uint32_t s = lumarc_14443a_find(device, 1, &info); s != RF_OK) {
            return "find: " + std::to_string(s);
        }
        // The UID is compared before any authentication or write, so a mixed-up connection is
        // reported before it can change another reader's card.
        if (Bytes(info.uid, info.uid + info.uidLength) != uid) {
            return "another reader's card";
        }
        if (uint32_t s = lumarc_m1_auth_sector(device, 4, 0x60, 0x80, kKey.data()); s != RF_OK) {
            return "auth: " + std::to_string(s);
        }
        // Only the first round writes. Later rounds read the same block again, so a block changed
        // by another thread's work would show as a mismatch.
        if (round == 0) {
            if (uint32_t s = lumarc_m1_write_block(device, 4, block.data(), 1); s != RF_OK) {
                return "write: " + std::to_string(s);
            }
        }
        Bytes read(16, 0);
        if (uint32_t s = lumarc_m1_read_block(device, 4, read.data(), 1); s != RF_OK) {
            return "read: " + std::to_string(s);
        }
        if (read != block) {
            return "read another card's block";
        }
    }
    // An empty string means every round succeeded.
    return {};
}

class ManyReaders : public ::testing::TestWithParam<int> {};

// Half the readers over their pty, half over their virtual HID socket, one thread each.
TEST_P(ManyReaders, EachHandleReadsItsOwnCardWhileTheOthersWork) {
    const int count = GetParam();
    std::vector<std::unique_ptr<Reader>> readers;
    std::vector<Handle> handles;
    // All readers are opened before the first thread starts. A failing ASSERT returns from the
    // test, and destroying a joinable thread on the way out would end the process.
    for (int i = 0; i < count; ++i) {
        readers.push_back(std::make_unique<Reader>(i));
        handles.push_back(NewHandle());
        const std::string path =
            i % 2 == 0 ? readers[i]->sim->SerialPath() : readers[i]->sim->HidSocketPath();
        ASSERT_EQ(lumarc_open(handles[i].get(), path.c_str(), kMode, RF_PROTOCOL_QM318), RF_OK)
            << path << ": " << lumarc_last_error(handles[i].get());
        EXPECT_STREQ(lumarc_last_error(handles[i].get()), "");
    }
    // Sized in advance so that each thread assigns only its own element; the vector never grows
    // while they run, and no lock is needed.
    std::vector<std::string> results(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        // The index is captured by value because the loop variable moves on while the thread runs.
        // The rest is captured by reference, which holds because every thread is joined before
        // these objects go away.
        threads.emplace_back([&, i] {
            results[i] = WorkOnOwnCard(handles[i].get(), readers[i]->uid,
                                       static_cast<uint8_t>(0x10 + i), 20);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Results and frame counts are read after all joins, so no thread is still writing to them.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(results[i], "") << "reader " << i;
        // Each reader saw only its own handle's requests: 20 finds, 20 authentications, one
        // write, 20 reads.
        EXPECT_EQ(readers[i]->sim->Frames().size(), 61u) << "reader " << i;
    }
}

// Two readers give one pty and one socket; eight give four of each.
INSTANTIATE_TEST_SUITE_P(Counts, ManyReaders, ::testing::Values(2, 8));

// Two threads on one handle: the calls take turns, never interleaving frames.
// Once lumarc_set_trace returns, the callback it replaced gets no further line, also from calls
// on handles that run on other threads meanwhile.
TEST(DeviceHandle, AReplacedTraceCallbackGetsNoLineAfterTheSwap) {
    Reader reader(1);
    Handle device = NewHandle();
    ASSERT_EQ(lumarc_open(device.get(), reader.sim->SerialPath().c_str(), kMode, 1), RF_OK);
    // The lines are counted from the worker thread and read from this one, so the counter is
    // atomic.
    struct Counter {
        std::atomic<int> lines{0};
    } before, after;
    auto count = [](const char*, void* context) { ++static_cast<Counter*>(context)->lines; };
    lumarc_set_trace(count, &before);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            uint8_t info[RF_DEV_INFO_SIZE];
            int32_t length = 0;
            lumarc_dev_info(device.get(), info, &length);
        }
    });
    // Waits until the worker is producing lines through the first callback, so the swap happens
    // while its calls are running and not before they begin.
    while (before.lines < 20) {
    }
    lumarc_set_trace(count, &after);
    // Taken only after lumarc_set_trace has returned; lines that reached the old callback before
    // that are allowed.
    const int atSwap = before.lines;
    // Twenty lines through the new callback give a late call to the old one time to appear before
    // the counts are compared.
    while (after.lines < 20) {
    }
    stop = true;
    // The worker uses the handle and the stop flag by reference, so it must end before they go.
    // The callback is then removed while both counters still exist.
    worker.join();
    lumarc_set_trace(nullptr, nullptr);
    EXPECT_EQ(before.lines, atSwap);
}

TEST(DeviceHandle, CallsOnOneHandleAreSerialised) {
    Reader reader(1);
    Handle device = NewHandle();
    ASSERT_EQ(lumarc_open(device.get(), reader.sim->SerialPath().c_str(), kMode, 1), RF_OK);
    // A default scenario holds the text a simulated reader answers with, so the expectation
    // follows the simulator and not a copied string.
    const std::string expected = lumarcsim::Scenario{}.readerInfo;
    auto ask = [&] {
        for (int i = 0; i < 40; ++i) {
            uint8_t info[RF_DEV_INFO_SIZE];
            int32_t length = 0;
            // The status is tested first: after a failed call the length and buffer are not looked
            // at.
            if (lumarc_dev_info(device.get(), info, &length) != RF_OK ||
                std::string(info, info + length) != expected) {
                return false;
            }
        }
        return true;
    };
    // Each thread has its own flag, read only after the joins. The threads return results instead
    // of using gtest assertions.
    bool first = false, second = false;
    std::thread a([&] { first = ask(); });
    std::thread b([&] { second = ask(); });
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    const auto frames = reader.sim->Frames();
    // Two threads with 40 calls each make 80 frames. Bytes of two requests mixed on the line would
    // break a frame or change this count.
    EXPECT_EQ(frames.size(), 80u);
    for (const auto& frame : frames) {
        EXPECT_TRUE(frame.intact);
    }
}

// The RF_ set keeps its own connection beside the handles.
TEST(DeviceHandle, RfConnectionAndHandlesAreIndependent) {
    Reader forRf(1), forHandle(2);
    // The listing is rebuilt from these variables by RF_RefreshDev, so they must be set first.
    setenv("LUMARC_SERIAL_PORTS", forRf.sim->SerialPath().c_str(), 1);
    setenv("LUMARC_HID_SOCKETS", "", 1);
    RF_RefreshDev();
    // Starts one past the last valid index, so if the path is not listed the connect below fails
    // instead of opening some other reader.
    uint32_t index = RF_GetDevCount();
    for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        if (forRf.sim->SerialPath() == RF_GetDevPath(i)) {
            index = i;
        }
    }
    ASSERT_EQ(RF_ConnectDev(index, kMode, 1), RF_OK);
    Handle device = NewHandle();
    ASSERT_EQ(lumarc_open(device.get(), forHandle.sim->SerialPath().c_str(), kMode, 1), RF_OK);
    TypeACardInfo viaRf{}, viaHandle{};
    EXPECT_EQ(RF_14443A_Find(1, &viaRf), RF_OK);
    EXPECT_EQ(lumarc_14443a_find(device.get(), 1, &viaHandle), RF_OK);
    EXPECT_EQ(Bytes(viaRf.uid, viaRf.uid + 4), forRf.uid);
    EXPECT_EQ(Bytes(viaHandle.uid, viaHandle.uid + 4), forHandle.uid);

    // Closing the handle leaves the RF_ connection alone, and the reverse.
    EXPECT_EQ(lumarc_close(device.get()), RF_OK);
    // The closed handle object stays valid: it answers that it is not connected and can be opened
    // again further down.
    EXPECT_EQ(lumarc_14443a_find(device.get(), 1, &viaHandle), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(RF_14443A_Find(1, &viaRf), RF_OK);
    // The index comes from the listing made above and names the reader the RF_ connection still
    // holds, so the open is refused until RF_DisconnectDev.
    ASSERT_EQ(lumarc_open_index(device.get(), index, kMode, 1), RF_ERR_PORT_NOT_OPEN)
        << "the RF_ connection holds that reader";
    RF_DisconnectDev();
    ASSERT_EQ(lumarc_open_index(device.get(), index, kMode, 1), RF_OK);
    EXPECT_EQ(lumarc_14443a_find(device.get(), 1, &viaHandle), RF_OK);
    // The handle used to read the second card. Now it must report the first one's UID, which
    // proves the index led to the reader just released.
    EXPECT_EQ(Bytes(viaHandle.uid, viaHandle.uid + 4), forRf.uid);
    // The handle has just had a successful open, and the RF_ set fails on the same bad index. Each
    // must report this failure through its own error text, the RF_ one being read with a null
    // handle.
    EXPECT_EQ(lumarc_open_index(device.get(), 999, kMode, 1), RF_ERR_PORT_NOT_OPEN);
    EXPECT_STREQ(lumarc_last_error(device.get()), "no reader at index 999 of the last listing")
        << "never the reason of an earlier open";
    EXPECT_EQ(RF_ConnectDev(999, kMode, 1), RF_ERR_PORT_NOT_OPEN);
    EXPECT_STREQ(lumarc_last_error(nullptr), "no reader at index 999 of the last listing");
    EXPECT_EQ(lumarc_14443a_find(nullptr, 1, &viaHandle), RF_ERR_NOT_CONNECTED);
}

// A reader is held by one connection: a second open is refused as busy, never shared.
TEST(DeviceHandle, SecondOpenOfOneReaderIsBusy) {
    Reader reader(1);
    // Both transports must hold a reader exclusively, so the same steps run over the pty and the
    // HID socket.
    for (const std::string& path : {reader.sim->SerialPath(), reader.sim->HidSocketPath()}) {
        SCOPED_TRACE(path);
        Handle first = NewHandle(), second = NewHandle();
        ASSERT_EQ(lumarc_open(first.get(), path.c_str(), kMode, 1), RF_OK);
        std::vector<std::string> lines;
        // Only the second handle is traced, so the single line expected below belongs to its
        // refused open.
        lumarc_set_device_trace(second.get(), Collect, &lines);
        EXPECT_EQ(lumarc_open(second.get(), path.c_str(), kMode, 1), RF_ERR_PORT_NOT_OPEN);
        const std::string error = lumarc_last_error(second.get());
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("busy (EBUSY)"), std::string::npos) << error;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(" open "), std::string::npos) << lines[0];
        // Spaces inside a reason become underscores in a trace line, which keeps the reason one
        // field between spaces.
        EXPECT_NE(lines[0].find("busy_(EBUSY) 0x1001"), std::string::npos) << lines[0];
        // The first keeps working; once it closes, the second may open.
        TypeACardInfo info{};
        EXPECT_EQ(lumarc_14443a_find(first.get(), 1, &info), RF_OK);
        // The order matters: the reader becomes available only through this close, and the next
        // open would otherwise be busy again.
        lumarc_close(first.get());
        EXPECT_EQ(lumarc_open(second.get(), path.c_str(), kMode, 1), RF_OK);
        EXPECT_STREQ(lumarc_last_error(second.get()), "");
        EXPECT_EQ(lumarc_14443a_find(second.get(), 1, &info), RF_OK);
        // The vector is declared after the handles and so destroyed before them; the callback is
        // removed first so that no line can reach it afterwards.
        lumarc_set_device_trace(second.get(), nullptr, nullptr);
    }
}

TEST(DeviceHandle, EveryFailedOpenSaysWhy) {
    Reader reader(1);
    const std::string folder = ::testing::TempDir();
    const std::string regular = folder + "lumarc-not-a-port";
    // The temporary stream is closed at the end of this statement, so the file exists with its
    // text before any open tries it.
    std::ofstream(regular) << "text";
    struct Case {
        const char* name;
        std::string path;
        const char* mode;
        uint32_t status;
        const char* reason;
    } cases[] = {
        {"missing", folder + "lumarc-no-such-port", kMode, RF_ERR_PORT_NOT_OPEN,
         "no such device (ENOENT)"},
        {"regular file", regular, kMode, RF_ERR_PORT_NOT_OPEN, "not a serial device (ENOTTY)"},
        {"folder", folder, kMode, RF_ERR_PORT_NOT_OPEN, "not a serial device (EISDIR)"},
        {"unknown line speed", reader.sim->SerialPath(), "12345,N,8,1", RF_ERR_PORT_NOT_OPEN,
         "setting refused (EINVAL)"},
        {"unreadable mode", reader.sim->SerialPath(), "fast", RF_ERR_PORT_NOT_OPEN,
         "setting refused (EINVAL)"},
        {"no mode", reader.sim->SerialPath(), nullptr, RF_ERR_PORT_NOT_OPEN,
         "setting refused (EINVAL)"},
    };
    // One handle goes through all the cases, so each error text must come from its own open and
    // not remain from the one before.
    Handle device = NewHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        // Registering again replaces the vector of the previous round, which is already gone,
        // before the next traced call.
        lumarc_set_device_trace(device.get(), Collect, &lines);
        EXPECT_EQ(lumarc_open(device.get(), c.path.c_str(), c.mode, 1), c.status);
        const std::string error = lumarc_last_error(device.get());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        ASSERT_EQ(lines.size(), 1u);
        // The trace carries the same reason as the error text, with underscores: "no such device
        // (ENOENT)" is looked for as "no_such_device_(ENOENT)".
        std::string token = c.reason;
        std::replace(token.begin(), token.end(), ' ', '_');
        EXPECT_NE(lines[0].find(token), std::string::npos) << lines[0];
        TypeACardInfo info{};
        EXPECT_EQ(lumarc_14443a_find(device.get(), 1, &info), RF_ERR_NOT_CONNECTED);
    }
    // The callback still points at the vector of the last round, which went out of scope with the
    // loop.
    lumarc_set_device_trace(device.get(), nullptr, nullptr);
    std::remove(regular.c_str());

    // The RF_ connection says why too.
    setenv("LUMARC_SERIAL_PORTS", (folder + "lumarc-no-such-port").c_str(), 1);
    setenv("LUMARC_HID_SOCKETS", "", 1);
    RF_RefreshDev();
    for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        if (folder + "lumarc-no-such-port" == RF_GetDevPath(i)) {
            EXPECT_EQ(RF_ConnectDev(i, kMode, 1), RF_ERR_PORT_NOT_OPEN);
            // A null handle asks for the error of the RF_ connection.
            const std::string error = lumarc_last_error(nullptr);
            EXPECT_NE(error.find("no such device (ENOENT)"), std::string::npos) << error;
        }
    }
}

// Open, close and a scan are traced with their reason, beside the frames.
TEST(DeviceHandle, OpenAndCloseAreTraced) {
    Reader reader(1);
    Handle device = NewHandle();
    std::vector<std::string> lines;
    lumarc_set_device_trace(device.get(), Collect, &lines);
    ASSERT_EQ(lumarc_open(device.get(), reader.sim->SerialPath().c_str(), kMode, 1), RF_OK);
    TypeACardInfo info{};
    ASSERT_EQ(lumarc_14443a_find(device.get(), 1, &info), RF_OK);
    lumarc_close(device.get());
    // One line each for the open, the find request, its reply and the close, in that order.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(" open " + reader.sim->SerialPath() + " serial 0x0000"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" tx "), std::string::npos);
    EXPECT_NE(lines[2].find(" rx "), std::string::npos);
    EXPECT_NE(lines[3].find(" close " + reader.sim->SerialPath() + " closed 0x0000"),
              std::string::npos)
        << lines[3];

    std::vector<std::string> shared;
    // A scan belongs to no handle, so it is caught by the shared callback. That is set just before
    // the refresh and removed right after, which leaves exactly one line.
    lumarc_set_trace(Collect, &shared);
    setenv("LUMARC_SERIAL_PORTS", reader.sim->SerialPath().c_str(), 1);
    setenv("LUMARC_HID_SOCKETS", "", 1);
    RF_RefreshDev();
    lumarc_set_trace(nullptr, nullptr);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_NE(shared[0].find(" scan - found_"), std::string::npos) << shared[0];
}

// The card layer's trailer rules as the C API gives them: the answer and the blocks it names.
TEST(TrailerRules, IrreversibleTrailersNameTheBlocksLost) {
    struct Case {
        uint8_t access[3];
        uint32_t block;
        int32_t risk;
        const char* named;  // a piece of the text, or "" for a safe write
    };
    // Block 3 loses only 1 and 2 to writing, since block 0 is read-only on these cards anyway. In
    // FF 07 81 a bit and its stored inverse disagree: the high half of FF inverts to 0, but the
    // low half of 81 is 1, so the card blocks the sector. Block 143 ends a 16-block sector, hence
    // 128 to 143.
    const Case cases[] = {
        {{0xFF, 0x07, 0x80}, 7, LUMARC_TRAILER_SAFE, ""},
        {{0x78, 0x77, 0x88}, 7, LUMARC_TRAILER_SAFE, ""},
        {{0x88, 0x78, 0x77},
         7,
         LUMARC_TRAILER_BLOCKS_LOST,
         "sector 1: access bytes 88 78 77 can never be changed again and leave blocks 4, 5, 6 "
         "unreadable and blocks 4, 5, 6 unwritable for good"},
        {{0x88, 0x78, 0x77},
         3,
         LUMARC_TRAILER_BLOCKS_LOST,
         "blocks 0, 1, 2 unreadable and blocks 1, 2 unwritable"},
        {{0x07, 0x8F, 0x0F},
         7,
         LUMARC_TRAILER_FROZEN,
         "leave trailer block 7 (key A, access bits, key B) unwritable for good; blocks 4, 5, 6 "
         "unwritable"},
        {{0x77, 0x8F, 0x08}, 255, LUMARC_TRAILER_FROZEN, "sector 39: access bytes 77 8F 08"},
        {{0xFF, 0x07, 0x81},
         143,
         LUMARC_TRAILER_SECTOR_BLOCKED,
         "the card blocks blocks 128 to 143, key A and key B for good"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block));
        // Key A fills bytes 0 to 5, the access bytes under test 6 to 8, and byte 9 follows them.
        // The six bytes of key B are not listed and so are zero.
        uint8_t trailer[16] = {0xFF, 0xFF,        0xFF,        0xFF,        0xFF,
                               0xFF, c.access[0], c.access[1], c.access[2], 0x69};
        char text[256];
        EXPECT_EQ(lumarc_m1_is_trailer(c.block), 1);
        EXPECT_EQ(lumarc_m1_trailer_write_risk(c.block, trailer, text, sizeof text), c.risk);
        // A safe write must still set the text to an empty string, because the buffer starts
        // uninitialised.
        if (*c.named == '\0') {
            EXPECT_STREQ(text, "");
        } else {
            EXPECT_NE(std::string(text).find(c.named), std::string::npos) << text;
        }
    }
}

TEST(TrailerRules, NoTrailerNoDataAndASmallBuffer) {
    const uint8_t lost[16] = {0, 0, 0, 0, 0, 0, 0x88, 0x78, 0x77};
    char text[8] = "xxxxxxx";
    // Block 131 would be a trailer if sectors had four blocks, but from block 128 on they have
    // sixteen. 256 lies just past the last block, and 0x107 and 0xFFFFFFFF end in the bytes 07 and
    // FF, which would pass as trailers 7 and 255 if the number were cut to 8 bits.
    for (uint32_t block : {0u, 4u, 6u, 131u, 256u, 0x107u, 0xFFFFFFFFu, 7u}) {
        EXPECT_EQ(lumarc_m1_is_trailer(block), block == 7u ? 1 : 0);
        if (block != 7u) {
            EXPECT_EQ(lumarc_m1_trailer_write_risk(block, lost, text, sizeof text),
                      LUMARC_TRAILER_NOT_A_TRAILER);
        }
    }
    // The block is a trailer here, so the missing data is what decides the answer.
    EXPECT_EQ(lumarc_m1_trailer_write_risk(7, nullptr, text, sizeof text), LUMARC_TRAILER_NO_DATA);
    EXPECT_EQ(lumarc_m1_trailer_write_risk(7, lost, text, sizeof text), LUMARC_TRAILER_BLOCKS_LOST);
    EXPECT_STREQ(text, "sector ");  // cut to the buffer, always ended
    // The text is optional: without a buffer and with size 0 the risk is still worked out and
    // returned.
    EXPECT_EQ(lumarc_m1_trailer_write_risk(7, lost, nullptr, 0), LUMARC_TRAILER_BLOCKS_LOST);
}

}  // namespace
}  // namespace commands_test
