#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "ContainerTestTypes.h"
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"

namespace {

// Long enough to live in a string-heap buffer, so a dangling copy shows under ASan.
String LongText(int i) { return String::Format("element number %d with a heap buffer", i); }

// So large that no block of four fits in the engine heap: every growth fails.
struct Huge {
    char mBytes[1u << 30];
};

struct Plain {
    int32_t mA;
    float mB;
    void* mpC;
};

struct alignas(16) Aligned {
    float mValues[4];
};

// A counted pointee: the Ptr hook keeps its reference count.
struct Pointee {
    int mRefs = 0;
    friend void PtrModifyRefCount(Pointee* object, int delta) { object->mRefs += delta; }
};

}  // namespace

TEST(DCArray, NewArrayHasNoBlock) {
    DCArray<int> array;
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetElementName(12), "12");
    EXPECT_FALSE(array.IsKeyed());
    EXPECT_EQ(array.GetKey(0), nullptr);
    EXPECT_EQ(array.GetElement(0), nullptr);
}

TEST(DCArray, GrowthRules) {
    { // Default elements: 4, then doubling.
        DCArray<int> array;
        const int expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
        for (int i = 0; i < 9; ++i) {
            int* element = array.AddElement();
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(*element, 0);
            *element = i;
            EXPECT_EQ(array.GetCapacity(), expected[i]) << i;
        }
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(array[i], i);
    }
    { // Copies of a value: 10, then doubling.
        DCArray<String> array;
        for (int i = 0; i < 21; ++i) {
            ASSERT_NE(array.AddElement(LongText(i)), nullptr);
            EXPECT_EQ(array.GetCapacity(), i < 10 ? 10 : (i < 20 ? 20 : 40)) << i;
        }
        for (int i = 0; i < 21; ++i)
            EXPECT_EQ(array[i], LongText(i));
    }
    { // The block is aligned for the element type; plain elements start zeroed.
        DCArray<Aligned> aligned;
        ASSERT_NE(aligned.AddElement(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.GetData()) % 16, 0u);
        DCArray<Plain> plain;
        const Plain* element = plain.AddElement();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->mA, 0);
        EXPECT_EQ(element->mB, 0.0f);
        EXPECT_EQ(element->mpC, nullptr);
    }
}

