/*
 * Checks conversion between UTF-8 and UTF-16 in both directions. The two helpers call the
 * converter twice: with no output to learn the needed count, then with a buffer of exactly that
 * size, which must give the same count. Well-formed text has to survive the round trip, while
 * broken input has to become U+FFFD. The last test calls the converter directly to check its
 * limits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "os/text/TextConversion.h"

namespace {

std::vector<char16_t> ToUtf16(std::string_view utf8) {
    const size_t units = TextConversion::Utf8ToUtf16(utf8.data(), utf8.size(), nullptr, 0);
    std::vector<char16_t> out(units);
    EXPECT_EQ(TextConversion::Utf8ToUtf16(utf8.data(), utf8.size(), out.data(), out.size()), units);
    return out;
}

std::vector<char> ToUtf8(std::u16string_view utf16) {
    const size_t bytes = TextConversion::Utf16ToUtf8(utf16.data(), utf16.size(), nullptr, 0);
    std::vector<char> out(bytes);
    EXPECT_EQ(TextConversion::Utf16ToUtf8(utf16.data(), utf16.size(), out.data(), out.size()), bytes);
    return out;
}

constexpr char16_t R = 0xFFFD;

}  // namespace

TEST(TextConversion, WellFormedUtf8) {
    // The cases sit on the edges of the sequence lengths and of the surrogate range. For a pair,
    // F0 9F 98 80 is U+1F600: less 0x10000 that leaves 0xF600, whose upper ten bits 0x3D give D83D
    // and lower ten 0x200 give DE00.
    struct Case { std::string_view utf8; std::vector<char16_t> utf16; } cases[] = {
        {"", {}},
        {std::string_view("A\0B", 3), {u'A', 0, u'B'}},  // NUL converts like any byte
        {"\xC2\x80", {0x80}},
        {"\xDF\xBF", {0x7FF}},
        {"\xE0\xA0\x80", {0x800}},
        {"\xED\x9F\xBF", {0xD7FF}},
        {"\xEE\x80\x80", {0xE000}},
        {"\xEF\xBF\xBD", {0xFFFD}},
        {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.utf8;
        const std::vector<char> back = ToUtf8(std::u16string_view(c.utf16.data(), c.utf16.size()));
        EXPECT_EQ(std::string_view(back.data(), back.size()), c.utf8);
    }
}

TEST(TextConversion, IllFormedUtf8BecomesReplacementCharacters) {
    // The byte that breaks a sequence is read again as a new start. After ED only 80 to 9F may
    // follow, so ED A0 80 fails at A0 and each of its bytes gives its own U+FFFD.
    struct Case { std::string_view utf8; std::vector<char16_t> utf16; } cases[] = {
        {"\x80", {R}},                               // continuation byte alone
        {"\xC0\x80", {R, R}},                        // overlong lead bytes never start a sequence
        {"\xC1\xBF", {R, R}},
        {"\xE0\x80\x80", {R, R, R}},                 // overlong three-byte form
        {"\xED\xA0\x80", {R, R, R}},                 // encoded surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},          // above U+10FFFF
        {"\xF5\x80", {R, R}},
        {"\xFF", {R}},
        {"\xE2\x82" "A", {R, u'A'}},                 // truncated: one U+FFFD for the valid start
        {"\xF0\x9F\x98", {R}},                       // truncated at the end
        {"a\xC3(b", {u'a', R, u'(', u'b'}},          // the failing byte is kept
        {"\xE2\x82\xAC\xE2", {0x20AC, R}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << testing::PrintToString(std::vector<unsigned char>(c.utf8.begin(), c.utf8.end()));
}

TEST(TextConversion, UnpairedSurrogatesBecomeReplacementCharacters) {
    // Only the second D800 has a low half behind it and becomes U+10000; the DC00 in front, the
    // first D800 and the last one each stand alone.
    const char16_t text[] = {0xDC00, u'x', 0xD800, 0xD800, 0xDC00, 0xD800};
    const std::vector<char> out = ToUtf8(std::u16string_view(text, std::size(text)));
    EXPECT_EQ(std::string_view(out.data(), out.size()),
              "\xEF\xBF\xBD" "x" "\xEF\xBF\xBD" "\xF0\x90\x80\x80" "\xEF\xBF\xBD");
}

TEST(TextConversion, StaysWithinTheGivenLengthAndCapacity) {
    { // The length ends a sequence early: nothing behind it is read.
        const char euro[] = "\xE2\x82\xAC";
        char16_t out[2] = {1, 1};
        EXPECT_EQ(TextConversion::Utf8ToUtf16(euro, 1, out, 2), 1u);
        EXPECT_EQ(out[0], R);
        // The initial 1 is still there, so one unit was written.
        EXPECT_EQ(out[1], 1);
    }
    { // Too small an output: the needed count, nothing written.
        char16_t out[2] = {7, 7};
        EXPECT_EQ(TextConversion::Utf8ToUtf16("abc", 3, out, 2), 3u);
        EXPECT_EQ(out[0], 7);
        char bytes[2] = {7, 7};
        // One UTF-16 unit can need three bytes, so capacity 2 is too small here.
        EXPECT_EQ(TextConversion::Utf16ToUtf8(u"\u20ac", 1, bytes, 2), 3u);
        EXPECT_EQ(bytes[0], 7);
    }
    { // Null text converts to nothing.
        EXPECT_EQ(TextConversion::Utf8ToUtf16(nullptr, 5, nullptr, 0), 0u);
        EXPECT_EQ(TextConversion::Utf16ToUtf8(nullptr, 5, nullptr, 0), 0u);
    }
}
