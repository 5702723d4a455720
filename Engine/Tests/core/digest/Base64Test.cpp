#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/digest/Base64.h"
#include "core/memory/EngineHeap.h"

namespace {

// Decodes `text`; false when the decoder returned null.
bool Decode(const std::string& text, std::vector<uint8_t>* pOut) {
    size_t length = 12345;
    uint8_t* bytes = Base64Decode(text.data(), text.size(), &length);
    if (bytes == nullptr)
        return false;
    pOut->assign(bytes, bytes + length);
    ::operator delete[](bytes);
    return true;
}

}  // namespace

TEST(Base64Decode, DecodesTheAlphabetAndPadding) {
    const struct { const char* text; std::vector<uint8_t> bytes; } cases[] = {
        {"", {}},
        {"TWFu", {'M', 'a', 'n'}},
        {"TWE=", {'M', 'a'}},
        {"TQ==", {'M'}},
        {"aGVsbG8gd29ybGQ=", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"+/+/", {0xFB, 0xFF, 0xBF}},
        {"AAECA/z9/v8=", {0x00, 0x01, 0x02, 0x03, 0xFC, 0xFD, 0xFE, 0xFF}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(Decode(c.text, &bytes)) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

TEST(Base64Decode, IsLenientAboutContent) {
    // Only the length is checked; "=" and foreign characters read as zero bits.
    const struct { std::string text; std::vector<uint8_t> bytes; } cases[] = {
        {"T*Fu", {0x4C, 0x01, 0x6E}},                         // "*" decodes as 0
        {"TW==TWFu", {0x4D, 0x60, 0x00, 'M', 'a', 'n'}},       // inner padding is zero bits
        {"\x80\xFFQ=", {0x00, 0x04}},                          // bytes of 0x80 and above read as 0
        {"====", {0x00}},                                      // 3 - 2 = 1 byte
        {"TW\nu", {0x4D, 0x60, 0x2E}},                         // a line break is just another 0
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(Decode(c.text, &bytes)) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

TEST(Base64Decode, RejectsBadArguments) {
    { // A length that is not a multiple of 4 fails and leaves the out-length alone.
        for (const char* text : {"TWF", "T", "TWFuT", "TWFu\n"}) {
            size_t length = 77;
            EXPECT_EQ(Base64Decode(text, std::strlen(text), &length), nullptr) << text;
            EXPECT_EQ(length, 77u);
        }
    }
    { // No out-length to report to.
        EXPECT_EQ(Base64Decode("TWFu", 4, nullptr), nullptr);
    }
    { // No text but a length.
        size_t length = 77;
        EXPECT_EQ(Base64Decode(nullptr, 4, &length), nullptr);
        EXPECT_EQ(length, 77u);
    }
}

TEST(Base64Decode, BufferComesFromTheEngineHeap) {
    size_t length = 0;
    uint8_t* bytes = Base64Decode("TWFuTWFu", 8, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(EngineHeap::GetBlockSize(bytes), 6);
    ::operator delete[](bytes);
}
