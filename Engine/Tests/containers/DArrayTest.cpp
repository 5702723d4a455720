/*
 * Pins how DArray sizes its block, copies it and refuses growth it cannot serve. Each test builds
 * its own arrays, so no state passes between them. Arrays filled with 1, 2, 3 and so on let a lost
 * or shifted element show up as a wrong value at its index.
 */
#include <gtest/gtest.h>
#include <utility>

#include <climits>
#include <cstdint>
#include <string_view>

#include "containers/DArray.h"

// string_view compares the characters; comparing the bare pointers would compare addresses.
static_assert(std::string_view(GetMetaTypeName<DArray<int>>()) == "class DArray<int>");
static_assert(std::string_view(GetMetaTypeName<DArray<bool>>()) == "class DArray<bool>");

namespace {

DArray<int> Numbers(int count) {
    DArray<int> array;
    for (int i = 0; i < count; ++i)
        array.AddElement(i + 1);
    return array;
}

}  // namespace

TEST(DArray, NewArrayIsAllZero) {
    const DArray<int> array;
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetData(), nullptr);
}

TEST(DArray, ResizeChangesTheCapacityByDelta) {
    struct Case {
        const char* mpName;
        int mSize;      // elements 1..mSize in an array of exactly that capacity
        int mDelta;
        int mCapacity;  // expected
        int mKept;      // expected size
    };
    const Case kCases[] = {
        {"grow empty", 0, 3, 3, 0},
        {"grow full", 4, 2, 6, 4},
        {"nothing", 4, 0, 4, 4},
        {"shrink below the size", 5, -3, 2, 2},
        {"to zero", 3, -3, 0, 0},
        {"below zero", 3, -10, 0, 0},
    };
    for (const Case& test : kCases) {
        DArray<int> array;
        // A fresh array has capacity 0, so this delta makes the capacity exactly mSize and the
        // appends below never grow it.
        ASSERT_TRUE(array.Resize(test.mSize));
        for (int i = 0; i < test.mSize; ++i)
            array.AddElement(i + 1);
        // The delta is added to the capacity, not the size: 5 - 3 leaves room for 2 of the 5
        // elements, and 3 - 10 stops at 0.
        EXPECT_TRUE(array.Resize(test.mDelta)) << test.mpName;
        EXPECT_EQ(array.GetCapacity(), test.mCapacity) << test.mpName;
        ASSERT_EQ(array.GetSize(), test.mKept) << test.mpName;
        for (int i = 0; i < test.mKept; ++i)
            EXPECT_EQ(array[i], i + 1) << test.mpName;
        EXPECT_EQ(array.GetData() == nullptr, test.mCapacity == 0) << test.mpName;
    }

    { // A block the heap cannot give leaves the array as it was.
        DArray<int64_t> array;
        array.AddElement(7);
        // 8 + (INT32_MAX - 8) is exactly INT32_MAX, so the count still fits an int32; it is the
        // nearly 16 GiB of int64_t that cannot be had.
        EXPECT_FALSE(array.Resize(INT32_MAX - 8));
        EXPECT_EQ(array.GetCapacity(), 8);
        ASSERT_EQ(array.GetSize(), 1);
        EXPECT_EQ(array[0], 7);
    }
    { // A capacity beyond int32 is refused.
        DArray<char> array;
        ASSERT_TRUE(array.Resize(10));
        EXPECT_FALSE(array.Resize(INT32_MAX));
        EXPECT_EQ(array.GetCapacity(), 10);
    }
}

TEST(DArray, AppendingGrowsByTheCapacityOrEight) {
    DArray<int*> pointers;
    const int expected[] = {8, 8, 8, 8, 8, 8, 8, 8, 16};
    int targets[9] = {};
    for (int i = 0; i < 9; ++i) {
        int** element = pointers.AddElement(&targets[i]);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(pointers.GetCapacity(), expected[i]) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointers.GetData()) % alignof(int*), 0u);
    }
    EXPECT_EQ(pointers[8], &targets[8]);

    DArray<int> numbers = Numbers(4);
    EXPECT_EQ(*numbers.AddElement(), 0);
    // An element of the array itself, appended while the array must grow.
    DArray<int> full;
    full.Resize(1);
    full.AddElement(5);
    // full[0] may refer into the block being replaced, so its value has to last until the new slot
    // is written.
    full.AddElement(full[0]);
    ASSERT_EQ(full.GetSize(), 2);
    EXPECT_EQ(full[1], 5);
}

TEST(DArray, CopiesOwnTheirBlock) {
    DArray<int> source = Numbers(3);
    DArray<int> copy(source);
    copy[0] = 10;
    EXPECT_EQ(source[0], 1);
    EXPECT_NE(copy.GetData(), source.GetData());
    EXPECT_EQ(copy.GetCapacity(), source.GetCapacity());

    DArray<int> assigned = Numbers(1);
    assigned = source;
    ASSERT_EQ(assigned.GetSize(), 3);
    EXPECT_EQ(assigned[2], 3);
    assigned = std::as_const(assigned);
    EXPECT_EQ(assigned.GetSize(), 3);

    DArray<int> empty;
    // Assigning an empty array gives up the block, while Clear below keeps it: the 8 comes from
    // the first append in Numbers.
    assigned = empty;
    EXPECT_EQ(assigned.GetSize(), 0);
    EXPECT_EQ(assigned.GetData(), nullptr);
    source.Clear();
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.GetCapacity(), 8);
}
