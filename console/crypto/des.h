// DES (FIPS 46-3) and two-key triple DES in ECB and CBC, in place on the caller's buffer.
//
// The engine allocates nothing and keeps no state: round keys are derived inside every block
// operation. Blocks and keys use the standard's bit order (bit 1 is the most significant bit of
// byte 0). Parity bits of keys are ignored. No padding is ever added or removed.
#pragma once

#include <cstdint>

enum class DesMode : std::uint8_t {
    Encrypt = 1,
    Decrypt = 2,
};

// Result of the buffer operations.
inline constexpr std::uint8_t kDesOk = 0;
inline constexpr std::uint8_t kDesLengthError = 0xFF;  // length not a multiple of 8

inline constexpr std::uint32_t kDesBlockSize = 8;
inline constexpr std::uint32_t kDesKeySize = 8;
inline constexpr std::uint32_t kTripleDesKeySize = 16;

// One 8-byte block, replaced by its result. key: 8 bytes.
void DesBlock(DesMode mode, const std::uint8_t* key, std::uint8_t* block);

// ECB over `length` bytes of `data`. On a length that is not a multiple of 8 nothing is
// touched and kDesLengthError is returned. key: 8 bytes, or 16 bytes (K1 K2, third key K1)
// for the triple variants.
std::uint8_t DesEcb(DesMode mode, const std::uint8_t* key, std::uint32_t length,
                    std::uint8_t* data);
std::uint8_t TripleDesEcb(DesMode mode, const std::uint8_t* key, std::uint32_t length,
                          std::uint8_t* data);

// CBC over `length` bytes of `data` with the 8-byte vector `iv`. On success the vector holds
// the last ciphertext block, so the next call continues the chain. On a length error neither
// data nor vector is touched.
std::uint8_t DesCbc(DesMode mode, const std::uint8_t* key, std::uint8_t* iv, std::uint32_t length,
                    std::uint8_t* data);
std::uint8_t TripleDesCbc(DesMode mode, const std::uint8_t* key, std::uint8_t* iv,
                          std::uint32_t length, std::uint8_t* data);
