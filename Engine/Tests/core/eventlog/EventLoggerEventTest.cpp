/*
 * Checks how a logged event's data items convert and compare, and how one event is copied into
 * another. The first test builds single items and reads them back as int, symbol and double. The
 * second fills a source event with groups and items, copies it into an event from another heap,
 * and follows the parent's reference count from the first link to the last release.
 */
#include <gtest/gtest.h>

#include "core/eventlog/EventLoggerEvent.h"
#include "core/memory/LinearHeap.h"

TEST(EventDataItem, ConversionsAndEquality) {
    EXPECT_EQ(EventDataItem(-2.7, 0).AsInt(), -2);
    // A double beyond the int64 range clamps to the limit; a plain C++ cast of 1e300 would be
    // undefined.
    EXPECT_EQ(EventDataItem(1e300, 0).AsInt(), INT64_MAX);
    EXPECT_EQ(EventDataItem(int64_t(42), 0).AsSymbol(), Symbol("42"));
    EXPECT_EQ(EventDataItem(0.5, 0).AsSymbol(), Symbol("0.5"));
    EXPECT_EQ(EventDataItem(Symbol("x"), 0).AsSymbol(), Symbol("x"));
    EXPECT_EQ(EventDataItem(Symbol("x"), 0).AsDouble(), 0.0);
    EXPECT_EQ(EventDataItem(int32_t(-5), 0).AsDouble(), -5.0);
    // The second constructor argument, 0 against 10, takes no part in equality. The kind does: 1.0
    // and integer 1 differ, while the two integer widths holding 7 match.
    EXPECT_TRUE(EventDataItem(1.0, 0).Equals(EventDataItem(1.0, 10)));
    EXPECT_FALSE(EventDataItem(1.0, 0).Equals(EventDataItem(int64_t(1), 0)));
    EXPECT_TRUE(EventDataItem(int32_t(7), 0).Equals(EventDataItem(int64_t(7), 0)));
    EventDataItem odd;
    // With a kind that the accessors do not handle, Equals fails even against itself, and the
    // conversions fall back to the empty symbol and 0.
    odd.mKind = 9;
    EXPECT_FALSE(odd.Equals(odd));
    EXPECT_EQ(odd.AsSymbol(), Symbol());
    EXPECT_EQ(odd.AsInt(), 0);
}

TEST(EventLoggerEvent, CopyKeepsGroupsItemsAndOrder) {
    LinearHeap heap(4096);
    EventLoggerEvent* parent = EventLoggerEvent::Create(heap);
    EventLoggerEvent* source = EventLoggerEvent::Create(heap);
    ASSERT_NE(source, nullptr);
    source->mpParent = parent;
    source->mEventID = 12;
    source->mMaxSeverity = 10;
    EventDataGroup* older = source->AddGroupAtHead(Symbol("Older"));
    older->AppendCopy(heap, EventDataItem(int64_t(1), 0));
    older->AppendCopy(heap, EventDataItem(2.5, 10));
    // Adding at the head puts Newer in front of Older, and the copy has to keep that order.
    source->AddGroupAtHead(Symbol("Newer"))->AppendCopy(heap, EventDataItem(Symbol("v"), 10));
    EXPECT_EQ(parent->mRefCount, 1);

    LinearHeap other(4096);
    EventLoggerEvent* copy = EventLoggerEvent::Create(other);
    // A group already in the target stays first and the copied ones go behind it: 1 + 2 = 3
    // groups.
    copy->AddGroupAtTail(Symbol("Kept"));
    copy->CopyFrom(*source);
    EXPECT_EQ(copy->mEventID, 12);
    EXPECT_EQ(copy->mMaxSeverity, 10);
    EXPECT_EQ(copy->mpParent.Get(), parent);
    ASSERT_EQ(copy->mGroupCount, 3);
    EXPECT_EQ(copy->mpFirstGroup->mName, Symbol("Kept"));
    EXPECT_EQ(copy->mpFirstGroup->mpNext->mName, Symbol("Newer"));
    const EventDataGroup* copied = copy->FindGroup(Symbol("Older"));
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->mItemCount, 2);
    EXPECT_EQ(copied->mpFirstItem->mValue.mInt, 1);
    EXPECT_EQ(copied->mpLastItem->mValue.mFloat, 2.5);
    EXPECT_NE(copied->FindItem(EventDataItem(2.5, 0)), nullptr);
    EXPECT_EQ(copied->FindItem(EventDataItem(int64_t(2), 0)), nullptr);
    EXPECT_EQ(copy->FindGroup(Symbol("None")), nullptr);
    // Both events now count on the same parent, so the two releases take it from 2 to 0.
    copy->ReleaseParent();
    source->ReleaseParent();
    EXPECT_EQ(parent->mRefCount, 0);
}
