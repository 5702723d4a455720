/*
 * Checks that ListOrderSlots walks its members in joining order while others leave. Add hands out
 * a serial, and Remove takes that serial, not a position, so it keeps working after holes are
 * closed. An open walk holds the closing back, so positions stay put until the last CloseWalk.
 */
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

// `count` members 0, 1, ... joined in turn, with their serials.
struct Joined {
    // The slots keep pointers into mValues, so it gets its full size here and must not grow
    // afterwards.
    explicit Joined(int count) : mValues(size_t(count)) {
        for (int i = 0; i < count; ++i) {
            mValues[size_t(i)] = i;
            mSerials.push_back(mSlots.Add(&mValues[size_t(i)]));
        }
    }
    std::vector<int> mValues;
    std::vector<uint64_t> mSerials;
    ListOrderSlots<int> mSlots;
};

}  // namespace

TEST(ListOrderSlots, KeepsTheOrderOfJoiningThroughLeavesAndClosedHoles) {
    Joined joined(100);
    std::vector<uint64_t>& serials = joined.mSerials;
    ListOrderSlots<int>& slots = joined.mSlots;
    // Enough leave for the holes to be closed, some more than once, from both ends.
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) {
        if (i % 4 == 0)
            expected.push_back(i);
        else
            slots.Remove(serials[size_t(i)]);
    }
    // Member 1 has left already; a serial used twice removes nothing.
    slots.Remove(serials[1]);
    slots.Remove(~uint64_t(0));  // never given
    EXPECT_EQ(Members(slots), expected);
    // The serials of those that stayed still name them after the holes closed.
    slots.Remove(serials[0]);
    // 0 and 96 are the first and last of the 25 that stayed, so expected loses both its ends.
    slots.Remove(serials[96]);
    expected.erase(expected.begin());
    expected.pop_back();
    int late = 100;
    slots.Add(&late);
    expected.push_back(100);
    EXPECT_EQ(Members(slots), expected);
}

TEST(ListOrderSlots, PlacesStayWhileAWalkIsOpen) {
    Joined joined(40);
    std::vector<int>& values = joined.mValues;
    std::vector<uint64_t>& serials = joined.mSerials;
    ListOrderSlots<int>& slots = joined.mSlots;
    slots.OpenWalk();
    slots.OpenWalk();  // nested
    for (int i = 0; i < 39; ++i)
        slots.Remove(serials[size_t(i)]);
    ASSERT_EQ(slots.GetPlaceCount(), 40);
    // A place whose member left answers null until the holes are closed, so code walking by index
    // has to skip it.
    EXPECT_EQ(slots.GetAt(0), nullptr);
    EXPECT_EQ(slots.GetAt(39), &values[39]);
    slots.CloseWalk();
    EXPECT_EQ(slots.GetPlaceCount(), 40) << "the outer walk is still open";
    slots.CloseWalk();
    ASSERT_EQ(slots.GetPlaceCount(), 1);
    EXPECT_EQ(slots.GetAt(0), &values[39]);
}
