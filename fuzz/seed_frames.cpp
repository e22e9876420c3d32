// Writes seed inputs for the exchange harnesses from the simulator's real reply frames: runs a
// round of commands through the library against the in-process simulator on each transport,
// with and without faults, and stores every reply the simulator sent in the harness's format
// (command byte, capacity / 10, request length, then the reader's bytes).
//
// Usage: fuzz_seed_frames OUTDIR  (creates OUTDIR/<harness>/sim_NNN)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumarc.h"
#include "lumarcsim/simulator.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Looks the path up in the device table as it stood at the last refresh, so RF_RefreshDev must
// have run first. An unlisted path gives -1, which the callers' cast turns into 0xFFFFFFFF.
int Index(const std::string& path) {
    for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        if (path == RF_GetDevPath(i)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The directory must already exist. A file that cannot be opened is passed over without a message,
// and the callers count it all the same.
void Save(const std::string& dir, int n, const Bytes& bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "/sim_%03d", n);
    if (FILE* f = std::fopen((dir + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The reply data the exports decode, as the simulator's cards answer (harness fuzz_decoders:
// selector byte, then the data), and the virtual HID device's own answers to the same requests
// (harness fuzz_virtual_hid: a length byte before each answer, 255 for the rest).
int SeedDecoders(const std::string& out, lumarcsim::Simulator& sim) {
    const std::string decoders = out + "/fuzz_decoders";
    const std::string hid = out + "/fuzz_virtual_hid";
    ::mkdir(decoders.c_str(), 0755);
    ::mkdir(hid.c_str(), 0755);
    struct Seed {
        int protocol;
        Bytes request;
        uint8_t selector;
    };
    const Bytes vicc{0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, 0xE0};
    // Request 0x3C carries the card's eight UID bytes as its data, nine bytes in all.
    Bytes systemInfo{0x3C};
    systemInfo.insert(systemInfo.end(), vicc.begin(), vicc.end());
    // Grouped by protocol, three seeds and then four, so the loop reconnects just once after its
    // first connection.
    const Seed seeds[] = {
        {1, {0x10, 0x01}, 0}, {1, {0x30, 0x00}, 2}, {1, systemInfo, 1},      {2, {0x20, 0x01}, 3},
        {2, {0x20, 0x02}, 3}, {2, {0x30, 0x01}, 3}, {2, {0x30, 0x10}, 0x83},
    };
    int n = 0;
    // 0 matches no seed's protocol, which makes the first pass connect.
    int connected = 0;
    for (const Seed& seed : seeds) {
        if (seed.protocol != connected) {
            RF_DisconnectDev();
            if (RF_ConnectDev(static_cast<uint32_t>(Index(sim.HidSocketPath())), "",
                              seed.protocol) != 0) {
                return n;
            }
            connected = seed.protocol;
        }
        // Without this, frames.back() below could be the frame of an earlier request.
        sim.ClearFrames();
        Bytes reply(2560);
        int32_t length = 0;
        // A refused request leaves n alone, so the numbering has no gaps.
        if (RF_Data_Transcive(seed.request.data(), static_cast<int32_t>(seed.request.size()),
                              reply.data(), &length) != 0) {
            continue;
        }
        Bytes input{seed.selector};
        input.insert(input.end(), reply.begin(), reply.begin() + length);
        Save(decoders, n, input);
        const auto frames = sim.Frames();
        if (!frames.empty()) {
            // Two answers in the harness's format: length 2 holds 'O' and status 0, which accepts
            // the output report; length 255 then takes the rest of the input, 'I', status 0 and
            // the reply frame.
            Bytes answers{2, 'O', 0, 255, 'I', 0};
            answers.insert(answers.end(), frames.back().reply.begin(), frames.back().reply.end());
            Save(hid, n, answers);
        }
        // One number serves both directories, so files with the same number come from the same
        // request.
        ++n;
    }
    RF_DisconnectDev();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    lumarcsim::Simulator sim;
    std::string error;
    if (!sim.Start({}, &error)) {
        std::fprintf(stderr, "seed: simulator: %s\n", error.c_str());
        return 1;
    }
    ::setenv("LUMARC_SERIAL_PORTS", sim.SerialPath().c_str(), 1);
    ::setenv("LUMARC_HID_SOCKETS", sim.HidSocketPath().c_str(), 1);
    // Has to follow both setenv calls: the refresh builds the table from those lists, and Index
    // sees only the table.
    RF_RefreshDev();

    // Raw requests: command (two bytes under protocol 2) and data.
    const std::vector<Bytes> p1 = {{0xF1},       {0x05, 0x00}, {0x10, 0x01}, {0x1A, 0x04},
                                   {0x41, 0x00}, {0x46},       {0x31, 0x26}, {0x68}};
    const std::vector<Bytes> p2 = {{0x20, 0x01}, {0x20, 0x02}, {0xF0, 0xF1}, {0xF0, 0x05, 0x00}};
    // requests is a reference, so p1 and p2 must outlive the runs; path is a copy of its own.
    struct Run {
        const char* harness;
        const std::string path;
        const char* mode;
        int protocol;
        const std::vector<Bytes>& requests;
    };
    const Run runs[] = {{"fuzz_serial_exchange", sim.SerialPath(), "115200,N,8,1", 1, p1},
                        {"fuzz_hid_exchange", sim.HidSocketPath(), "", 1, p1},
                        {"fuzz_id_reader_exchange", sim.HidSocketPath(), "", 2, p2}};
    const lumarcsim::FaultKind faults[] = {
        lumarcsim::FaultKind::BadChecksum, lumarcsim::FaultKind::WrongEcho,
        lumarcsim::FaultKind::ShortLen, lumarcsim::FaultKind::LongLen,
        lumarcsim::FaultKind::ReaderStatus};

    int written = 0;
    for (const Run& run : runs) {
        const std::string dir = out + "/" + run.harness;
        ::mkdir(out.c_str(), 0755);
        ::mkdir(dir.c_str(), 0755);
        if (RF_ConnectDev(static_cast<uint32_t>(Index(run.path)), run.mode, run.protocol) != 0) {
            std::fprintf(stderr, "seed: cannot connect %s\n", run.path.c_str());
            return 1;
        }
        int n = 0;
        // Round 0 is fault-free and rounds 1 to 5 take faults[0] to faults[4]. With the eight
        // requests of p1 that makes at most 48 seeds for a run.
        for (int round = 0; round <= static_cast<int>(std::size(faults)); ++round) {
            for (const Bytes& request : run.requests) {
                sim.ClearFrames();
                if (round > 0) {
                    lumarcsim::Fault f;
                    f.kind = faults[round - 1];
                    f.readerStatus = 0xFF;
                    // Injected again before each request, so that every request of the round meets
                    // the fault.
                    sim.InjectFault(f);
                }
                std::vector<uint8_t> reply(2560);
                int32_t length = 0;
                // The result is ignored on purpose: a faulty reply may well fail here, yet its
                // frame is the seed wanted.
                RF_Data_Transcive(request.data(), static_cast<int32_t>(request.size()),
                                  reply.data(), &length);
                const auto frames = sim.Frames();
                if (frames.empty() || frames.back().reply.empty()) {
                    continue;
                }
                const bool p2 = run.protocol == 2;
                const size_t dataLength = request.size() - (p2 ? 2 : 1);
                // {0x10, 0x01} under protocol 1 gives 10 FF 01 before the reply. {0xF0, 0x05,
                // 0x00} under protocol 2 gives 05 FF 01, as only the second command byte is kept.
                // 0xFF stands for a capacity of 2550, within the 2560 bytes used above.
                Bytes seed{request[p2 ? 1 : 0], 0xFF, static_cast<uint8_t>(dataLength)};
                seed.insert(seed.end(), frames.back().reply.begin(), frames.back().reply.end());
                Save(dir, n++, seed);
                ++written;
            }
        }
        RF_DisconnectDev();
    }
    // Comes after the loop because SeedDecoders makes only its own subdirectories; the loop has
    // created OUTDIR and closed its last connection.
    written += SeedDecoders(out, sim);
    std::printf("seed: %d inputs in %s\n", written, out.c_str());
    return written > 0 ? 0 : 1;
}
