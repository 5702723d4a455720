/*
 * Checks that bit n lives in word n / 32 at position n % 32, that a set takes no more room than
 * its words, and that bits past the end are ignored.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "containers/BitSetBase.h"

static_assert(sizeof(BitSetBase<1>) == 4);
static_assert(sizeof(BitSetBase<9>) == 36);
static_assert(std::string_view(GetMetaTypeName<BitSetBase<2>>()) == "class BitSetBase<2>");
static_assert(std::string_view(GetMetaTypeName<BitSetBase<9>>()) == "class BitSetBase<9>");

TEST(BitSetBase, FlagsLiveInWordsFromTheLowestBit) {
    BitSetBase<3> flags;
    EXPECT_TRUE(flags.IsEmpty());

    struct Case {
        uint32_t mBit;
        int mWord;
        uint32_t mMask;
    };
    const Case kCases[] = {{0, 0, 0x1u}, {31, 0, 0x80000000u}, {32, 1, 0x1u}, {33, 1, 0x2u}, {95, 2, 0x80000000u}};
    for (const Case& test : kCases) {
        BitSetBase<3> one;
        one.Set(test.mBit);
        EXPECT_TRUE(one.IsSet(test.mBit)) << test.mBit;
        // Looks at all three words, so a stray write into a neighbour shows as well. Bit 33 gives
        // word 1 and position 1: that word must be 0x2 and the others 0.
        for (int word = 0; word < 3; ++word)
            EXPECT_EQ(one.mWords[word], word == test.mWord ? test.mMask : 0u) << test.mBit;
        one.Clear(test.mBit);
        EXPECT_TRUE(one.IsEmpty()) << test.mBit;
    }

    flags.Set(3);
    flags.Set(40);
    flags.Set(3, false);
    EXPECT_FALSE(flags.IsSet(3));
    EXPECT_TRUE(flags.IsSet(40));
    BitSetBase<3> copy = flags;
    EXPECT_TRUE(copy == flags);
    flags.ClearAll();
    EXPECT_TRUE(flags.IsEmpty());
    EXPECT_FALSE(copy == flags);

    { // A bit beyond the set is never set and changes nothing.
        BitSetBase<1> one;
        // Bit 32 would be the lowest bit of a second word, which a set of one word does not have.
        one.Set(32);
        one.Set(1000);
        EXPECT_TRUE(one.IsEmpty());
        EXPECT_FALSE(one.IsSet(32));
    }
}
