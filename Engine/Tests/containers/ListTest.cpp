#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ContainerTestTypes.h"
#include "containers/DCArray.h"
#include "containers/Deque.h"
#include "containers/List.h"
#include "containers/Map.h"
#include "core/memory/FixedSizePool.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"

namespace list_test {

namespace {

template <typename C>
std::vector<int> Values(const C& container) {
    return std::vector<int>(container.begin(), container.end());
}

struct Pointee {
    int mRefs = 0;
    friend void PtrModifyRefCount(Pointee* object, int delta) { object->mRefs += delta; }
};

}  // namespace

TEST(List, InsertElementByPosition) {
    const struct {
        int mIndex;
        std::vector<int> mExpected;
    } cases[] = {
        {0, {9, 1, 2}},
        {-3, {9, 1, 2}},  // negative: the front
        {1, {1, 9, 2}},
        {2, {1, 2, 9}},
        {5, {1, 2, 9}},   // past the end: the back
    };
    for (const auto& c : cases) {
        List<int> list;
        list.push_back(1);
        list.push_back(2);
        const int value = 9;
        list.InsertElement(c.mIndex, nullptr, &value, nullptr);
        EXPECT_EQ(Values(list), c.mExpected) << c.mIndex;
    }
    { // Into an empty list at any position: appended.
        List<int> list;
        const int value = 4;
        list.InsertElement(5, nullptr, &value, nullptr);
        ASSERT_EQ(list.GetNumElements(), 1);
        EXPECT_EQ(*static_cast<int*>(list.GetElement(0)), 4);
    }
}

TEST(List, RemoveAndSetElement) {
    List<Counted> list;
    for (int i = 0; i < 3; ++i)
        list.push_back(Counted(i));
    { // Negative removes the first; at or past the count nothing.
        list.RemoveElement(3);
        EXPECT_EQ(list.GetNumElements(), 3);
        list.RemoveElement(-1);
        EXPECT_EQ(list.front().mValue, 1);
        EXPECT_EQ(Counted::sLive, 2);
    }
    list.push_back(Counted(3));
    { // Replacing the middle element keeps the others in place.
        const Counted value(7);
        list.SetElement(1, nullptr, &value, nullptr);
        ASSERT_EQ(list.GetNumElements(), 3);
        EXPECT_EQ(static_cast<Counted*>(list.GetElement(0))->mValue, 1);
        EXPECT_EQ(static_cast<Counted*>(list.GetElement(1))->mValue, 7);
        EXPECT_EQ(static_cast<Counted*>(list.GetElement(2))->mValue, 3);
    }
    { // The value may be the replaced element itself.
        list.SetElement(0, nullptr, list.GetElement(0), nullptr);
        EXPECT_EQ(static_cast<Counted*>(list.GetElement(0))->mValue, 1);
        EXPECT_EQ(list.GetNumElements(), 3);
    }
    { // Past the end nothing; on an empty list nothing.
        list.SetElement(3, nullptr, nullptr, nullptr);
        EXPECT_EQ(list.GetNumElements(), 3);
        List<int> empty;
        empty.RemoveElement(0);
        empty.SetElement(0, nullptr, nullptr, nullptr);
        EXPECT_EQ(empty.GetNumElements(), 0);
    }
    list.clear();
    EXPECT_EQ(Counted::sLive, 0);
}

TEST(List, NullValueReplacesAPointerWithTheEmptyPtr) {
    Pointee pointee;
    List<Ptr<Pointee>> list;
    list.push_back(Ptr<Pointee>(&pointee));
    list.SetElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(pointee.mRefs, 0);
    EXPECT_EQ(static_cast<Ptr<Pointee>*>(list.GetElement(0))->Get(), nullptr);
}

TEST(List, IteratorNamesCountPositions) {
    List<int> list;
    for (int i = 0; i < 4; ++i)
        list.push_back(i * 10);
    ContainerInterface::Iterator iterator = list.CreateIterator();
    list.IteratorNext(iterator);
    list.IteratorNext(iterator);
    EXPECT_EQ(list.IteratorGetElementName(iterator), "2");
    EXPECT_EQ(*static_cast<int*>(list.IteratorGetElement(iterator)), 20);
}

TEST(Deque, AppendsAndRemovesByPosition) {
    Deque<int> deque;
    EXPECT_EQ(deque.GetElement(0), nullptr);
    for (int i = 0; i < 3; ++i)
        deque.push_back(i);
    const int value = 7;
    deque.InsertElement(0, nullptr, &value, nullptr);  // any index: the back
    EXPECT_EQ(Values(deque), (std::vector<int>{0, 1, 2, 7}));
    deque.SetElement(0, nullptr, &value, nullptr);  // does nothing
    EXPECT_EQ(deque.front(), 0);
    deque.RemoveElement(-1);
    deque.RemoveElement(4);
    EXPECT_EQ(deque.GetNumElements(), 4);
    deque.RemoveElement(0);
    EXPECT_EQ(Values(deque), (std::vector<int>{1, 2, 7}));
    EXPECT_EQ(*static_cast<int*>(deque.GetElement(-2)), 1);
    EXPECT_EQ(deque.GetElement(3), nullptr);
    deque.InsertElement(9, nullptr, nullptr, nullptr);
    EXPECT_EQ(deque.back(), 0);
}

namespace {
// Bytes in use across the size-class pools.
uint64_t SizeClassBytesInUse() {
    std::vector<FixedSizePool*> pools;
    for (uint64_t size = 8; size <= 768; size += 8) {
        FixedSizePool* pool = FixedSizePool::ForSize(size);
        if (pool != nullptr && std::find(pools.begin(), pools.end(), pool) == pools.end())
            pools.push_back(pool);
    }
    uint64_t used = 0;
    for (FixedSizePool* pool : pools)
        used += pool->GetUsedBytes();
    return used;
}
}  // namespace

TEST(StandardNodes, ComeFromTheSizeClassPools) {
    // Each node is one element of the size class that fits it: n nodes take n elements of
    // one class, and the container gives every one back.
    const auto expectNodes = [](uint64_t grown, const char* what) {
        ASSERT_EQ(grown % 10, 0u) << what;
        const uint64_t perNode = grown / 10;
        ASSERT_NE(FixedSizePool::ForSize(perNode), nullptr) << what;
        EXPECT_EQ(uint64_t(FixedSizePool::ForSize(perNode)->GetElementSize()), perNode) << what;
    };
    const uint64_t before = SizeClassBytesInUse();
    {
        List<int> list;
        for (int i = 0; i < 10; ++i)
            list.push_back(i);
        expectNodes(SizeClassBytesInUse() - before, "list");
    }
    EXPECT_EQ(SizeClassBytesInUse(), before);
    {
        Map<int, String> map;
        for (int i = 0; i < 10; ++i)
            map[i] = String(i);
        expectNodes(SizeClassBytesInUse() - before, "map");
    }
    EXPECT_EQ(SizeClassBytesInUse(), before);
}

TEST(PointerElements, ShareOneDescription) {
    ScopedFakeDescription<Ptr<PtrBase>> description;
    DCArray<Ptr<Pointee>> array;
    List<Ptr<Pointee>> list;
    EXPECT_EQ(array.GetElementMetaClassDescription(), FakeDescription<Ptr<PtrBase>>());
    EXPECT_EQ(list.GetElementMetaClassDescription(), FakeDescription<Ptr<PtrBase>>());
}

}  // namespace list_test
