/*
 * Checks the engine's String from its storage up: the buffer inside the object, heap growth,
 * copying and moving, then number text, searching, editing, comparing, wildcards, paths,
 * formatting, hashing and UTF conversion. Most tests walk a table of inputs and expected results,
 * and many add arguments that are null, empty, out of range or part of the String being edited.
 * The formatting tests depend on thread state: one installs the main thread's scratch block and
 * moves its mark, and must tear both down again, while others format on threads that have no
 * block.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/KVAllocator.h"
#include "core/text/String.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"

namespace {

// Tells whether the text lies within the object's own bytes, and so not in a heap buffer. It
// compares the data pointer with the address range of the String itself, so it must be given the
// very object and not a copy.
bool StoredInside(const String& s) {
    const char* object = reinterpret_cast<const char*>(&s);
    return s.data() >= object && s.data() < object + sizeof(String);
}

}  // namespace

// ---- Storage and growth -----------------------------------------------------------------

TEST(StringStorage, EmptyAndShortTextStayInside) {
    // A null pointer is taken as empty text. All four forms must report capacity 15 and keep their
    // text inside the object.
    for (const String& s : {String(), String(nullptr), String(""), String::EmptyString}) {
        EXPECT_EQ(s.size(), 0u);
        EXPECT_EQ(s.capacity(), 15u);
        EXPECT_STREQ(s.c_str(), "");
        EXPECT_TRUE(StoredInside(s));
    }
    const String fifteen("123456789012345");
    EXPECT_EQ(fifteen.size(), 15u);
    EXPECT_EQ(fifteen.capacity(), 15u);
    EXPECT_TRUE(StoredInside(fifteen));
    // The capacity does not count the terminator: 15 bytes of text put the NUL at index 15, so the
    // inside buffer needs 16 bytes.
    EXPECT_EQ(fifteen.c_str()[15], '\0');
}

TEST(StringStorage, SixteenBytesTakeAHeapBufferOfCapacity31) {
    const String sixteen("1234567890123456");
    // The wanted size is rounded up by setting its low four bits: 16 | 15 = 31.
    EXPECT_EQ(sixteen.capacity(), 31u);
    EXPECT_FALSE(StoredInside(sixteen));
    EXPECT_STREQ(sixteen.c_str(), "1234567890123456");

    String grown("123456789012345");
    // Growing byte by byte must reach the same capacity as building the text at once: max(16 | 15,
    // 15 + 7) is 31.
    grown.push_back('6');
    EXPECT_EQ(grown.capacity(), 31u);
    EXPECT_FALSE(StoredInside(grown));
    EXPECT_EQ(grown, sixteen);
}

TEST(StringStorage, GrowthFollowsTheRoundingAndOneAndAHalfRule) {
    // Appending one byte at a time: each step is max(n | 15, old + old / 2).
    String s;
    std::vector<size_t> capacities{s.capacity()};
    for (int i = 0; i < 200; ++i) {
        s.push_back('x');
        if (s.capacity() != capacities.back())
            capacities.push_back(s.capacity());
    }
    // At 32 bytes the rounding wins: 32 | 15 = 47 against 31 + 15 = 46. At 48 the factor wins: 47
    // + 23 = 70 against 48 | 15 = 63. It wins from there on, giving 105, 157 and 235, and 235 is
    // enough for the remaining appends.
    EXPECT_EQ(capacities, (std::vector<size_t>{15, 31, 47, 70, 105, 157, 235}));

    // From the inside buffer the rounding alone decides for these sizes: 100 | 15 = 111 and 1000 |
    // 15 = 1007. A constructor and reserve must agree, so both are checked with the same row.
    struct Case { size_t size; size_t capacity; } fresh[] = {
        {16, 31}, {31, 31}, {32, 47}, {100, 111}, {1000, 1007},
    };
    for (const Case& c : fresh) {
        EXPECT_EQ(String(c.size, 'a').capacity(), c.capacity) << c.size;
        String reserved;
        EXPECT_TRUE(reserved.reserve(c.size));
        EXPECT_EQ(reserved.capacity(), c.capacity) << c.size;
    }
}

// Clearing, assigning a shorter text, reserving less and cutting the size all keep the capacity of
// 111. Code that refills a String can therefore count on the room it already had.
TEST(StringStorage, BuffersNeverShrink) {
    String s(100, 'a');
    EXPECT_EQ(s.capacity(), 111u);
    s.clear();
    EXPECT_EQ(s.capacity(), 111u);
    s = "short";
    EXPECT_EQ(s.capacity(), 111u);
    EXPECT_TRUE(s.reserve(3));
    EXPECT_EQ(s.capacity(), 111u);
    EXPECT_TRUE(s.resize(1));
    EXPECT_EQ(s.capacity(), 111u);
    EXPECT_EQ(s, "s");
}

TEST(StringStorage, CopiesAreDeepAndMovesSteal) {
    String source(40, 'q');
    String copy(source);
    EXPECT_NE(copy.data(), source.data());
    copy[0] = 'z';
    EXPECT_EQ(source[0], 'q');

    // The buffer's address is followed through each move: from source to moved, on to target, and
    // by swap back to source. The same address each time means that no bytes were copied to a new
    // buffer.
    const char* buffer = source.data();
    String moved(std::move(source));
    EXPECT_EQ(moved.data(), buffer);
    EXPECT_EQ(source.size(), 0u);     // NOLINT: the moved-from String is empty and usable
    EXPECT_EQ(source.capacity(), 15u);
    source = "again";
    EXPECT_EQ(source, "again");

    String target("x");
    target = std::move(moved);
    EXPECT_EQ(target.data(), buffer);
    swap(target, source);
    EXPECT_EQ(source.data(), buffer);
    EXPECT_EQ(target, "again");
}

TEST(StringStorage, RefusedGrowthLeavesTheTextUnchanged) {
    String s("keep me");
    { // More than the largest capacity.
        // A refused request comes back as false, and text and capacity stay as they were; callers
        // have to look at the result.
        EXPECT_FALSE(s.reserve(String::kMaxCapacity + 1));
        EXPECT_FALSE(s.resize(String::kMaxCapacity + 1, 'x'));
        EXPECT_EQ(s, "keep me");
        EXPECT_EQ(s.capacity(), 15u);
    }
}

TEST(StringStorage, EmbeddedNulBytesAreKept) {
    const char bytes[] = {'a', '\0', 'b'};
    // The length is given, so the NUL in the middle is ordinary text. Size, search and comparison
    // go by the stored length; only C functions stop at the first NUL.
    String s(bytes, 3);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.find('b'), 2u);
    EXPECT_EQ(s.c_str()[3], '\0');
    EXPECT_NE(s, "a");
}

TEST(StringStorage, AssignInPlaceCopiesEveryLength) {
    const char text[] = "abcdefghijklmnopqrstuvwxyz";
    String inside;
    String heap(text);
    // Runs past 15 on purpose. The inside String takes lengths 0 to 15, while the other was built
    // from 26 letters and so already has a heap buffer. Its source starts one letter later, so
    // bytes left from an earlier text would not pass as the right ones.
    for (size_t count = 0; count <= 20; ++count) {
        SCOPED_TRACE(count);
        // Longer texts would make this String grow and leave the inside buffer, which is the case
        // wanted here.
        if (count <= inside.capacity()) {
            inside.assign(text, count);
            EXPECT_EQ(std::string(inside.c_str(), inside.size()), std::string(text, count));
            EXPECT_EQ(inside.c_str()[count], '\0');
        }
        heap.assign(text + 1, count);
        EXPECT_EQ(std::string(heap.c_str(), heap.size()), std::string(text + 1, count));
        EXPECT_EQ(heap.c_str()[count], '\0');
    }
}

// ---- Numbers ----------------------------------------------------------------------------

TEST(StringNumbers, DecimalText) {
    EXPECT_EQ(String(0), "0");
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest value has
    // no direct literal. The 64-bit row does the same.
    EXPECT_EQ(String(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(String(4294967295u), "4294967295");
    EXPECT_EQ(String(int64_t(-9223372036854775807 - 1)), "-9223372036854775808");
    EXPECT_EQ(String(uint64_t(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(String(1.5f), "1.500000");
    EXPECT_EQ(String(-0.25), "-0.250000");
    // 1e300 has 301 digits before the point, then come the point and six decimals.
    EXPECT_EQ(String(1e300).size(), 301u + 7u);  // long "%f" output fits
}

TEST(StringNumbers, FromUInt64InAnyRadix) {
    struct Case { uint64_t value; int radix; const char* text; } cases[] = {
        {0, 10, "0"}, {255, 16, "ff"}, {255, 2, "11111111"}, {35, 36, "z"},
        {18446744073709551615ull, 16, "ffffffffffffffff"}, {8, 8, "10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String::FromUInt64(c.value, c.radix), c.text) << c.value << " radix " << c.radix;
    { // Radices outside 2 to 36.
        // An unusable radix gives empty text, which differs from "0", the text for the value zero.
        EXPECT_EQ(String::FromUInt64(5, 1), "");
        EXPECT_EQ(String::FromUInt64(5, 37), "");
    }
}

// ---- Standard operations ----------------------------------------------------------------

TEST(StringStandard, SearchFunctions) {
    const String s("abcabc");
    EXPECT_EQ(s.find("bc"), 1u);
    // The start position is the first place a match may begin, so the hit at 1 is passed over and
    // 4 is found.
    EXPECT_EQ(s.find("bc", 2), 4u);
    EXPECT_EQ(s.find("cb"), String::npos);
    EXPECT_EQ(s.find(""), 0u);
    // Empty text is found at any position up to and including the size; 7 lies beyond the six
    // bytes and finds nothing.
    EXPECT_EQ(s.find("", 6), 6u);
    EXPECT_EQ(s.find("", 7), String::npos);
    EXPECT_EQ(s.find('c', 3), 5u);
    EXPECT_EQ(s.rfind("bc"), 4u);
    // For backward searches the position limits where a match may begin: the "bc" at 4 begins
    // after 3, so the one at 1 is the answer.
    EXPECT_EQ(s.rfind("bc", 3), 1u);
    EXPECT_EQ(s.rfind('a'), 3u);
    EXPECT_EQ(s.rfind('a', 2), 0u);
    EXPECT_EQ(s.find_first_of("xc"), 2u);
    EXPECT_EQ(s.find_last_of("ab"), 4u);
    EXPECT_EQ(s.find_first_not_of("ab"), 2u);
    EXPECT_EQ(s.find_last_not_of("c"), 4u);
    EXPECT_EQ(String().rfind('a'), String::npos);
    EXPECT_EQ(s.find_first_of(nullptr), String::npos);
}

TEST(StringStandard, EditingAndClampedPositions) {
    String s("hello");
    // "hello" becomes "[hello]", and two dashes then go in before index 3, the first 'l'. The
    // erase below takes out the same two bytes, and replace swaps the five letters between the
    // brackets.
    s.insert(0, "[").append("]").insert(3, 2, '-');
    EXPECT_EQ(s, "[he--llo]");
    s.erase(3, 2).replace(1, 5, "HELLO");
    EXPECT_EQ(s, "[HELLO]");
    EXPECT_EQ(s.substr(1, 2), "HE");
    { // Positions past the end are clamped, not errors.
        EXPECT_EQ(s.substr(100), "");
        EXPECT_EQ(String(s).erase(100), s);
        EXPECT_EQ(String(s).insert(100, "!"), "[HELLO]!");
        // Starts at index 5, the 'O', and the count of 100 is cut to the two bytes that are left.
        EXPECT_EQ(String(s, 5, 100), "O]");
    }
    s.pop_back();
    EXPECT_EQ(s, "[HELLO");
    String().pop_back();  // harmless on empty
}

// Each call takes its argument from the String being changed, so the source bytes can be moved or
// overwritten before they are read. The implementation has to allow for that, and every step here
// checks the whole resulting text.
TEST(StringStandard, AppendingItselfWhileGrowing) {
    String s("0123456789");
    s.append(s);
    EXPECT_EQ(s, "01234567890123456789");
    s.append(s.c_str() + 15);  // source inside the buffer that is about to move
    EXPECT_EQ(s, "0123456789012345678956789");
    // Copies "56789" from offset 20, while inserting at 0 pushes those same bytes five places to
    // the right.
    s.insert(0, s.c_str() + 20, 5);
    EXPECT_EQ(s, "567890123456789012345678956789");
    s.replace(0, 5, s.c_str() + 25);
    EXPECT_EQ(s, "56789" "0123456789012345678956789");
    // Source and destination overlap: the text moves five bytes towards the front of its own
    // buffer.
    s = s.c_str() + 5;
    EXPECT_EQ(s, "0123456789012345678956789");
}

TEST(StringStandard, OrderIsUnsignedBytewiseShorterFirst) {
    // Neighbours must be strictly increasing. The step from 0x7f to 0x80 fails if bytes are
    // compared as signed char, where 0x80 is negative and would sort before the letters.
    const char* ordered[] = {"", "A", "AB", "B", "a", "\x7f", "\x80", "\xff"};
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(String(ordered[i]), String(ordered[i + 1])) << i;
        EXPECT_LT(String(ordered[i]), ordered[i + 1]) << i;
        EXPECT_GT(String(ordered[i + 1]).compare(ordered[i]), 0) << i;
    }
    EXPECT_EQ(String::Compare("abc", "abc"), 0);
    EXPECT_EQ(String("x") + "y" + String("z") + '!', "xyz!");
    EXPECT_EQ("<" + String("x"), "<x");
}

TEST(StringStandard, CaseInsensitiveKeyOrder) {
    // When neither text is less than the other, a sorted container takes them as the same key,
    // which is how differently cased names meet. A prefix still sorts before the longer text.
    StringCompareCaseInsensitive less;
    EXPECT_FALSE(less("ABC", "abc"));
    EXPECT_FALSE(less("abc", "ABC"));
    EXPECT_TRUE(less("abc", "ABCD"));
    // Ordered as lower case: '[' (0x5B) comes before '_' (0x5F), unlike an upper-case fold.
    EXPECT_TRUE(less("A[", "a_"));
    EXPECT_FALSE(less("a_", "A["));
}

// ---- Comparison and search --------------------------------------------------------------

TEST(StringCompare, NoCaseFormsFoldOnlyAscii) {
    EXPECT_TRUE(String("Hello World").EqualsNoCase("hELLO wORLD"));
    EXPECT_FALSE(String("Hello").EqualsNoCase("Hello!"));
    EXPECT_FALSE(String("\xC9").EqualsNoCase("\xE9"));              // Latin-1 E-acute pair
    EXPECT_FALSE(String("caf\xC3\x89").EqualsNoCase("caf\xC3\xA9")); // UTF-8 E-acute pair
    EXPECT_TRUE(String("caf\xC3\x89").EqualsNoCase("CAF\xC3\x89"));
    EXPECT_TRUE(String("Texture.D3DTX").EndsWithNoCase(".d3dtx"));
    EXPECT_TRUE(String("Texture.D3DTX").StartsWithNoCase("tEx"));
    EXPECT_FALSE(String("ab").StartsWithNoCase("abc"));
    EXPECT_TRUE(String("Path\\To\\File").ContainsNoCase("to\\f"));
    // An empty String contains nothing, not even the empty text, while any text with bytes in it
    // contains the empty one. EndsWith follows the same rule, but StartsWith accepts empty in
    // empty.
    EXPECT_FALSE(String("").ContainsNoCase(""));
    EXPECT_TRUE(String("x").ContainsNoCase(""));
    EXPECT_TRUE(String("x").EqualsIgnoreCase(String("X")));
}

TEST(StringCompare, StartsAndEndsWithEdges) {
    EXPECT_TRUE(String("abc").StartsWith(""));
    EXPECT_TRUE(String("").StartsWith(""));
    EXPECT_TRUE(String("abc").StartsWith("ab"));
    EXPECT_FALSE(String("abc").StartsWith("abcd"));
    // Differs from StartsWith, which is true for the same pair; code that swaps one for the other
    // must handle empty text itself.
    EXPECT_FALSE(String("").EndsWith(""));
    EXPECT_FALSE(String("").EndsWith(String()));
    EXPECT_TRUE(String("abc").EndsWith(""));
    EXPECT_TRUE(String("abc").EndsWith("bc"));
    EXPECT_FALSE(String("abc").EndsWith("Bc"));
    EXPECT_FALSE(String("").EndsWithNoCase(""));
}

TEST(StringCompare, WordsGuidsAndSeparators) {
    // An occurrence counts only if the byte behind it is not a word byte, and the underscore is
    // one, so "cat_" fails. The extra characters are added to the word bytes. When the searched
    // text ends in something else, such as "a+", the byte behind is not looked at, so the 'b' in
    // "a+b" does no harm.
    struct Case { const char* text; const char* word; const char* extra; bool result; } cases[] = {
        {"the cat sat", "cat", nullptr, true},
        {"concatenate", "cat", nullptr, false},   // always followed by a word byte
        {"cats and a cat", "cat", nullptr, true}, // the second occurrence ends the word
        {"catalog", "cat!", nullptr, false},      // does not occur
        {"cat-walk", "cat", nullptr, true},
        {"cat-walk", "cat", "-", false},          // '-' made a word byte
        {"cat_", "cat", nullptr, false},
        {"a+b", "a+", nullptr, true},             // word does not end in a word byte
        {"", "", nullptr, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).ContainsWord(c.word, c.extra), c.result) << c.text << " / " << c.word;

    EXPECT_TRUE(String("{01234567-89ab-cdef-0123-456789abcdef}").IsGuidText());
    // The closing brace is required, and below, an underscore in place of the first hyphen is
    // refused.
    EXPECT_FALSE(String("{01234567-89ab-cdef-0123-456789abcdef").IsGuidText());
    EXPECT_FALSE(String("{01234567_89ab-cdef-0123-456789abcdef}").IsGuidText());
    EXPECT_EQ(String("  one\ttwo\n three  ").CountWords(), 3u);
    EXPECT_EQ(String(" \t\r\n").CountWords(), 0u);
    EXPECT_TRUE(String("a/b").HasPathSeparator());
    EXPECT_TRUE(String("a\\b").HasPathSeparator());
    // '!' does not count here, although StripPath does cut a path at it.
    EXPECT_FALSE(String("a!b").HasPathSeparator());
}

// ---- Wildcards and pattern lists --------------------------------------------------------

TEST(StringWildcard, WholeTextMatches) {
    // A star takes any run of bytes, including none, and '?' takes exactly one that is not a dot.
    // For "*ab" against "aab" the star first takes nothing, 'a' matches, and 'b' meets the second
    // 'a'. The star then takes one byte and "ab" fits the rest.
    struct Case { const char* pattern; const char* text; bool result; } cases[] = {
        {"*.D3DTX", "wall_brick.d3dtx", true},
        {"*.d3dtx", "wall.d3dtx.bak", false},
        {"?bc", ".bc", false},          // '?' never matches a dot
        {"?bc", "abc", true},
        {"a*", "a", true},
        {"a*", "ba", false},
        {"a**b", "ab", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyyd", false},
        {"*ab", "aab", true},           // restarts behind the star one byte on
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        {"\xC9*", "\xE9t\xE9", false},  // bytes 0x80 and above compare exactly
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String::WildcardMatch(c.pattern, c.text), c.result) << c.pattern << " ~ " << c.text;
        // In the member form the String is the pattern and the argument is the text, the reverse
        // of MatchesPatternList, where the String is the text.
        EXPECT_EQ(String(c.pattern).WildcardMatch(c.text), c.result) << c.pattern << " ~ " << c.text;
    }
    EXPECT_TRUE(String::MatchWildcard("*.LUA", "_boot.lua"));
}

TEST(StringWildcard, Modes) {
    // Anywhere accepts a match that begins and ends inside the text, and Suffix one that begins
    // anywhere but reaches the end: "dog" fails as a suffix of "hotdogs" because the 's' is left
    // over. Path still wants the whole text matched.
    struct Case { const char* pattern; const char* text; String::WildcardMode mode; bool result; } cases[] = {
        {"dog", "hotdogs", String::eWildcard_Whole, false},
        {"dog", "hotdogs", String::eWildcard_Anywhere, true},
        {"d?g", "hotdogs", String::eWildcard_Anywhere, true},
        {"dog", "hotdogs", String::eWildcard_Suffix, false},
        {"dogs", "hotdogs", String::eWildcard_Suffix, true},
        {"o*s", "hotdogs", String::eWildcard_Suffix, true},
        {"", "abc", String::eWildcard_Anywhere, true},
        {"dog", "hotdogs", String::eWildcard_Path, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String::WildcardMatch(c.pattern, std::strlen(c.pattern), c.text, std::strlen(c.text), c.mode),
                  c.result)
            << c.pattern << " ~ " << c.text << " mode " << c.mode;
}

TEST(StringWildcard, PatternLists) {
    // An empty list accepts everything. Otherwise at least one plain pattern must match and no
    // pattern with a leading '-' may. For "scene.lua" against "*.lua;-scene*" the first pattern
    // matches and the second takes it back, setting the flag. "menu.txt" fails as well, but with
    // the flag clear, so the caller can tell a text that was shut out from one that never matched.
    struct Case { const char* text; const char* patterns; String::WildcardMode mode; bool result; bool excluded; } cases[] = {
        {"scene.lua", "", String::eWildcard_Whole, true, false},
        {"scene.lua", "*.lua;-scene*", String::eWildcard_Whole, false, true},
        {"menu.lua", "*.lua;-scene*", String::eWildcard_Whole, true, false},
        {"menu.txt", "*.lua;-scene*", String::eWildcard_Whole, false, false},
        {"scene.lua", "*.lua;;-scene*", String::eWildcard_Whole, true, false},   // empty pattern ends the list
        {"scene.lua", "-*.txt", String::eWildcard_Whole, false, false},          // exclusions alone match nothing
        {"menu.lua", "Scripts/*.lua", String::eWildcard_Path, true, false},      // part up to the first '/' dropped
        {"menu.lua", "Scripts/*.lua", String::eWildcard_Whole, false, false},
        {"menu.lua", "menu;-lua", String::eWildcard_Anywhere, false, true},
    };
    for (const Case& c : cases) {
        // Starts clear for every row, so that a flag set by one row cannot pass for the next.
        bool excluded = false;
        EXPECT_EQ(String(c.text).MatchesPatternList(c.patterns, c.mode, &excluded), c.result) << c.patterns;
        EXPECT_EQ(excluded, c.excluded) << c.patterns;
    }
    { // No flag wanted.
        EXPECT_FALSE(String("scene.lua").MatchesPatternList("*.lua;-scene*", String::eWildcard_Whole, nullptr));
    }
}

// ---- Edits ------------------------------------------------------------------------------

TEST(StringEdits, InPlaceCharacterEdits) {
    using Edit = String& (String::*)();
    // Each edit changes the String in place and returns it, which lets one member pointer type
    // cover all rows. StripQualifiers keeps what follows the last ':' or '|', whichever comes
    // later. RemoveIllegalFileChars and ReplaceFileNameChars treat the blank like the forbidden
    // characters.
    struct Case { Edit edit; const char* before; const char* after; } cases[] = {
        {&String::ToLower, "MiXeD \xC9 123", "mixed \xC9 123"},
        {&String::ToUpper, "MiXeD \xE9 123", "MIXED \xE9 123"},
        {&String::Trim, " \t\r\n text \n\t ", "text"},
        {&String::Trim, " \t ", ""},
        {&String::Trim, "\vtext\f", "\vtext\f"},  // only blanks, tabs, CR and LF
        {&String::RemoveTrailingNewlines, "line\r\n\n", "line"},
        {&String::RemoveTrailingNewlines, "line\r\n \n", "line\r\n "},
        {&String::RemoveSpaces, " a b  c ", "abc"},
        {&String::SpacesToUnderscores, "a b  c", "a_b__c"},
        {&String::RemoveIllegalFileChars, "a:b\"c<d>e f*g?h", "abcdefgh"},
        {&String::ReplaceFileNameChars, "a:b\"c<d>e f*g?h", "a_b_c_d_e_f_g_h"},
        {&String::EscapeBackslashes, "a\\b\\\\c", "a\\\\b\\\\\\\\c"},
        {&String::EscapeQuotes, "say \"hi\"", "say \\\"hi\\\""},
        {&String::EncodeSpaces, " a b ", "%20a%20b%20"},
        {&String::ToForwardSlashes, "a\\b/c\\", "a/b/c/"},
        {&String::ToBackslashes, "a\\b/c/", "a\\b\\c\\"},
        {&String::StripQualifiers, "ns::Class|member:x|y", "y"},
        {&String::StripQualifiers, "a|b:c", "c"},
        {&String::StripQualifiers, "plain", "plain"},
    };
    for (const Case& c : cases) {
        String s(c.before);
        // The inner parentheses are needed, because a call binds tighter than the .* operator.
        EXPECT_EQ((s.*c.edit)(), c.after) << c.before;
    }
    // The argument is a set of single characters, not a text to look for, so both dashes and the
    // 'b' go.
    EXPECT_EQ(String("a-b-c").RemoveChars("-b"), "ac");
    EXPECT_EQ(String("abc").RemoveChars(nullptr), "abc");
    EXPECT_EQ(String("MIXED").ToLowerCopy(), "mixed");

    String grown(20, ' ');  // expansion grows the buffer by the usual rule
    grown.EncodeSpaces();
    // Each blank becomes three bytes, so 20 grow to 60. The old capacity of 31 gives 46 by the
    // factor, and 60 | 15 = 63 is larger.
    EXPECT_EQ(grown.size(), 60u);
    EXPECT_EQ(grown.capacity(), 63u);
}

TEST(StringEdits, ReplaceAllAndReplaceWord) {
    // The search goes on behind each match. In "banana" the "ana" at 1 is replaced and the search
    // resumes at 4, so the overlapping one at 3 is never seen. An empty search text changes
    // nothing.
    struct Case { const char* text; const char* from; const char* to; const char* result; } all[] = {
        {"banana", "a", "aa", "baanaanaa"},   // the replacement is not searched again
        {"banana", "ana", "_", "b_na"},
        {"banana", "na", "na", "banana"},
        {"banana", "", "x", "banana"},
        {"banana", "x", "y", "banana"},
        {"aaa", "a", "", ""},
    };
    for (const Case& c : all)
        EXPECT_EQ(String(c.text).ReplaceAll(c.from, c.to), c.result) << c.text << " " << c.from;

    // An occurrence is left alone when a word byte follows it. In "catcat cat" the first "cat" is
    // refused because of the 'c' behind it, and the search then resumes past the start of the
    // second, which stays too even though a blank follows it.
    struct WordCase { const char* text; const char* from; const char* to; const char* extra; const char* result; } words[] = {
        {"cat concat cat", "cat", "dog", nullptr, "dog condog dog"},  // only the word behind matters
        {"cat cats cat", "cat", "dog", nullptr, "dog cats dog"},
        {"cat cat-x", "cat", "dog", "-", "dog cat-x"},
        {"a+ a+b", "a+", "X", nullptr, "X Xb"},  // from does not end in a word byte
        {"catcat cat", "cat", "dog", nullptr, "catcat dog"},
    };
    for (const WordCase& c : words)
        EXPECT_EQ(String(c.text).ReplaceWord(c.from, c.to, c.extra), c.result) << c.text;

    String self("abcabc");
    // The search text must survive while the String that holds it is rewritten, so it cannot
    // simply be read in place.
    self.ReplaceAll(self, String("x"));  // arguments that are the String itself
    EXPECT_EQ(self, "x");
}

// Uses ReplaceAll as the measure instead of fixed results. Text that forms only when the parts
// close up is not removed: "clclass ass X" without "class " gives "class X", which contains "class
// " again.
TEST(StringEdits, RemoveAllRemovesWhatReplaceAllWithNothingRemoves) {
    struct Case { const char* text; const char* removed; } cases[] = {
        {"class Foo<class Bar>", "class "}, {"aaaa", "aa"}, {"aaa", "aa"}, {"clclass ass X", "class "},
        {"std::std::", "std::"},  {"abc", "abcd"}, {"abc", ""}, {"", "a"}, {"xabcx", "abc"},
    };
    for (const Case& c : cases) {
        String removed(c.text);
        String replaced(c.text);
        EXPECT_EQ(removed.RemoveAll(c.removed), replaced.ReplaceAll(c.removed, "")) << c.text << " " << c.removed;
        // The terminator has to move with the new end; otherwise the C text would run on into old
        // bytes, or stop early.
        EXPECT_EQ(std::strlen(removed.c_str()), removed.size()) << c.text;
    }
    String self("abcabc");
    // The argument is the second "abc" of the same buffer, which the removal itself shifts and
    // cuts.
    self.RemoveAll(self.c_str() + 3);  // a text inside the String itself
    EXPECT_EQ(self, "");
}

TEST(StringEdits, RemoveDelimited) {
    // With collapse set, the blanks on both sides of a span become one, or two behind a full stop.
    // At the start or end of the text there is no second side, so "[a] x [b]" keeps its outer
    // blanks. In "a<>b>c" the close is found at index 2, inside the opening text itself, so only
    // "<>" goes and "ab>c" is left.
    struct Case { const char* text; const char* open; const char* close; bool collapse; const char* result; } cases[] = {
        {"Hello [wave] world", "[", "]", false, "Hello  world"},
        {"Hello [wave] world", "[", "]", true, "Hello world"},
        {"Hello   [wave]  world", "[", "]", true, "Hello world"},
        {"End. [nod] Next", "[", "]", true, "End.  Next"},   // a full stop keeps both blanks
        {"End.  [nod]  Next", "[", "]", true, "End.  Next"},
        {"[a] x [b]", "[", "]", true, " x "},           // no blank to spare at either end
        {"a {{b}} c {{d}}", "{{", "}}", true, "a c "},
        {"no close [here", "[", "]", true, "no close [here"},
        {"close] before [open", "[", "]", true, "close] before [open"},
        {"a<>b>c", "<>", ">", false, "ab>c"},  // close searched from behind the start of open
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).RemoveDelimited(c.open, c.close, c.collapse), c.result) << c.text;
    { // Empty delimiters remove nothing.
        EXPECT_EQ(String("a[b]c").RemoveDelimited("", "]", true), "a[b]c");
    }
}

// ---- Paths ------------------------------------------------------------------------------

TEST(StringPaths, Queries) {
    using Query = String (String::*)() const;
    // StripPath does not simply cut at the last separator. A '!' or a backslash takes precedence
    // over '/', so what remains may still contain a '/'. GetPath likewise prefers the backslash,
    // and it keeps the separator at the end of its result. GetParentDirectory first passes over a
    // closing separator, so "a/b/c/" and "a/b/c" give the same parent.
    struct Case { Query query; const char* text; const char* result; } cases[] = {
        {&String::StripPath, "data/archive.kvarch!meshes/door.d3dmesh", "meshes/door.d3dmesh"},
        {&String::StripPath, "c:\\game\\data/scene.scene", "data/scene.scene"},  // backslash first
        {&String::StripPath, "a/b/c.txt", "c.txt"},
        {&String::StripPath, "name", "name"},
        {&String::GetFileNameWithoutExtension, "dir/file.tar.gz", "file.tar"},
        {&String::GetFileNameWithoutExtension, "dir/file", "file"},
        {&String::GetPath, "a/b\\c/d.txt", "a/b\\"},
        {&String::GetPath, "a/b/c", "a/b/"},
        {&String::GetPath, "c", ""},
        {&String::GetParentDirectory, "a/b/c/", "a/b/"},
        {&String::GetParentDirectory, "a/b/c", "a/b/"},
        {&String::GetParentDirectoryName, "a/b/c.txt", "b"},
        {&String::GetParentDirectoryName, "c:\\x\\y\\z", "y"},
        {&String::GetParentDirectoryName, "x\\dir/sub/file", "dir/sub"},  // the last separator of either kind
        {&String::GetParentDirectoryName, "file", "file"},
        {&String::GetExtension, "archive.tar.gz", "gz"},
        {&String::GetExtension, "noext", ""},
        {&String::GetExtension, "trailing.", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ((String(c.text).*c.query)(), c.result) << c.text;
    EXPECT_EQ(String::Extension("x.prop"), "prop");
    EXPECT_EQ(String("abc").DropLast(1), "ab");
    EXPECT_EQ(String("abc").DropLast(3), "");
    // Dropping more bytes than there are gives empty text, so the length may not wrap below zero.
    EXPECT_EQ(String("abc").DropLast(4), "");
}

TEST(StringPaths, Edits) {
    EXPECT_EQ(String("archive.tar.gz").RemoveExtension(), "archive.tar");
    EXPECT_EQ(String("noext").RemoveExtension(), "noext");
    EXPECT_EQ(String("a.b.c.d").TruncateAtSecondDot(), "a.b");
    EXPECT_EQ(String("a.b").TruncateAtSecondDot(), "a.b");
    // The dot may be given or left out, and an existing extension is replaced. An empty extension
    // still leaves the dot, so "door" becomes "door.".
    struct Case { const char* text; const char* extension; const char* result; } cases[] = {
        {"scene", "scene", "scene.scene"},
        {"scene", ".scene", "scene.scene"},
        {"door.d3dmesh", "skl", "door.skl"},
        {"door.d3dmesh", ".skl", "door.skl"},
        {"door.", "prop", "door.prop"},
        {"door", "", "door."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).SetExtension(c.extension), c.result) << c.text << " " << c.extension;
    String self("x.lua");
    // The argument is needed whole after the old extension is cut off: "x" plus "." plus "x.lua".
    self.SetExtension(self);  // an argument that is the String itself
    EXPECT_EQ(self, "x.x.lua");
}

// ---- Formatting and conversions ---------------------------------------------------------

// The common conversions are written without vsnprintf: they must give its bytes exactly. The
// formats come from the fixed cases below, so a format that is not a literal is wanted here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
void ExpectFormatLikeSnprintf(const char* format, Args... arguments) {
    // Large enough for the longest output used here, two texts of 300 bytes, so the reference
    // itself is not cut.
    char expected[1024];
    const int length = std::snprintf(expected, sizeof(expected), format, arguments...);
    ASSERT_GE(length, 0) << format;
    const String text = String::Format(format, arguments...);
    // Both sides are built with their lengths, because "%c" with 0 puts a NUL in the middle and a
    // C string comparison would stop there.
    EXPECT_EQ(std::string(text.c_str(), text.size()), std::string(expected, size_t(length))) << format;
}
#pragma GCC diagnostic pop

void ExpectCommonFormatsLikeSnprintf() {
    ExpectFormatLikeSnprintf("Scene '%s' has %d lights visible; only %d may be displayed per frame", "forest", 12, 8);
    // INT_MIN has no positive counterpart in int, so code that negates first and then writes
    // digits would overflow.
    ExpectFormatLikeSnprintf("%d %i %d %i", 0, -1, INT_MIN, INT_MAX);
    ExpectFormatLikeSnprintf("%u %u %x %x %x", 0u, UINT_MAX, 0u, 0xBEEFu, UINT_MAX);
    ExpectFormatLikeSnprintf("[%c%c%c]", 'a', 0, 255);
    ExpectFormatLikeSnprintf("100%% of %s%%", "it");
    ExpectFormatLikeSnprintf("%s", static_cast<const char*>(nullptr));  // vsnprintf's own "(null)"
    ExpectFormatLikeSnprintf("%5d|%-3s|%.2f|%ld|%p", 42, "ab", 1.5, 7L, static_cast<void*>(nullptr));
    // Common conversions written before an unknown one: the arguments start over for vsnprintf.
    ExpectFormatLikeSnprintf("%s has %d, %x then %5d|%s", "it", 3, 0xABu, 42, "x");
    ExpectFormatLikeSnprintf("no conversion");
    ExpectFormatLikeSnprintf("%s", std::string(511, 'n').c_str());  // past the short buffer
    ExpectFormatLikeSnprintf("%s%s", std::string(300, 'a').c_str(), std::string(300, 'b').c_str());
}

TEST(StringFormat, CommonConversionsGiveSnprintfsBytes) {
    ExpectCommonFormatsLikeSnprintf();
    std::thread other(ExpectCommonFormatsLikeSnprintf);  // a thread without a scratch block
    other.join();
}

TEST(StringFormat, FormatsAndCutsToTheFormatSpace) {
    EXPECT_EQ(String::Format("%s=%d", "lights", 3), "lights=3");
    EXPECT_EQ(String::Format("%s", ""), "");

    // Longer than the space: cut to the space, never built from the wanted length.
    const String huge(String::kFormatSpace + 100, 'x');
    const String cut = String::Format("<%s>", huge.c_str());
    // The space includes the terminator, so one byte less is left for text. The cut takes the end
    // of the output: '<' survives and '>' is lost. Being fatal, this check also guards the two
    // below that read single characters.
    ASSERT_EQ(cut.size(), String::kFormatSpace - 1);
    EXPECT_EQ(cut[0], '<');
    EXPECT_EQ(cut.back(), 'x');
    const String exact = String::Format("%s", huge.substr(0, String::kFormatSpace - 1).c_str());
    EXPECT_EQ(exact.size(), String::kFormatSpace - 1);
    EXPECT_EQ(String::Format("%d", 7), "7");  // the space is free again
    { // A format error gives the empty String (a wide character the C locale cannot encode).
        EXPECT_EQ(String::Format("ok %ls", L"\u00e9"), "");
    }
}

TEST(StringFormat, FormatsInTheFreeTailOfTheThreadsScratchBlock) {
    // The main thread's 4 MiB block, as after engine start-up: the same cut as above.
    ThreadRegistry::Initialize();
    ThreadScratch::Destroy();
    KVAllocator::Setup();
    const int32_t blockSize = int32_t(KVAllocator::kMainScratchSize);
    // The whole block must be free, because the marks and lengths below are worked out from its
    // size.
    ASSERT_EQ(ThreadScratch::GetFreeBytes(), blockSize);
    const String huge(String::kFormatSpace + 100, 'x');
    EXPECT_EQ(String::Format("<%s>", huge.c_str()).size(), size_t(blockSize) - 1);
    EXPECT_EQ(ThreadScratch::GetMark(), 0);  // the mark does not move

    // With 24 bytes free, output is cut to 23.
    ThreadScratch::SetMark(blockSize - 24);
    EXPECT_EQ(String::Format("%s", String(30, 'y').c_str()), String(23, 'y'));
    EXPECT_EQ(String::Format("%s", String(23, 'y').c_str()), String(23, 'y'));
    EXPECT_EQ(String::Format("%d", 42), "42");
    // Format borrows the tail without claiming it, so the mark stays where it was set and the lock
    // is released again.
    EXPECT_EQ(ThreadScratch::GetMark(), blockSize - 24);
    EXPECT_FALSE(ThreadScratch::IsLocked());
    { // A full block leaves no room: the text is cut to nothing.
        ThreadScratch::SetMark(blockSize);
        EXPECT_EQ(String::Format("%s", "abc"), "");
    }
    // While the tail is taken, the text is made through the heap and the tail is left alone.
    ThreadScratch::SetMark(0);
    // Begin takes the tail and keeps it locked until End. The 'T' written into it would be
    // overwritten if Format used the tail in the meantime.
    char* tail = ThreadScratch::Begin();
    ASSERT_NE(tail, nullptr);
    tail[0] = 'T';
    EXPECT_EQ(String::Format("%d", 12345), "12345");
    EXPECT_EQ(tail[0], 'T');
    EXPECT_TRUE(ThreadScratch::IsLocked());
    // Releases the tail before the allocator is torn down.
    ThreadScratch::End();

    KVAllocator::Teardown();
    ThreadScratch::Destroy();
}

TEST(StringFormat, ThreadsWithoutAScratchBlockFormatThroughTheHeap) {
    String shortText, cut;
    // The temporary thread is joined in the same statement, so both Strings captured by reference
    // are complete before the checks below read them.
    std::thread([&] {
        shortText = String::Format("%s=%d", "lights", 3);
        const String huge(String::kFormatSpace + 100, 'x');
        cut = String::Format("<%s>", huge.c_str());
        // Around the size that is formatted on the stack in one pass.
        for (size_t length : {254u, 255u, 256u, 257u, 1000u}) {
            // The bracketed form is two bytes longer, so length 254 also gives an output of 256,
            // and both sides of the limit are covered twice.
            const String text(length, 'q');
            EXPECT_EQ(String::Format("%s", text.c_str()), text) << length;
            EXPECT_EQ(String::Format("[%s]", text.c_str()), "[" + text + "]") << length;
        }
    }).join();
    EXPECT_EQ(shortText, "lights=3");
    ASSERT_EQ(cut.size(), String::kFormatSpace - 1);
    EXPECT_EQ(cut[0], '<');
    EXPECT_EQ(cut.back(), 'x');
}

TEST(StringFormat, FormatTruncatedAndCopyStringTruncated) {
    char buffer[8];
    // Returns the number of characters stored, where snprintf would give the length wanted: 20
    // digits into 8 bytes give 7 and a terminator.
    EXPECT_EQ(FormatTruncated(buffer, sizeof(buffer), "%s", "01234567890123456789"), 7);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(FormatTruncated(buffer, sizeof(buffer), "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
    EXPECT_EQ(FormatTruncated(buffer, sizeof(buffer), "%s", "1234567"), 7);
    { // A size of 0 writes nothing.
        // A marker byte; with a size of 0 there is no room even for the terminator, so it must
        // stay.
        buffer[0] = 'k';
        EXPECT_EQ(FormatTruncated(buffer, 0, "%d", 1), 0);
        EXPECT_EQ(buffer[0], 'k');
    }
    { // A format error leaves an empty text.
        // Filled with letters, so the empty text can only come from a terminator that was written.
        std::memset(buffer, 'z', sizeof(buffer));
        EXPECT_EQ(FormatTruncated(buffer, sizeof(buffer), "%ls", L"\u00e9"), 0);
        EXPECT_STREQ(buffer, "");
    }
    // The result is the count copied without the terminator. A null source empties the buffer, and
    // a size of 0 gives 0.
    EXPECT_EQ(CopyStringTruncated(buffer, "0123456789", sizeof(buffer)), 7u);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(CopyStringTruncated(buffer, "abc", sizeof(buffer)), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(CopyStringTruncated(buffer, nullptr, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(CopyStringTruncated(buffer, "abc", 0), 0u);
}

TEST(StringFormat, HexForms) {
    // 0x00 needs both its zeros written, and 0x80 and 0xff turn negative as signed char, which
    // would spoil the digits if they were not treated as unsigned.
    const unsigned char bytes[] = {0x00, 0x7f, 0x80, 0xff, 0x1a};
    EXPECT_EQ(String::FromBytesAsHex(bytes, sizeof(bytes)), "007f80ff1a");
    EXPECT_EQ(String::FromBytesAsHex(bytes, 0), "");

    unsigned char out[5] = {};
    // The count is in bytes of output, so 5 needs ten digits; upper and lower case may be mixed.
    EXPECT_TRUE(HexToBytes(out, "007F80fF1a", 5));
    EXPECT_EQ(std::memcmp(out, bytes, 5), 0);
    { // A pair that is not two hexadecimal digits.
        EXPECT_FALSE(HexToBytes(out, "00zz", 2));
        EXPECT_FALSE(HexToBytes(out, "0x", 1));
    }
    { // Text shorter than the count stops at its NUL.
        // Three bytes need six digits but there are four, so the third pair starts at the NUL.
        // "001" ends in the middle of its second pair.
        EXPECT_FALSE(HexToBytes(out, "0011", 3));
        EXPECT_FALSE(HexToBytes(out, "001", 2));
    }
    EXPECT_FALSE(HexToBytes(out, nullptr, 1));
}

TEST(StringFormat, ParseUnsigned) {
    // Reading stops at the first character that is no digit of the radix, and text without any
    // gives 0, just as a bad radix or a null pointer does. Radix 0 chooses by prefix: "0x1F" is
    // read as hexadecimal, 31, and "017" as octal, 15.
    struct Case { const char* text; int radix; uint64_t value; } cases[] = {
        {"123abc", 10, 123}, {"  42", 10, 42}, {"+7", 10, 7}, {"0x1F", 16, 31}, {"1F", 16, 31},
        {"0x1F", 0, 31}, {"017", 0, 15}, {"17", 0, 17}, {"z", 36, 35}, {"abc", 10, 0},
        {"18446744073709551615", 10, 18446744073709551615ull},
        {"99999999999999999999", 10, 18446744073709551615ull},  // overflow gives the largest value
        {"-1", 10, 18446744073709551615ull},                     // the standard conversion negates
        {"5", 1, 0}, {"5", 37, 0}, {nullptr, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseUnsigned(c.text, c.radix), c.value) << (c.text ? c.text : "null") << " radix " << c.radix;
}

TEST(StringFormat, CRC32OfTheBytes) {
    // This is the standard check value of CRC-32 for these nine digits. The argument true takes
    // the bytes as they are, and false folds ASCII letters to lower case first.
    EXPECT_EQ(String("123456789").CRC32(true), 0xCBF43926u);
    EXPECT_EQ(String("").CRC32(true), 0u);
    EXPECT_EQ(String("").CRC32(false), 0u);
    EXPECT_EQ(String("ABCdef").CRC32(false), String("abcdef").CRC32(true));
    EXPECT_NE(String("ABCdef").CRC32(true), String("abcdef").CRC32(true));
    EXPECT_NE(String("\xC9").CRC32(false), String("\xE9").CRC32(false));  // not folded
    const String longText(1000, 'Q');                                      // several fold chunks
    EXPECT_EQ(longText.CRC32(false), String(1000, 'q').CRC32(true));
}

// ---- UTF-8 and UTF-16 -------------------------------------------------------------------

TEST(StringUnicode, ToUTF8) {
    EXPECT_EQ(String::ToUTF8(u"plain"), "plain");
    // Covers two, three and four byte sequences; the last character is a surrogate pair in UTF-16
    // and must be joined before it is encoded.
    EXPECT_EQ(String::ToUTF8(u"caf\u00e9 \u20ac \U0001F600"), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(String::ToUTF8(nullptr), "");
    EXPECT_EQ(String::ToUTF8(u""), "");
    { // Unpaired surrogates become U+FFFD.
        const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
        // The literal is split because 'b' is a hexadecimal digit and would otherwise be read as
        // part of the escape before it.
        EXPECT_EQ(String::ToUTF8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
        const char16_t highAtEnd[] = {u'a', 0xDBFF, 0};
        EXPECT_EQ(String::ToUTF8(highAtEnd), "a\xEF\xBF\xBD");
    }
    // With a count given the NUL is converted like any other character; without one the text ends
    // there.
    const char16_t withNul[] = {u'a', 0, u'b'};
    EXPECT_EQ(String::ToUTF8(withNul, 3), String("a\0b", 3));
}

TEST(StringUnicode, WideString) {
    const WideString wide(String("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    const char16_t expected[] = u"caf\u00e9 \U0001F600";
    // The count includes the terminator: five characters, two units for the surrogate pair and the
    // NUL make 8. It is fatal because the comparison below reads that many units.
    ASSERT_EQ(wide.GetCount(), int32_t(std::size(expected)));
    EXPECT_EQ(std::memcmp(wide.GetText(), expected, sizeof(expected)), 0);

    // Braces are needed here, since with parentheses this line would declare a function.
    const WideString empty{String()};
    EXPECT_EQ(empty.GetCount(), 1);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetText()[0], u'\0');

    const String longText(300, 'w');  // beyond the inside buffer
    const WideString longWide(longText);
    ASSERT_EQ(longWide.GetCount(), 301);
    EXPECT_EQ(longWide.GetText()[299], u'w');
    EXPECT_EQ(longWide.GetText()[300], u'\0');
    EXPECT_EQ(String::ToUTF8(longWide.GetText()), longText);
    { // Code pages other than UTF-8 do not exist here.
        const WideString other(String("abc"), 1252);
        // The count is 0, not the 1 of an empty text, which tells a refused code page from empty
        // input. GetText can still be read and gives an empty text.
        EXPECT_EQ(other.GetCount(), 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(other.GetText()), "");
    }
    { // Ill-formed UTF-8 becomes U+FFFD, one per ill-formed part.
        // 0xC3 opens a two-byte sequence, but '(' cannot continue it, so only 0xC3 is replaced and
        // '(' is kept. 0xFF never occurs in UTF-8. Five characters and the terminator make the
        // count of 6.
        const WideString bad(String("a\xC3(\xFF" "b"));
        const char16_t replaced[] = {u'a', 0xFFFD, u'(', 0xFFFD, u'b', 0};
        ASSERT_EQ(bad.GetCount(), 6);
        EXPECT_EQ(std::memcmp(bad.GetText(), replaced, sizeof(replaced)), 0);
    }
}
