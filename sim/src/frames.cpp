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
    r.intact = Xor(f) == 0;
    return r;
}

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
    f.back() = Xor(std::span<const std::uint8_t>(f).first(f.size() - 1));
}

void FixChecksumP2(Bytes& f) {
    f.back() = 0;
    f.back() = Xor(std::span<const std::uint8_t>(f).subspan(5, f.size() - 6));
}

}  // namespace lumarcsim
