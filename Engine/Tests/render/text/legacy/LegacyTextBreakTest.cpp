// The legacy text's character rules: strict UTF-8 decoding and the line-break opportunities
// over Latin and East Asian text.
#include <gtest/gtest.h>

#include <string>

#include "render/text/legacy/LegacyTextBreak.h"

TEST(LegacyTextBreak, BreakOpportunities) {
    struct Case {
        uint32_t mBefore;
        uint32_t mAfter;
        bool mbAllowed;
    };
    const Case cases[] = {
        {'A', ' ', true},         // before a blank
        {' ', '(', false},        // Latin text breaks only at blanks
        {'A', 'B', false},
        {'x', '\n', true},
        {'x', '\t', true},
        {0x4E00, 0x4E8C, true},   // two ideographs
        {0x4E00, 0x3002, false},  // no break before the ideographic full stop
        {0x4E00, 0x31F5, false},  // small katakana range
        {0x300C, 0x4E00, false},  // no break after an opening corner bracket
        {'(', 0x4E00, false},     // nor after an opening parenthesis
        {0x4E00, 'a', true},      // an ideograph before Latin
        {'a', 0x4E00, true},
        {0x4E00, ')', false},     // closing punctuation stays with what it closes
        {0x3002, 0x4E00, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextBreakAllowed(c.mBefore, c.mAfter), c.mbAllowed) << std::hex << c.mBefore << " " << c.mAfter;
}

TEST(LegacyTextBreak, StrictDecodingAnswersEachResult) {
    struct Case {
        std::string mBytes;
        int32_t mResult;
        uint32_t mCode;
        int32_t mAdvance;
    };
    const Case cases[] = {
        {"A", eUtf8Decoded, 'A', 1},
        {"\xC3\xA9", eUtf8Decoded, 0xE9, 2},
        {"\xE3\x80\x82", eUtf8Decoded, 0x3002, 3},
        {"\xF0\x9F\x98\x80", eUtf8Decoded, 0x1F600, 4},
        {"\xE3\x80", eUtf8Truncated, 0, 0},
        {"\x80", eUtf8BadLead, 0, 0},
        {"\xF8\x80\x80\x80", eUtf8BadLead, 0, 0},
        {"\xC3\x41", eUtf8BadContinuation, 0, 0},
        {"\xC0\x80", eUtf8Overlong, 0, 0},
        {"\xE0\x80\x80", eUtf8Overlong, 0, 0},
        {"\xED\xA0\x80", eUtf8OutOfRange, 0, 0},   // a surrogate
        {"\xF4\x90\x80\x80", eUtf8OutOfRange, 0, 0},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        const char* position = c.mBytes.data();
        uint32_t code = 77;
        EXPECT_EQ(Utf8DecodeStrict(&position, c.mBytes.data() + c.mBytes.size(), &code), c.mResult) << c.mBytes;
        EXPECT_EQ(code, c.mCode) << c.mBytes;
        EXPECT_EQ(position - c.mBytes.data(), c.mAdvance) << c.mBytes;
    }
}

// Readers step over a malformed byte as one character of code point 0.
TEST(LegacyTextBreak, MalformedByteReadsAsZero) {
    const std::string text = "a\x80" "b";
    const char* position = text.data();
    const char* end = text.data() + text.size();
    EXPECT_EQ(LegacyTextNextChar(&position, end, true), uint32_t('a'));
    EXPECT_EQ(LegacyTextNextChar(&position, end, true), 0u);
    EXPECT_EQ(LegacyTextNextChar(&position, end, true), uint32_t('b'));
    EXPECT_EQ(position, end);
    position = text.data() + 1;
    EXPECT_EQ(LegacyTextNextChar(&position, end, false), 0x80u);  // a byte font reads the byte
}
