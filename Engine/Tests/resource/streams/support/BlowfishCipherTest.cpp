#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "resource/streams/support/BlowfishCipher.h"

namespace {

uint64_t FromHex(const char* hex) {
    return std::strtoull(hex, nullptr, 16);
}

// The 8 key bytes of a published vector, most significant first.
void KeyBytes(uint64_t key, uint8_t out[8]) {
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(key >> (56 - 8 * i));
}

}  // namespace

TEST(BlowfishCipher, EncryptBlockReproducesPublishedVectors) {
    // Published Blowfish vectors: 8-byte keys, then text keys from the cipher's description.
    struct BinaryVector { const char* key; const char* plain; const char* cipher; };
    const BinaryVector binary[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    };
    for (const BinaryVector& v : binary) {
        SCOPED_TRACE(v.key);
        uint8_t key[8];
        KeyBytes(FromHex(v.key), key);
        BlowfishCipher cipher;
        cipher.SetKey(key, 8);
        const uint64_t plain = FromHex(v.plain);
        uint32_t l = uint32_t(plain >> 32), r = uint32_t(plain);
        cipher.EncryptBlock(l, r);
        EXPECT_EQ((uint64_t(l) << 32) | r, FromHex(v.cipher));
        cipher.DecryptBlock(l, r);
        EXPECT_EQ((uint64_t(l) << 32) | r, plain);
    }

    struct TextVector { const char* key; uint64_t plain; uint64_t cipher; };
    const TextVector text[] = {
        {"abcdefghijklmnopqrstuvwxyz", 0x424C4F5746495348ull, 0x324ED0FEF413A203ull},
        {"Who is John Galt?", 0xFEDCBA9876543210ull, 0xCC91732B8022F684ull},
    };
    for (const TextVector& v : text) {
        SCOPED_TRACE(v.key);
        BlowfishCipher cipher(v.key);
        uint32_t l = uint32_t(v.plain >> 32), r = uint32_t(v.plain);
        cipher.EncryptBlock(l, r);
        EXPECT_EQ((uint64_t(l) << 32) | r, v.cipher);
    }
}

TEST(BlowfishCipher, EmptyKeyKeepsThePublishedInitialTables) {
    for (const char* key : {"", static_cast<const char*>(nullptr)}) {
        BlowfishCipher cipher(key);
        EXPECT_EQ(cipher.GetSubkeys()[0], 0x243F6A88u);
        EXPECT_EQ(cipher.GetSubkeys()[17], 0x8979FB1Bu);
        EXPECT_EQ(cipher.GetSBox(0)[0], 0xD1310BA6u);
        EXPECT_EQ(cipher.GetSBox(3)[255], 0x3AC372E6u);
    }
}

TEST(BlowfishCipher, KeyTextEndsAtItsFirstZeroByte) {
    BlowfishCipher cut("abc\0def");
    BlowfishCipher plain("abc");
    EXPECT_EQ(std::memcmp(cut.GetSubkeys(), plain.GetSubkeys(), 18 * sizeof(uint32_t)), 0);
    // The byte form takes the whole length, zero bytes included.
    BlowfishCipher bytes;
    bytes.SetKey(reinterpret_cast<const uint8_t*>("abc\0def"), 7);
    EXPECT_NE(std::memcmp(bytes.GetSubkeys(), plain.GetSubkeys(), 18 * sizeof(uint32_t)), 0);
}

