#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "containers/ListOrderSlots.h"

namespace {

std::vector<int> Members(const ListOrderSlots<int>& slots) {
    std::vector<int> members;
    slots.ForEach([&members](int* member) { members.push_back(*member); });
    return members;
}

}  // namespace

TEST(ListOrderSlots, KeepsTheOrderOfJoiningThroughLeavesAndClosedHoles) {
    std::vector<int> values(100);
    std::vector<uint64_t> serials;
    ListOrderSlots<int> slots;
    for (int i = 0; i < 100; ++i) {
        values[size_t(i)] = i;
        serials.push_back(slots.Add(&values[size_t(i)]));
    }
    // Enough leave for the holes to be closed, some more than once, from both ends.
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) {
        if (i % 4 == 0)
            expected.push_back(i);
        else
            slots.Remove(serials[size_t(i)]);
    }
    slots.Remove(serials[1]);
    slots.Remove(~uint64_t(0));  // never given
    EXPECT_EQ(Members(slots), expected);
    // The serials of those that stayed still name them after the holes closed.
    slots.Remove(serials[0]);
    slots.Remove(serials[96]);
    expected.erase(expected.begin());
    expected.pop_back();
    int late = 100;
    slots.Add(&late);
    expected.push_back(100);
    EXPECT_EQ(Members(slots), expected);
}

TEST(ListOrderSlots, PlacesStayWhileAWalkIsOpen) {
    std::vector<int> values(40);
    std::vector<uint64_t> serials;
    ListOrderSlots<int> slots;
    for (int i = 0; i < 40; ++i) {
        values[size_t(i)] = i;
        serials.push_back(slots.Add(&values[size_t(i)]));
    }
    slots.OpenWalk();
    slots.OpenWalk();  // nested
    for (int i = 0; i < 39; ++i)
        slots.Remove(serials[size_t(i)]);
    ASSERT_EQ(slots.GetPlaceCount(), 40);
    EXPECT_EQ(slots.GetAt(0), nullptr);
    EXPECT_EQ(slots.GetAt(39), &values[39]);
    slots.CloseWalk();
    EXPECT_EQ(slots.GetPlaceCount(), 40) << "the outer walk is still open";
    slots.CloseWalk();
    ASSERT_EQ(slots.GetPlaceCount(), 1);
    EXPECT_EQ(slots.GetAt(0), &values[39]);
}
