/*
 * Tables of byte strings fix how text is split into code points, how far each read moves and where
 * advancing stops. Malformed text never fails: a byte that cannot start a complete sequence is
 * returned as its own value. Peeking, reading, counting and advancing have to agree on where
 * sequences end, or positions worked out by one would not suit another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/text/Utf8TextPositions.h"

namespace {

// mCodes and mSteps run in parallel, one entry per read, and the steps add up to the length of
// mBytes.
struct DecodeCase {
    const char* mpName;
    std::string mBytes;
    bool mbUtf8;
    std::vector<uint32_t> mCodes;  // what Utf8NextChar reads until the end
    std::vector<int> mSteps;       // bytes each read moved
};

}  // namespace

// Reading walks the text sequence by sequence and never past its end.
TEST(Utf8TextPositions, ReadsCodePointsAndStopsAtTheEnd) {
    // Literals such as "\x80" "A" are split because a hex escape would otherwise take the A as
    // another digit. A sequence cut short still uses up what is left: E3 81 gives 0xE3 and moves
    // 2.
    const DecodeCase cases[] = {
        {"three-byte U+3042", "\xE3\x81\x82", true, {0x3042}, {3}},
        {"two-byte U+00E9", "\xC3\xA9", true, {0xE9}, {2}},
        {"four-byte U+1F600", "\xF0\x9F\x98\x80", true, {0x1F600}, {4}},
        {"stray continuation byte", "\x80" "A", true, {0x80, 'A'}, {1, 1}},
        {"bytes without decoding", "\xC3\xA9", false, {0xC3, 0xA9}, {1, 1}},
        {"lead byte 0xF8 is one byte", "\xF8" "B", true, {0xF8, 'B'}, {1, 1}},
        {"three-byte lead cut short", "A\xE3\x81", true, {'A', 0xE3}, {1, 2}},
        {"four-byte lead alone", "\xF0", true, {0xF0}, {1}},
    };
    for (const DecodeCase& c : cases) {
        const char* at = c.mBytes.data();
        const char* end = at + c.mBytes.size();
        std::vector<uint32_t> codes;
        std::vector<int> steps;
        while (at < end) {
            const char* before = at;
            // Peeked first, because Utf8NextChar moves the pointer it is given.
            const uint32_t peeked = Utf8PeekChar(at, end, c.mbUtf8);
            codes.push_back(Utf8NextChar(at, end, c.mbUtf8));
            EXPECT_EQ(peeked, codes.back()) << c.mpName;
            steps.push_back(int(at - before));
        }
        EXPECT_EQ(at, end) << c.mpName;
        EXPECT_EQ(codes, c.mCodes) << c.mpName;
        EXPECT_EQ(steps, c.mSteps) << c.mpName;
        EXPECT_EQ(Utf8NextChar(at, end, c.mbUtf8), 0u) << c.mpName;  // at the end: 0, not moving
        EXPECT_EQ(at, end) << c.mpName;
    }
}

TEST(Utf8TextPositions, CountsAndAdvancesBySequences) {
    const std::string text = "A\xE3\x81\x82" "B";
    const char* begin = text.data();
    const char* end = begin + text.size();
    EXPECT_EQ(Utf8CountChars(begin, end), 3);
    EXPECT_EQ(Utf8CountChars(begin, begin), 0);
    EXPECT_EQ(Utf8CountChars(begin, begin + 2), 2);  // the second sequence starts before "to"

    const struct {
        int32_t mCount;
        // The sequences take 1, 3 and 1 bytes, so two characters end at offset 4. A count of 9
        // stops at the end, 5, and a negative one does not move.
        ptrdiff_t mOffset;
    } advances[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 4}, {3, 5}, {9, 5}};
    for (const auto& a : advances) {
        const char* at = begin;
        Utf8Advance(at, end, a.mCount);
        EXPECT_EQ(at - begin, a.mOffset) << a.mCount;
    }
    const std::string cut = "\xE3\x81";  // a sequence cut short moves to the end only
    const char* at = cut.data();
    Utf8Advance(at, cut.data() + cut.size(), 1);
    EXPECT_EQ(at, cut.data() + cut.size());
    EXPECT_EQ(Utf8CountChars(cut.data(), cut.data() + cut.size()), 1);
}