TEST(BlowfishCipher, BuffersRoundTripInTheDataOrder) {
    BlowfishCipher cipher("Who is John Galt?");
    uint8_t buffer[64];
    for (int i = 0; i < 64; ++i)
        buffer[i] = uint8_t(i * 37 + 11);
    uint8_t original[64];
    std::memcpy(original, buffer, sizeof(buffer));

    cipher.Encrypt(buffer, sizeof(buffer));
    EXPECT_NE(std::memcmp(buffer, original, sizeof(buffer)), 0);
    cipher.Decrypt(buffer, sizeof(buffer));
    EXPECT_EQ(std::memcmp(buffer, original, sizeof(buffer)), 0);

    // The data order is this engine's own: a block enciphered in place is not the published
    // block result (halves little-endian) ...
    uint8_t block[8] = {0x48, 0x53, 0x49, 0x46, 0x57, 0x4F, 0x4C, 0x42};
    uint32_t l = 0x46495348, r = 0x424C4F57;
    cipher.EncryptBlock(l, r);
    cipher.Encrypt(block, 8);
    uint32_t left, right;
    std::memcpy(&left, block, 4);
    std::memcpy(&right, block + 4, 4);
    EXPECT_FALSE(left == l && right == r);
    // ... and it is fixed: content enciphered by this engine depends on it.
    BlowfishCipher fixed("abcdefghijklmnopqrstuvwxyz");
    uint8_t pinned[8] = {'B', 'L', 'O', 'W', 'F', 'I', 'S', 'H'};
    fixed.Encrypt(pinned, 8);
    const uint8_t expected[8] = {0x05, 0x1D, 0xC8, 0x2F, 0xE1, 0x72, 0x85, 0xAC};
    EXPECT_EQ(std::memcmp(pinned, expected, 8), 0);
}

// Long runs are deciphered several blocks at a time: every run length gives what deciphering
// each block alone gives, and the plain text back.
TEST(BlowfishCipher, RunsDecipherAsSingleBlocksDo) {
    BlowfishCipher cipher("Who is John Galt?");
    for (size_t blocks : {1u, 3u, 4u, 5u, 9u}) {
        std::vector<uint8_t> original(blocks * 8);
        for (size_t i = 0; i < original.size(); ++i)
            original[i] = uint8_t(i * 53 + blocks);
        std::vector<uint8_t> run = original;
        cipher.Encrypt(run.data(), run.size());
        std::vector<uint8_t> single = run;
        cipher.Decrypt(run.data(), run.size());
        for (size_t b = 0; b < blocks; ++b)
            cipher.Decrypt(single.data() + b * 8, 8);
        EXPECT_EQ(run, single) << blocks << " blocks";
        EXPECT_EQ(run, original) << blocks << " blocks";
    }
}

TEST(BlowfishCipher, LengthsThatAreNotWholeBlocks) {
    BlowfishCipher cipher("key");
    uint8_t buffer[12];
    for (int i = 0; i < 12; ++i)
        buffer[i] = uint8_t(i);
    uint8_t original[12];
    std::memcpy(original, buffer, sizeof(buffer));
    { // Twelve bytes passed as they are: nothing changes.
        cipher.Encrypt(buffer, 12);
        EXPECT_EQ(std::memcmp(buffer, original, 12), 0);
        cipher.Decrypt(buffer, 12);
        EXPECT_EQ(std::memcmp(buffer, original, 12), 0);
    }
    { // Rounded down to 8: the last four stay plain.
        cipher.Encrypt(buffer, 8);
        EXPECT_NE(std::memcmp(buffer, original, 8), 0);
        EXPECT_EQ(std::memcmp(buffer + 8, original + 8, 4), 0);
    }
}

TEST(BlowfishCipher, SharedScheduleUsesTheDefaultKey) {
    ASSERT_TRUE(BlowfishCipher::InitDefault());
    BlowfishCipher* shared = BlowfishCipher::GetDefault().Get();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, BlowfishCipher::GetDefault().Get());
    // The process-wide reference, and one per enciphered container still open (each takes the
    // schedule once when it is made).
    const int32_t held = shared->GetRefCount();
    EXPECT_GE(held, 1);
    EXPECT_EQ(BlowfishCipher::GetDefaultKeyLength(), 55u);
    BlowfishCipher own;
    own.SetDefaultKey();
    EXPECT_EQ(std::memcmp(own.GetSubkeys(), shared->GetSubkeys(), 18 * sizeof(uint32_t)), 0);
    // A holder's reference keeps the schedule alive past the process-wide release.
    {
        Ptr<BlowfishCipher> holder(shared);
        BlowfishCipher::ReleaseDefault();
        EXPECT_EQ(shared->GetRefCount(), held);
        EXPECT_NE(BlowfishCipher::GetDefault().Get(), shared);
    }
    BlowfishCipher::ReleaseDefault();
    // Other tests read enciphered data through the shared schedule.
    ASSERT_TRUE(BlowfishCipher::InitDefault());
}
