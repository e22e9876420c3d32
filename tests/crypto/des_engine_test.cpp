/*
 * Checks the DES engine against published answers, against OpenSSL on random input, and against
 * rules that must hold between its own functions. The engine works in place: each call overwrites
 * the data buffer, and the CBC calls also overwrite the vector with the last ciphertext block. The
 * tests therefore keep the original bytes aside and set the vector again before each independent
 * CBC call. Keys, data and results pass through the hex helpers, while the random tests draw their
 * bytes from a fixture with a fixed seed.
 */
#include "des.h"

#include <openssl/des.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns each pair of digits into one byte, so "1A2B" gives 0x1A, 0x2B. A last digit without a
// partner is dropped, and an empty string gives no bytes. std::stoul throws if a pair does not
// start with a hex digit.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Writes upper-case digits without blanks, high half first: 0x5A becomes "5A". Expected strings
// compared with this result must be written the same way.
std::string ToHex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

// The engine takes lengths as 32-bit numbers; the explicit cast keeps the narrowing from size_t in
// one place.
std::uint32_t Size(const Bytes& bytes) {
    return static_cast<std::uint32_t>(bytes.size());
}

// One key, one plaintext block and its ciphertext, each as 16 hex digits. Plain and cipher must be
// upper case, because they are compared with ToHex() output.
struct KnownAnswer {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Single-DES known answers: the variable plaintext, variable key, permutation and
// substitution tables of the NBS/NIST validation suite, and other classic published pairs.
constexpr KnownAnswer kSingleDes[] = {
    // variable plaintext, key 0101010101010101
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "2000000000000000", "2E8653104F3834EA"},
    {"0101010101010101", "1000000000000000", "4BD388FF6CD81D4F"},
    {"0101010101010101", "0800000000000000", "20B9E767B2FB1456"},
    {"0101010101010101", "0400000000000000", "55579380D77138EF"},
    {"0101010101010101", "0200000000000000", "6CC5DEFAAF04512F"},
    {"0101010101010101", "0100000000000000", "0D9F279BA5D87260"},
    {"0101010101010101", "0080000000000000", "D9031B0271BD5A0A"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    // variable key, plaintext 0
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"2001010101010101", "0000000000000000", "7AD16FFB79C45926"},
    {"1001010101010101", "0000000000000000", "D3746294CA6A6CF3"},
    {"0801010101010101", "0000000000000000", "809F5F873C1FD761"},
    {"0401010101010101", "0000000000000000", "C02FAFFEC989D1FC"},
    {"0201010101010101", "0000000000000000", "4615AA1D33E72F10"},
    // permutation operation, plaintext 0
    {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"1007103489988020", "0000000000000000", "0C0CC00C83EA48FD"},
    {"10071034C8980120", "0000000000000000", "83BC8EF3A6570183"},
    {"1046103489988020", "0000000000000000", "DF725DCAD94EA2E9"},
    // substitution tables
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
    // other published pairs
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
    {"1111111111111111", "1111111111111111", "F40379AB9E0EC533"},
    {"0123456789ABCDEF", "1111111111111111", "17668DFC7292532D"},
    {"1111111111111111", "0123456789ABCDEF", "8A5AE1F81AB8F2DD"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4"},
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
};

// Decryption starts from the block that encryption has just produced, so each row tests both
// directions and the round trip. EXPECT rather than ASSERT lets the remaining rows run after a
// mismatch, and the trace names the row.
TEST(DesBlock, KnownAnswersBothWays) {
    for (const KnownAnswer& kat : kSingleDes) {
        SCOPED_TRACE(std::string(kat.key) + " / " + kat.plain);
        const Bytes key = FromHex(kat.key);
        Bytes block = FromHex(kat.plain);
        DesBlock(DesMode::Encrypt, key.data(), block.data());
        EXPECT_EQ(ToHex(block), kat.cipher);
        DesBlock(DesMode::Decrypt, key.data(), block.data());
        EXPECT_EQ(ToHex(block), kat.plain);
    }
}

// "Now is the time for all " with key 0123456789ABCDEF and vector 1234567890ABCDEF: the
// worked examples of the DES modes of operation.
const std::string kNowIsTheTime = "4E6F77206973207468652074696D6520666F7220616C6C20";

// ECB and CBC run on the same three blocks. The ECB round trip must bring the plaintext back,
// because the CBC part goes on with the same buffer.
TEST(DesModes, PublishedEcbAndCbcExamples) {
    const Bytes key = FromHex("0123456789ABCDEF");

    Bytes data = FromHex(kNowIsTheTime);
    ASSERT_EQ(DesEcb(DesMode::Encrypt, key.data(), Size(data), data.data()), kDesOk);
    EXPECT_EQ(ToHex(data), "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
    ASSERT_EQ(DesEcb(DesMode::Decrypt, key.data(), Size(data), data.data()), kDesOk);
    EXPECT_EQ(ToHex(data), kNowIsTheTime);

    Bytes iv = FromHex("1234567890ABCDEF");
    // Encryption replaces iv with the last ciphertext block, which is what a following call would
    // need to continue the chain.
    ASSERT_EQ(DesCbc(DesMode::Encrypt, key.data(), iv.data(), Size(data), data.data()), kDesOk);
    EXPECT_EQ(ToHex(data), "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6");
    EXPECT_EQ(ToHex(iv), "683788499A7C05F6");  // the last ciphertext block

    // The encryption above has changed iv, so the starting vector must be set again. Otherwise the
    // first decrypted block would come out wrong.
    iv = FromHex("1234567890ABCDEF");
    ASSERT_EQ(DesCbc(DesMode::Decrypt, key.data(), iv.data(), Size(data), data.data()), kDesOk);
    EXPECT_EQ(ToHex(data), kNowIsTheTime);
    // Decryption leaves the last block of its ciphertext input here, not of the plaintext. Since
    // data is overwritten in place, that block has to be kept before it is decrypted.
    EXPECT_EQ(ToHex(iv), "683788499A7C05F6");
}

// A 16-byte key holds two DES keys, used as encrypt with the first, decrypt with the second,
// encrypt with the first again. With equal halves the middle step undoes the first, so the last
// row expects the same ciphertext as single DES.
TEST(TripleDes, PublishedTwoKeyExamples) {
    struct Case {
        const char* key;
        std::string plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0123456789ABCDEFFEDCBA9876543210", kNowIsTheTime,
         "D80A0D8B2BAE5E4E6A0094171ABCFC2775D2235A706E232C"},
        {"0123456789ABCDEF23456789ABCDEF01",
         "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51",
         "06EDE3D82884090AFF322C19F0518486730576972A666E58B6C88CF107340D3D"},
        // equal halves: single DES
        {"0123456789ABCDEF0123456789ABCDEF", kNowIsTheTime,
         "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Bytes key = FromHex(c.key);
        Bytes data = FromHex(c.plain);
        ASSERT_EQ(TripleDesEcb(DesMode::Encrypt, key.data(), Size(data), data.data()), kDesOk);
        EXPECT_EQ(ToHex(data), c.cipher);
        ASSERT_EQ(TripleDesEcb(DesMode::Decrypt, key.data(), Size(data), data.data()), kDesOk);
        EXPECT_EQ(ToHex(data), c.plain);
    }
}

// The length has to be checked before any block is processed. All four functions must return the
// error and leave both data and vector as they were.
TEST(DesModes, LengthNotMultipleOfEightTouchesNothing) {
    const Bytes key = FromHex("0123456789ABCDEFFEDCBA9876543210");
    const Bytes original = FromHex("00112233445566778899AABBCCDDEEFF");
    const Bytes originalIv = FromHex("1234567890ABCDEF");
    for (DesMode mode : {DesMode::Encrypt, DesMode::Decrypt}) {
        // 1 and 7 are less than a block; 9, 12 and 15 hold one whole block and a rest. The longer
        // ones catch an engine that handles the whole blocks first and only then notices the rest.
        for (std::uint32_t length : {1U, 7U, 9U, 12U, 15U}) {
            SCOPED_TRACE(length);
            // Fresh copies for each length, so a change made by one case cannot affect the next.
            Bytes data = original;
            Bytes iv = originalIv;
            EXPECT_EQ(DesEcb(mode, key.data(), length, data.data()), kDesLengthError);
            EXPECT_EQ(TripleDesEcb(mode, key.data(), length, data.data()), kDesLengthError);
            EXPECT_EQ(DesCbc(mode, key.data(), iv.data(), length, data.data()), kDesLengthError);
            EXPECT_EQ(TripleDesCbc(mode, key.data(), iv.data(), length, data.data()),
                      kDesLengthError);
            EXPECT_EQ(data, original);
            EXPECT_EQ(iv, originalIv);
        }
    }
}

// Zero is a multiple of eight, so it is a valid length and not a kDesLengthError.
TEST(DesModes, ZeroLengthSucceedsAndTouchesNothing) {
    const Bytes key = FromHex("0123456789ABCDEFFEDCBA9876543210");
    const Bytes originalIv = FromHex("1234567890ABCDEF");
    // A single byte is enough as the buffer, since a call with length 0 may not write to it. The
    // same byte and vector serve both modes and are compared once at the end.
    std::uint8_t sentinel = 0x5A;
    Bytes iv = originalIv;
    for (DesMode mode : {DesMode::Encrypt, DesMode::Decrypt}) {
        EXPECT_EQ(DesEcb(mode, key.data(), 0, &sentinel), kDesOk);
        EXPECT_EQ(TripleDesEcb(mode, key.data(), 0, &sentinel), kDesOk);
        EXPECT_EQ(DesCbc(mode, key.data(), iv.data(), 0, &sentinel), kDesOk);
        EXPECT_EQ(TripleDesCbc(mode, key.data(), iv.data(), 0, &sentinel), kDesOk);
    }
    EXPECT_EQ(sentinel, 0x5A);
    EXPECT_EQ(iv, originalIv);
}

// Source of random keys, vectors and data. GoogleTest builds a new fixture for each test, so each
// one starts again from the same seed and does not depend on which tests ran before it. Adding or
// moving a draw inside a test changes the values that follow it.
class RandomCases : public ::testing::Test {
  protected:
    Bytes RandomBytes(std::size_t count) {
        Bytes out(count);
        for (auto& b : out) {
            b = static_cast<std::uint8_t>(byte_(engine_));
        }
        return out;
    }
    // 8 to 256 bytes, the page's largest buffer.
    Bytes RandomData() { return RandomBytes(8 * static_cast<std::size_t>(blocks_(engine_))); }

    std::mt19937 engine_{20261215};
    std::uniform_int_distribution<int> byte_{0, 255};
    // At least one block: the CBC checks take the last eight bytes of the data, which an empty
    // buffer would not have.
    std::uniform_int_distribution<int> blocks_{1, 32};
};

// DES_cblock is an array type and cannot be assigned, so the eight key bytes are copied.
void CopyKey(const std::uint8_t* from, DES_cblock* to) {
    std::memcpy(to, from, 8);
}

// OpenSSL's reference results; set_key_unchecked leaves parity alone, as our engine does.
Bytes ReferenceEcb(bool encrypt, const Bytes& key, const Bytes& data) {
    DES_cblock k1;
    DES_cblock k2;
    DES_key_schedule s1;
    DES_key_schedule s2;
    CopyKey(key.data(), &k1);
    DES_set_key_unchecked(&k1, &s1);
    // The key length alone selects the algorithm. With 8 bytes, k2 and s2 are never filled and
    // never used.
    if (key.size() == 16) {
        CopyKey(key.data() + 8, &k2);
        DES_set_key_unchecked(&k2, &s2);
    }
    Bytes out(data.size());
    // ECB treats each block on its own, so the blocks are simply walked through. The data length
    // must be a multiple of 8, or the last memcpy would read past the end.
    for (std::size_t i = 0; i < data.size(); i += 8) {
        DES_cblock in;
        DES_cblock result;
        std::memcpy(in, data.data() + i, 8);
        if (key.size() == 16) {
            // Passing s1 again as the third schedule gives two-key triple DES.
            DES_ecb3_encrypt(&in, &result, &s1, &s2, &s1, encrypt ? DES_ENCRYPT : DES_DECRYPT);
        } else {
            DES_ecb_encrypt(&in, &result, &s1, encrypt ? DES_ENCRYPT : DES_DECRYPT);
        }
        std::memcpy(out.data() + i, result, 8);
    }
    return out;
}

Bytes ReferenceCbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& data) {
    DES_cblock k1;
    DES_cblock k2;
    DES_cblock vector;
    DES_key_schedule s1;
    DES_key_schedule s2;
    CopyKey(key.data(), &k1);
    DES_set_key_unchecked(&k1, &s1);
    // OpenSSL updates the vector it is given, so it works on a copy and the caller's iv stays
    // usable.
    std::memcpy(vector, iv.data(), 8);
    Bytes out(data.size());
    const int enc = encrypt ? DES_ENCRYPT : DES_DECRYPT;
    if (key.size() == 16) {
        CopyKey(key.data() + 8, &k2);
        DES_set_key_unchecked(&k2, &s2);
        DES_ede3_cbc_encrypt(data.data(), out.data(), static_cast<long>(data.size()), &s1, &s2, &s1,
                             &vector, enc);
    } else {
        DES_ncbc_encrypt(data.data(), out.data(), static_cast<long>(data.size()), &s1, &vector,
                         enc);
    }
    return out;
}

// 300 rounds with both key sizes make 600 cases. Each is run in ECB and CBC, encrypting,
// decrypting back, and decrypting the plain bytes as if they were ciphertext. The ASSERTs stop at
// the first mismatch, since the later steps build on the earlier results.
TEST_F(RandomCases, AgreeWithOpenSsl) {
    for (int round = 0; round < 300; ++round) {
        for (std::size_t keySize : {kDesKeySize, kTripleDesKeySize}) {
            const Bytes key = RandomBytes(keySize);
            const Bytes plain = RandomData();
            const Bytes startIv = RandomBytes(8);
            // Holds the full input in hex, so a failing case can be repeated by itself.
            SCOPED_TRACE("key " + ToHex(key) + " iv " + ToHex(startIv) + " data " + ToHex(plain));
            const bool triple = keySize == kTripleDesKeySize;

            Bytes data = plain;
            ASSERT_EQ(triple ? TripleDesEcb(DesMode::Encrypt, key.data(), Size(data), data.data())
                             : DesEcb(DesMode::Encrypt, key.data(), Size(data), data.data()),
                      kDesOk);
            ASSERT_EQ(data, ReferenceEcb(true, key, plain));
            ASSERT_EQ(triple ? TripleDesEcb(DesMode::Decrypt, key.data(), Size(data), data.data())
                             : DesEcb(DesMode::Decrypt, key.data(), Size(data), data.data()),
                      kDesOk);
            ASSERT_EQ(data, plain);
            // Decrypting arbitrary bytes must agree too, not only our own ciphertext.
            data = plain;
            (triple ? TripleDesEcb : DesEcb)(DesMode::Decrypt, key.data(), Size(data), data.data());
            ASSERT_EQ(data, ReferenceEcb(false, key, plain));

            data = plain;
            Bytes iv = startIv;
            // The single and triple functions share one signature, so the condition can pick the
            // function and the arguments are written once.
            ASSERT_EQ((triple ? TripleDesCbc : DesCbc)(DesMode::Encrypt, key.data(), iv.data(),
                                                       Size(data), data.data()),
                      kDesOk);
            ASSERT_EQ(data, ReferenceCbc(true, key, startIv, plain));
            ASSERT_EQ(iv, Bytes(data.end() - 8, data.end()));
            // Decryption will overwrite data, but the check of the vector after it still needs the
            // last ciphertext block.
            const Bytes cbcCipher = data;
            iv = startIv;
            ASSERT_EQ((triple ? TripleDesCbc : DesCbc)(DesMode::Decrypt, key.data(), iv.data(),
                                                       Size(data), data.data()),
                      kDesOk);
            ASSERT_EQ(data, plain);
            // The same rule as after encryption: the vector ends as the last ciphertext block,
            // whichever way the data went.
            ASSERT_EQ(iv, Bytes(cbcCipher.end() - 8, cbcCipher.end()));
            data = plain;
            iv = startIv;
            (triple ? TripleDesCbc : DesCbc)(DesMode::Decrypt, key.data(), iv.data(), Size(data),
                                             data.data());
            ASSERT_EQ(data, ReferenceCbc(false, key, startIv, plain));
        }
    }
}

// The lowest bit of each DES key byte is a parity bit and takes no part in the cipher. Keys that
// differ only in those bits must give equal results in ECB and, through both halves of the key, in
// triple-DES CBC.
TEST_F(RandomCases, ParityBitsAreIgnored) {
    for (int round = 0; round < 50; ++round) {
        const Bytes key = RandomBytes(16);
        Bytes flipped = key;
        const Bytes mask = RandomBytes(16);
        for (std::size_t i = 0; i < flipped.size(); ++i) {
            // The mask is cut to bit 0, so 0x23 may become 0x22 but the seven key bits above it
            // stay the same.
            flipped[i] ^= mask[i] & 0x01;
        }
        flipped[0] ^= 0x01;  // at least one parity bit differs
        const Bytes plain = RandomData();
        SCOPED_TRACE(ToHex(key) + " vs " + ToHex(flipped));

        Bytes a = plain;
        Bytes b = plain;
        // Single DES reads only the first 8 of these 16 key bytes.
        DesEcb(DesMode::Encrypt, key.data(), Size(a), a.data());
        DesEcb(DesMode::Encrypt, flipped.data(), Size(b), b.data());
        EXPECT_EQ(a, b);

        a = plain;
        b = plain;
        Bytes ivA = FromHex("0011223344556677");
        Bytes ivB = ivA;
        TripleDesCbc(DesMode::Encrypt, key.data(), ivA.data(), Size(a), a.data());
        TripleDesCbc(DesMode::Encrypt, flipped.data(), ivB.data(), Size(b), b.data());
        EXPECT_EQ(a, b);
        EXPECT_EQ(ivA, ivB);
    }
}

// Encrypting, decrypting and encrypting with one key equals encrypting once, and the same holds
// for the reverse direction. The triple functions with a doubled key must therefore match the
// single ones, vector included.
TEST_F(RandomCases, EqualHalvesAreSingleDes) {
    for (int round = 0; round < 50; ++round) {
        const Bytes half = RandomBytes(8);
        Bytes key = half;
        key.insert(key.end(), half.begin(), half.end());
        const Bytes plain = RandomData();
        const Bytes startIv = RandomBytes(8);
        for (DesMode mode : {DesMode::Encrypt, DesMode::Decrypt}) {
            Bytes single = plain;
            Bytes triple = plain;
            DesEcb(mode, half.data(), Size(single), single.data());
            TripleDesEcb(mode, key.data(), Size(triple), triple.data());
            EXPECT_EQ(single, triple);

            single = plain;
            triple = plain;
            Bytes ivSingle = startIv;
            Bytes ivTriple = startIv;
            DesCbc(mode, half.data(), ivSingle.data(), Size(single), single.data());
            TripleDesCbc(mode, key.data(), ivTriple.data(), Size(triple), triple.data());
            EXPECT_EQ(single, triple);
            EXPECT_EQ(ivSingle, ivTriple);
        }
    }
}

// Data may be passed in pieces if the caller hands the same vector on. Each piece must itself be a
// multiple of eight bytes.
TEST_F(RandomCases, ChainingAcrossCallsEqualsOneCall) {
    using Cbc =
        std::uint8_t (*)(DesMode, const std::uint8_t*, std::uint8_t*, std::uint32_t, std::uint8_t*);
    for (int round = 0; round < 50; ++round) {
        for (auto [cbc, keySize] : {std::pair<Cbc, std::size_t>{DesCbc, 8},
                                    std::pair<Cbc, std::size_t>{TripleDesCbc, 16}}) {
            for (DesMode mode : {DesMode::Encrypt, DesMode::Decrypt}) {
                const Bytes key = RandomBytes(keySize);
                const Bytes plain = RandomBytes(16);
                const Bytes startIv = RandomBytes(8);

                Bytes whole = plain;
                Bytes ivWhole = startIv;
                ASSERT_EQ(cbc(mode, key.data(), ivWhole.data(), 16, whole.data()), kDesOk);

                // ivParts is deliberately not reset between the two calls: the first leaves the
                // chaining block in it that the second needs. With startIv again, the second block
                // would differ from the one in whole.
                Bytes parts = plain;
                Bytes ivParts = startIv;
                ASSERT_EQ(cbc(mode, key.data(), ivParts.data(), 8, parts.data()), kDesOk);
                ASSERT_EQ(cbc(mode, key.data(), ivParts.data(), 8, parts.data() + 8), kDesOk);

                EXPECT_EQ(whole, parts);
                EXPECT_EQ(ivWhole, ivParts);
            }
        }
    }
}

}  // namespace
