/*
 * Builds and parses the frames of two protocols and cuts incoming HID reports and serial bytes
 * into whole frames. Both protocols carry a big-endian length and end in an XOR checksum, but they
 * count different bytes in the length, and protocol 2 keeps its preamble out of the checksum. The
 * HID and serial readers hold partial input between calls and check only the length; a frame's
 * checksum is tested when it is parsed. The encoders write the length first and the checksum last,
 * since it covers everything else.
 */
#include "frames.h"

#include <algorithm>

namespace lumarcsim {

namespace {
std::uint8_t Xor(std::span<const std::uint8_t> b) {
    std::uint8_t x = 0;
    for (auto v : b)
        x ^= v;
    return x;
}
}  // namespace

// LEN counts itself, the sequence, the command and the data, but not the checksum. In 00 05 01 12
// 04 12 LEN is 5, the frame has 6 bytes and the data is 04. Sequence and command are filled in
// even when the length is wrong.
Request ParseP1(std::span<const std::uint8_t> f) {
    Request r;
    if (f.size() < 5)
        return r;
    std::size_t len = static_cast<std::size_t>(f[0] << 8 | f[1]);
    r.sequence = f[2];
    r.command = f[3];
    if (len < 4 || len + 1 != f.size())
        return r;
    r.data.assign(f.begin() + 4, f.begin() + static_cast<long>(len));
    // XOR over a frame including its checksum is 0 when the two agree.
    r.intact = Xor(f) == 0;
    return r;
}

// Here LEN counts the two command bytes, the data and the checksum, so the least is 3 and the
// whole frame is LEN + 7 bytes.
Request ParseP2(std::span<const std::uint8_t> f) {
    Request r;
    if (f.size() < 10)
        return r;
    std::size_t len = static_cast<std::size_t>(f[5] << 8 | f[6]);
    r.command = static_cast<std::uint16_t>(f[7] << 8 | f[8]);
    if (len < 3 || len + 7 != f.size())
        return r;
    r.data.assign(f.begin() + 9, f.end() - 1);
    r.intact = Xor(f.subspan(5)) == 0;
    return r;
}

Bytes EncodeP1(std::uint8_t command, std::uint8_t sequence, std::uint8_t status,
               std::span<const std::uint8_t> data) {
    // A refusal carries one status byte and drops the data. Its command comes back inverted, 0x12
    // as 0xED.
    const std::size_t n = status == 0 ? data.size() : 1;
    Bytes f(4 + n + 1, 0);
    f[0] = static_cast<std::uint8_t>((4 + n) >> 8);
    f[1] = static_cast<std::uint8_t>(4 + n);
    f[2] = sequence;
    if (status == 0) {
        f[3] = command;
        std::copy(data.begin(), data.end(), f.begin() + 4);
    } else {
        f[3] = static_cast<std::uint8_t>(command ^ 0xFF);
        f[4] = status;
    }
    FixChecksumP1(f);
    return f;
}

Bytes EncodeP2(std::uint8_t sw3, std::span<const std::uint8_t> data) {
    Bytes f(kPreamble, kPreamble + 5);
    // Three status bytes, the data and the checksum; without data LEN is 4 and the frame 11 bytes
    // long.
    std::size_t len = 3 + data.size() + 1;
    f.push_back(static_cast<std::uint8_t>(len >> 8));
    f.push_back(static_cast<std::uint8_t>(len));
    f.push_back(0x00);
    f.push_back(0x00);
    f.push_back(sw3);
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0);
    FixChecksumP2(f);
    return f;
}

void FixChecksumP1(Bytes& f) {
    f.back() = 0;
    // Covers all but the last byte, so the frame must already have room for the checksum.
    f.back() = Xor(std::span<const std::uint8_t>(f).first(f.size() - 1));
}

void FixChecksumP2(Bytes& f) {
    f.back() = 0;
    // Leaves out the five preamble bytes and the checksum, hence size - 6.
    f.back() = Xor(std::span<const std::uint8_t>(f).subspan(5, f.size() - 6));
}

