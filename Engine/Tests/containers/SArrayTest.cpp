/*
 * Checks at compile time that the fixed-size array adds no bytes to its elements and has an exact
 * type name, then at run time that it starts zeroed and copies by value.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "containers/SArray.h"
#include "core/text/String.h"
#include "core/math/numbers/TRange.h"

static_assert(sizeof(SArray<int, 3>) == 3 * sizeof(int));
// Two floats per range, min and max, times three elements: the array adds no header or padding.
static_assert(sizeof(SArray<TRange<float>, 3>) == 6 * sizeof(float));
static_assert(std::string_view(GetMetaTypeName<SArray<int, 3>>()) == "class SArray<int,3>");
static_assert(std::string_view(GetMetaTypeName<SArray<unsigned int, 3>>()) == "class SArray<unsigned int,3>");
static_assert(std::string_view(GetMetaTypeName<SArray<TRange<float>, 3>>()) == "class SArray<class TRange<float>,3>");

TEST(SArray, NewArrayHoldsZeroElements) {
    // No initializer is given, so the zeros must come from the array type itself.
    const SArray<TRange<float>, 3> ranges;
    for (const TRange<float>& range : ranges) {
        EXPECT_EQ(range.min, 0.0f);
        EXPECT_EQ(range.max, 0.0f);
    }
    const SArray<String, 2> texts;
    EXPECT_TRUE(texts[0].empty());
    EXPECT_TRUE(texts[1].empty());
    EXPECT_EQ(texts.GetSize(), 2);
}

TEST(SArray, CopiesItsElements) {
    SArray<int, 4> verts{{1, 2, 3, 4}};
    SArray<int, 4> copy = verts;
    copy[2] = 30;
    EXPECT_EQ(verts[2], 3);
    EXPECT_EQ(copy[0], 1);
    EXPECT_EQ(copy[2], 30);
    EXPECT_EQ(copy.end() - copy.begin(), 4);

    SArray<String, 2> texts;
    // A copy that shared this heap buffer would follow the later change to "changed".
    texts[0] = "a text long enough to live in its own heap buffer";
    SArray<String, 2> textCopy(texts);
    texts[0] = "changed";
    EXPECT_EQ(textCopy[0], "a text long enough to live in its own heap buffer");
}
