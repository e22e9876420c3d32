// Writes seeds for the simulator's harnesses from real traffic: runs a round of exports through
// the library against the in-process simulator on the pty and on the HID socket (both
// protocols) and stores the request frames the simulator received, in each harness's format.
//
// Usage: fuzz_sim_seeds OUTDIR  (creates OUTDIR/fuzz_sim_serial/req_NNN, OUTDIR/fuzz_sim_hid/...)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumarc.h"
#include "lumarcsim/simulator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Creates the directory on each call; when it already exists mkdir just fails and the write goes
// ahead. OUTDIR itself must be there, since mkdir makes one level only.
void Save(const std::string& dir, int n, const Bytes& bytes) {
    ::mkdir(dir.c_str(), 0755);
    char name[32];
    std::snprintf(name, sizeof name, "/req_%03d", n);
    if (FILE* f = std::fopen((dir + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Refreshes the table first, so the environment lists must be set before the call. False means
// either that the path is not listed or that the connection was refused.
bool Connect(lumarcsim::Simulator& sim, bool hid, int protocol) {
    RF_RefreshDev();
    const std::string wanted = hid ? sim.HidSocketPath() : sim.SerialPath();
    for (std::uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        if (wanted == RF_GetDevPath(i))
            return RF_ConnectDev(i, "115200,N,8,1", protocol) == RF_OK;
    }
    return false;
}

// Results are ignored because the requests sent are what is collected, not the answers. The order
// still matters: a card is found before it is used, and later calls take what earlier ones filled
// in.
void Round(bool idReader) {
    TypeACardInfo info{};
    std::uint8_t buffer[2560];
    std::int32_t length = 0;
    std::uint8_t shortLength = 0;
    const std::uint8_t key[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint8_t block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    RF_DevInfo(buffer, &length);
    RF_DevGetPara(buffer, &length);
    RF_DevBeepLed(0x49, 0x09);
    RF_14443A_Find(1, &info);
    RF_M1_AuthSector(4, 0x60, 0x80, key);
    RF_M1_ReadBlock(4, buffer, 4);
    RF_M1_WriteBlock(5, block, 1);
    RF_M1_ValueInit(6, 1000);
    RF_M1_ValueIncrement(6, 5);
    RF_M1_ValueRead(6, &length);
    RF_14443A_Halt();
    RF_14443A_Find(0x80, &info);
    RF_UL_ReadPage(14, 4, buffer);
    const std::uint8_t pages[64] = {0xCA, 0xFE, 0xBA, 0xBE};
    RF_UL_WritPage(4, idReader ? 1 : 16, pages);
    RF_14443_RST(0x09, buffer, &shortLength);
    std::uint8_t apdu[512] = {0x00, 0x84, 0x00, 0x00, 0x08};
    // Earlier calls used length for their own output, so it is set again to the five command bytes
    // in apdu.
    length = 5;
    RF_14443_COS(apdu, &length);
    RF_SAM1_RST(0, 0, buffer, &shortLength);
    // Passed to the inventory first, then to the read, write and system information calls to
    // address the card.
    std::uint8_t uid[8] = {};
    std::uint8_t dsfid = 0, a = 0, b = 0, c = 0;
    RF_15693_Inventory(0, &dsfid, uid);
    RF_15693_ReadBlock(0, 0, uid, buffer, &length);
    RF_15693_WriteBlock(1, 0, uid, block);
    RF_15693_GetSystemInfor(uid, &a, &b, &c);
    if (idReader) {
        std::uint8_t text[256], photo[1024];
        std::int32_t photoLength = 0;
        RF_IDCard_ReadInfo(text, photo, &photoLength);
    }
}

// The output reports of a frame, in the HID harness's format (a length byte before each).
Bytes Reports(const Bytes& frame, bool protocol2) {
    Bytes out;
    auto add = [&](Bytes report) {
        // Pads every report to 65 bytes, so the length byte is 65 and never reaches a value that
        // would not fit.
        report.resize(65, 0x00);
        out.push_back(static_cast<std::uint8_t>(report.size()));
        out.insert(out.end(), report.begin(), report.end());
    };
    // Protocol 1 puts the frame's first byte in the report ID position, so the first report holds
    // 65 frame bytes; protocol 2 puts a zero there and holds 64. Later reports start with a zero
    // under both. A 150-byte frame splits into 65, 64 and 21 bytes, or 64, 64 and 22.
    std::size_t first = protocol2 ? 64 : 65;
    Bytes head = protocol2 ? Bytes{0x00} : Bytes{};
    head.insert(head.end(), frame.begin(), frame.begin() + static_cast<long>(std::min(first, frame.size())));
    add(head);
    for (std::size_t at = first; at < frame.size(); at += 64) {
        Bytes next{0x00};
        next.insert(next.end(), frame.begin() + static_cast<long>(at),
                    frame.begin() + static_cast<long>(std::min(frame.size(), at + 64)));
        add(next);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    ::mkdir(out.c_str(), 0755);
    lumarcsim::Simulator sim;
    std::string error;
    if (!sim.Start({}, &error)) {
        std::fprintf(stderr, "seed: simulator: %s\n", error.c_str());
        return 1;
    }
    ::setenv("LUMARC_SERIAL_PORTS", sim.SerialPath().c_str(), 1);
    ::setenv("LUMARC_HID_SOCKETS", sim.HidSocketPath().c_str(), 1);
    // Kept outside the loop: both HID links write to one directory, and a restart at 0 would
    // overwrite the first link's seeds.
    int serial = 0, hid = 0;
    struct Link {
        bool hid;
        int protocol;
    };
    for (const Link link : {Link{false, 1}, Link{true, 1}, Link{true, 2}}) {
        if (!Connect(sim, link.hid, link.protocol)) {
            std::fprintf(stderr, "seed: cannot connect to the simulator\n");
            return 1;
        }
        // Drops whatever was recorded while connecting, so the seeds start with the round itself.
        sim.ClearFrames();
        Round(link.protocol == 2);
        RF_DisconnectDev();
        Bytes stream;
        for (const auto& frame : sim.Frames()) {
            if (!link.hid) {
                // One frame per chunk header (chunks of at most 64 bytes, no pause).
                Bytes seed;
                for (std::size_t at = 0; at < frame.raw.size(); at += 64) {
                    std::size_t n = std::min<std::size_t>(64, frame.raw.size() - at);
                    // n is 1 to 64, so n - 1 fits bits 0-5 and leaves the pause bits zero. A
                    // 150-byte frame gets headers 63, 63 and 21.
                    seed.push_back(static_cast<std::uint8_t>(n - 1));
                    seed.insert(seed.end(), frame.raw.begin() + static_cast<long>(at),
                                frame.raw.begin() + static_cast<long>(at + n));
                }
                Save(out + "/fuzz_sim_serial", serial++, seed);
                stream.insert(stream.end(), seed.begin(), seed.end());
            } else {
                // The layout follows the protocol recorded with the frame, not the one the link
                // asked for.
                Bytes seed = Reports(frame.raw, frame.protocol == lumarcsim::Protocol::IdReader);
                Save(out + "/fuzz_sim_hid", hid++, seed);
                stream.insert(stream.end(), seed.begin(), seed.end());
            }
        }
        // One more seed holds the link's whole conversation. Joining works because the format is a
        // plain run of length-prefixed records. It takes the next number, so the totals printed
        // below include it.
        Save(out + (link.hid ? "/fuzz_sim_hid" : "/fuzz_sim_serial"), link.hid ? hid++ : serial++,
             stream);
    }
    std::printf("seed: %d serial and %d HID request seeds in %s\n", serial, hid, out.c_str());
    return 0;
}