TEST(DCArray, Resize) {
    DCArray<Counted> array;
    for (int i = 0; i < 6; ++i)
        array.AddElement(Counted(i));
    ASSERT_EQ(Counted::sLive, 6);
    Counted* block = array.GetData();
    { // By 0: nothing changes.
        EXPECT_TRUE(array.Resize(0));
        EXPECT_EQ(array.GetData(), block);
        EXPECT_EQ(array.GetCapacity(), 10);
    }
    { // Below the size: the first elements stay, the rest are destroyed.
        EXPECT_TRUE(array.Resize(-7));
        EXPECT_EQ(array.GetCapacity(), 3);
        EXPECT_EQ(array.GetSize(), 3);
        EXPECT_EQ(Counted::sLive, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(array[i].mValue, i);
    }
    { // By minus the capacity: everything goes, the block too.
        EXPECT_TRUE(array.Resize(-array.GetCapacity()));
        EXPECT_EQ(array.GetSize(), 0);
        EXPECT_EQ(array.GetCapacity(), 0);
        EXPECT_EQ(array.GetData(), nullptr);
        EXPECT_EQ(Counted::sLive, 0);
    }
}

TEST(DCArray, FailedGrowthKeepsTheArray) {
    DCArray<String> array;
    for (int i = 0; i < 3; ++i)
        array.AddElement(LongText(i));
    String* block = array.GetData();
    const auto expectUnchanged = [&] {
        EXPECT_EQ(array.GetSize(), 3);
        EXPECT_EQ(array.GetCapacity(), 10);
        EXPECT_EQ(array.GetData(), block);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(array[i], LongText(i));
    };
    { // A block beyond what the engine heap serves.
        EXPECT_FALSE(array.Resize(INT32_MAX / 2));
        expectUnchanged();
    }
    { // A capacity beyond 32 bits.
        EXPECT_FALSE(array.Resize(INT32_MAX));
        expectUnchanged();
    }
    { // SetSize and AllocateElements pass the failure on.
        EXPECT_FALSE(array.SetSize(INT32_MAX / 2));
        EXPECT_FALSE(array.AllocateElements(INT32_MAX / 2));
        EXPECT_FALSE(array.AllocateElementsAndNotify(INT32_MAX / 2));
        expectUnchanged();
    }
    { // Negative sizes are refused.
        EXPECT_FALSE(array.SetSize(-1));
        EXPECT_FALSE(array.AllocateElements(-1));
        expectUnchanged();
    }
    { // Appending where no block fits answers null; inserting changes nothing.
        DCArray<Huge> huge;
        EXPECT_EQ(huge.AddElement(), nullptr);
        huge.InsertElement(0, nullptr, nullptr, nullptr);
        EXPECT_EQ(huge.GetSize(), 0);
        EXPECT_EQ(huge.GetCapacity(), 0);
        EXPECT_EQ(huge.GetData(), nullptr);
    }
}

TEST(DCArray, AppendingOwnElementWhileFull) {
    DCArray<String> array;
    for (int i = 0; i < 10; ++i)
        array.AddElement(LongText(i));
    ASSERT_EQ(array.GetCapacity(), 10);
    ASSERT_NE(array.AddElement(array[3]), nullptr);
    EXPECT_EQ(array.GetCapacity(), 20);
    EXPECT_EQ(array[10], LongText(3));
    for (int i = 0; i < 9; ++i)
        array.AddElement(array[i]);
    ASSERT_EQ(array.GetSize(), 20);
    ASSERT_EQ(array.GetCapacity(), 20);
    // Full again: inserting one of its own elements copies it before growing and shifting.
    array.InsertElement(0, nullptr, &array[19], nullptr);
    EXPECT_EQ(array.GetSize(), 21);
    EXPECT_EQ(array[0], LongText(8));
    EXPECT_EQ(array[1], LongText(0));
    EXPECT_EQ(array[20], LongText(8));
}

TEST(DCArray, RemoveElement) {
    { // Empty: nothing.
        DCArray<int> array;
        array.RemoveElement(0);
        EXPECT_EQ(array.GetSize(), 0);
    }
    DCArray<Counted> array;
    for (int i = 0; i < 5; ++i)
        array.AddElement(Counted(i));
    const struct {
        int mIndex;
        int mExpected[5];
        int mSize;
    } cases[] = {
        {0, {1, 2, 3, 4}, 4},   // the first: the rest move down
        {3, {1, 2, 3}, 3},      // the last: the others stay
        {7, {1, 2}, 2},         // past the end: the last goes
        {-1, {1, 2}, 2},        // negative: nothing
    };
    for (const auto& c : cases) {
        array.RemoveElement(c.mIndex);
        ASSERT_EQ(array.GetSize(), c.mSize) << c.mIndex;
        EXPECT_EQ(Counted::sLive, c.mSize);
        EXPECT_EQ(array.GetCapacity(), 10);
        for (int i = 0; i < c.mSize; ++i)
            EXPECT_EQ(array[i].mValue, c.mExpected[i]) << c.mIndex;
    }
}

TEST(DCArray, InsertElement) {
    const struct {
        int mIndex;
        int mExpected[3];
        int mSize;
    } cases[] = {
        {0, {9, 1, 2}, 3},
        {1, {1, 9, 2}, 3},
        {2, {1, 2, 9}, 3},
        {3, {1, 2}, 2},   // past the end: nothing
        {-1, {1, 2}, 2},  // negative: nothing
    };
    for (const auto& c : cases) {
        DCArray<int> array;
        array.AddElement(1);
        array.AddElement(2);
        const int value = 9;
        array.InsertElement(c.mIndex, nullptr, &value, nullptr);
        ASSERT_EQ(array.GetSize(), c.mSize) << c.mIndex;
        for (int i = 0; i < c.mSize; ++i)
            EXPECT_EQ(array[i], c.mExpected[i]) << c.mIndex;
    }
    { // A full array grows by max(4, capacity) first; a null value inserts the default.
        DCArray<String> array;
        array.SetSize(4);
        array[0] = "a";
        array.InsertElement(0, nullptr, nullptr, nullptr);
        EXPECT_EQ(array.GetCapacity(), 8);
        EXPECT_EQ(array.GetSize(), 5);
        EXPECT_EQ(array[0], "");
        EXPECT_EQ(array[1], "a");
    }
}

TEST(DCArray, SetElementWithNullValueStoresTheDefault) {
    {
        DCArray<int> array;
        array.AddElement(5);
        array.SetElement(0, nullptr, nullptr, nullptr);
        EXPECT_EQ(array[0], 0);
    }
    {
        DCArray<String> array;
        array.AddElement(LongText(1));
        array.SetElement(0, nullptr, nullptr, nullptr);
        EXPECT_EQ(array[0], "");
    }
    {
        Pointee pointee;
        DCArray<Ptr<Pointee>> array;
        array.AddElement(Ptr<Pointee>(&pointee));
        EXPECT_EQ(pointee.mRefs, 1);
        array.SetElement(0, nullptr, nullptr, nullptr);
        EXPECT_EQ(array[0].Get(), nullptr);
        EXPECT_EQ(pointee.mRefs, 0);
    }
    { // An index outside the elements changes nothing.
        DCArray<int> array;
        array.AddElement(5);
        const int value = 7;
        array.SetElement(1, nullptr, &value, nullptr);
        array.SetElement(-1, nullptr, &value, nullptr);
        EXPECT_EQ(array.GetSize(), 1);
        EXPECT_EQ(array[0], 5);
    }
}

TEST(DCArray, SizeOperations) {
    { // ClearElements keeps the block.
        DCArray<Counted> array;
        array.AddElement(Counted(1));
        array.AddElement(Counted(2));
        Counted* block = array.GetData();
        array.ClearElements();
        EXPECT_EQ(array.GetSize(), 0);
        EXPECT_EQ(array.GetCapacity(), 10);
        EXPECT_EQ(Counted::sLive, 0);
        array.AddElement(Counted(3));
        EXPECT_EQ(array.GetData(), block);
    }
    { // AllocateElements grows by the count and sets the size to it.
        DCArray<int> array;
        EXPECT_TRUE(array.AllocateElements(3));
        EXPECT_EQ(array.GetCapacity(), 3);
        EXPECT_EQ(array.GetSize(), 3);
        DCArray<int> two;
        two.AddElement();
        two.AddElement();
        EXPECT_TRUE(two.AllocateElements(3));
        EXPECT_EQ(two.GetCapacity(), 7);
        EXPECT_EQ(two.GetSize(), 3);
    }
    { // SetSize grows to exactly the size, then shrinks keeping the block.
        DCArray<Counted> array;
        for (int i = 0; i < 4; ++i)
            array.AddElement();
        array[3].mValue = 3;
        EXPECT_TRUE(array.SetSize(10));
        EXPECT_EQ(array.GetCapacity(), 10);
        EXPECT_EQ(array.GetSize(), 10);
        EXPECT_EQ(array[3].mValue, 3);
        EXPECT_EQ(array[9].mValue, 0);
        EXPECT_EQ(Counted::sLive, 10);
        EXPECT_TRUE(array.SetSize(1));
        EXPECT_EQ(array.GetCapacity(), 10);
        EXPECT_EQ(Counted::sLive, 1);
    }
    EXPECT_EQ(Counted::sLive, 0);
}

TEST(DCArray, CopiesTakeElementsOnly) {
    DCArray<String> source;
    source.AddElement();
    source.AddElement();
    source[0] = LongText(0);
    source[1] = "b";
    ASSERT_EQ(source.GetCapacity(), 4);
    ModificationCounter sourceCounter(source);
    DCArray<String>::MetaOperation_ScriptLock(static_cast<ContainerInterface*>(&source), nullptr, nullptr, nullptr);
    { // Into a larger target: its capacity stays.
        DCArray<String> target;
        target.SetSize(16);
        ModificationCounter counter(target);
        target = source;
        EXPECT_EQ(target.GetSize(), 2);
        EXPECT_EQ(target.GetCapacity(), 16);
        EXPECT_EQ(target[0], LongText(0));
        EXPECT_EQ(target[1], "b");
        EXPECT_EQ(target.GetModifiedCallbacks().GetCount(), 1);
        EXPECT_FALSE(target.IsScriptBound());
    }
    { // Into a smaller target: the source's capacity.
        DCArray<String> target;
        target.SetSize(2);
        target = source;
        EXPECT_EQ(target.GetCapacity(), 4);
        EXPECT_EQ(target[0], LongText(0));
    }
    { // A copy starts with no callbacks and unbound.
        DCArray<String> copy(source);
        EXPECT_EQ(copy.GetSize(), 2);
        EXPECT_EQ(copy.GetModifiedCallbacks().GetCount(), 0);
        EXPECT_FALSE(copy.IsScriptBound());
        EXPECT_EQ(copy[0], LongText(0));
    }
    { // Self-assignment keeps the elements.
        DCArray<String>& alias = source;
        source = alias;
        EXPECT_EQ(source.GetSize(), 2);
        EXPECT_EQ(source[0], LongText(0));
    }
    DCArray<String>::MetaOperation_ScriptUnlock(static_cast<ContainerInterface*>(&source), nullptr, nullptr, nullptr);
    EXPECT_EQ(sourceCounter.GetCount(), 0);
}

TEST(DCArray, PointerElementsKeepTheirCounts) {
    Pointee a, b;
    {
        DCArray<Ptr<Pointee>> array;
        for (int i = 0; i < 5; ++i)
            array.AddElement(Ptr<Pointee>(i % 2 ? &a : &b));
        EXPECT_EQ(a.mRefs, 2);  // the growth moved the pointers without recounting
        EXPECT_EQ(b.mRefs, 3);
        DCArray<Ptr<Pointee>> copy(array);
        EXPECT_EQ(b.mRefs, 6);
        copy.RemoveElement(0);
        EXPECT_EQ(b.mRefs, 5);
        array.Resize(-array.GetCapacity() + 1);  // keeps the first element only
        EXPECT_EQ(a.mRefs, 2);
        EXPECT_EQ(b.mRefs, 3);
    }
    EXPECT_EQ(a.mRefs, 0);
    EXPECT_EQ(b.mRefs, 0);
}
