/*
 * Checks how text splits into tokens, with whitespace and quotes by default or with the caller's
 * delimiters, and that tokens are appended to the output array.
 */
#include <gtest/gtest.h>

#include <vector>

#include "containers/DCArray.h"
#include "core/text/String.h"

namespace {
std::vector<String> Tokens(const char* text, const char* delimiters = nullptr) {
    DCArray<String> out;
    EXPECT_TRUE(String::Tokenize(String(text), out, delimiters));
    return std::vector<String>(out.begin(), out.end());
}
}  // namespace

// In the last row the comma separates, so the spaces around "b" are trimmed and the gap between
// two commas yields no token. By default an empty single-quoted pair yields none either, unlike a
// double-quoted one.
TEST(StringTokenize, Table) {
    const struct {
        const char* mText;
        const char* mDelimiters;
        std::vector<String> mExpected;
    } cases[] = {
        {"word \"a phrase\" '' last", nullptr, {"word", "a phrase", "last"}},
        {"\"\"", nullptr, {""}},                              // an empty double-quoted pair counts
        {"  \t\r\n ", nullptr, {}},
        {"", nullptr, {}},
        {"run 'one two' \"x\"y", nullptr, {"run", "one two", "x", "y"}},
        {"a \"open to end", nullptr, {"a", "\"open to end"}},  // no partner: the rest, quote kept
        {"k 'open", nullptr, {"k", "'open"}},
        {"\" padded \"", nullptr, {"padded"}},
        {"a, b ,,c", ",", {"a", "b", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.mText, c.mDelimiters), c.mExpected) << c.mText;
}

// One element already there plus two tokens makes three, so a reused array keeps its old tokens
// unless the caller clears it.
TEST(StringTokenize, AppendsToWhatIsThere) {
    DCArray<String> out;
    out.AddElement(String("first"));
    EXPECT_TRUE(String::Tokenize(String("second third"), out));
    ASSERT_EQ(out.GetSize(), 3);
    EXPECT_EQ(out[2], "third");
}