std::optional<HidReassembler::Frame> HidReassembler::Feed(std::span<const std::uint8_t> r) {
    // A report continues a frame only while one is incomplete and the report starts with 0.
    // Anything else starts afresh and discards a half-collected frame.
    const bool continuation =
        expected_ > 0 && frame_.size() < expected_ && !r.empty() && r[0] == 0x00;
    if (continuation) {
        // Takes no more than is missing. A frame with LEN 100 needs 101 bytes: 65 come with the
        // first full report and 36 with the second, whose remaining bytes are padding.
        const std::size_t take = std::min(r.size() - 1, expected_ - frame_.size());
        frame_.insert(frame_.end(), r.begin() + 1, r.begin() + 1 + static_cast<long>(take));
    } else {
        frame_.clear();
        expected_ = 0;
        protocol2_ = r.size() >= 8 && std::equal(kPreamble, kPreamble + 5, r.begin() + 1);
        if (protocol2_) {
            expected_ = static_cast<std::size_t>(r[6] << 8 | r[7]) + 7;
            frame_.assign(r.begin() + 1,
                          r.begin() + static_cast<long>(std::min(r.size(), kReportSize)));
        } else if (r.size() >= 2) {
            // This report carries frame bytes 0 to 64; each further one report ID 0 and the
            // next 64.
            expected_ = static_cast<std::size_t>(r[0] << 8 | r[1]) + 1;
            frame_.assign(r.begin(), r.begin() + static_cast<long>(std::min(r.size(), kReportSize)));
        }
        if (expected_ < 5 || expected_ > kMaxFrame) {
            expected_ = 0;  // not a frame of either protocol
            frame_.clear();
            return std::nullopt;
        }
    }
    if (frame_.size() < expected_)
        return std::nullopt;
    // Cuts the padding of a frame that ended within its first report.
    frame_.resize(expected_);
    Frame done{std::move(frame_), protocol2_};
    frame_.clear();
    expected_ = 0;
    return done;
}

void SerialDeframer::Feed(std::span<const std::uint8_t> bytes, Clock::time_point at) {
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    // One arrival time per byte, so that in_ and arrival_ stay the same length; DropFront must
    // shorten both.
    arrival_.insert(arrival_.end(), bytes.size(), at);
}

void SerialDeframer::DropFront(std::size_t n) {
    in_.erase(in_.begin(), in_.begin() + static_cast<long>(n));
    arrival_.erase(arrival_.begin(), arrival_.begin() + static_cast<long>(n));
}

// Returns the next whole frame, or nothing if more bytes are needed. In that case expires tells
// when to call again; it stays empty when no input is waiting.
std::optional<SerialDeframer::Frame> SerialDeframer::Next(Clock::time_point now,
                                                          std::chrono::nanoseconds byteTime,
                                                          std::chrono::nanoseconds margin,
                                                          std::optional<Clock::time_point>* expires) {
    expires->reset();
    while (!in_.empty()) {
        // Two bytes are needed before LEN is known.
        std::size_t need = 2;
        if (in_.size() >= 2) {
            const std::size_t len = static_cast<std::size_t>(in_[0] << 8 | in_[1]);
            if (len < 4 || len + 1 > kMaxFrame) {
                DropFront(1);  // not a frame start: resynchronise
                continue;
            }
            need = len + 1;
        }
        if (in_.size() < need) {
            // Counted from the arrival of the first byte. With LEN 10 the frame has 11 byte times
            // plus the margin to arrive.
            const auto deadline = arrival_.front() + byteTime * static_cast<long>(need) + margin;
            if (now < deadline) {
                *expires = deadline;
                return std::nullopt;
            }
            // Only one byte is given up, since a real frame may begin within the rest.
            DropFront(1);
            continue;
        }
        Frame f{Bytes(in_.begin(), in_.begin() + static_cast<long>(need)), arrival_.front()};
        // Bytes after the frame stay queued for the next call.
        DropFront(need);
        return f;
    }
    return std::nullopt;
}

}  // namespace lumarcsim
