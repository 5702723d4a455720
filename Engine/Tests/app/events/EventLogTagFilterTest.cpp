/*
 * Checks which tags and events EventLogTagFilter lets through, first with empty sets, then with an
 * include set, and last with the same tag also excluded. An event is built from a list of names,
 * each becoming a group without items, since the names are all these cases need.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/events/EventLogTagFilter.h"
#include "core/eventlog/EventLoggerEvent.h"
#include "core/memory/LinearHeap.h"

namespace {

// The static heap lives until the process ends, so the references that EventWith returns stay
// valid after the call.
LinearHeap& TagFilterHeap() {
    static LinearHeap heap(0x1000);
    return heap;
}

const EventLoggerEvent& EventWith(std::initializer_list<const char*> items) {
    EventLoggerEvent* event = EventLoggerEvent::Create(TagFilterHeap());
    for (const char* name : items)
        event->AddGroupAtTail(Symbol(name));
    return *event;
}

}  // namespace

TEST(EventLogTagFilter, TagsPassUnlessExcludedOrLeftOutOfTheIncludeSet) {
    EventLogTagFilter open;
    EXPECT_TRUE(open.AcceptsTag(Symbol("A")));
    EXPECT_TRUE(open.AcceptsEvent(EventWith({"B"})));
    EXPECT_FALSE(open.AcceptsEvent(EventWith({})));  // no items: never stored

    EventLogTagFilter filter;
    filter.Include(Symbol("A"));
    // Including a tag twice must leave one element in the set.
    filter.Include(Symbol("A"));
    EXPECT_EQ(filter.mInclude.GetNumElements(), 1);
    const struct {
        std::initializer_list<const char*> mItems;
        bool mbAccepted;
    } events[] = {{{"B", "A"}, true}, {{"B", "D"}, false}, {{"A"}, true}, {{}, false}};
    for (const auto& c : events)
        EXPECT_EQ(filter.AcceptsEvent(EventWith(c.mItems)), c.mbAccepted);
    EXPECT_TRUE(filter.AcceptsTag(Symbol("A")));
    EXPECT_FALSE(filter.AcceptsTag(Symbol("B")));

    // A tag in both sets is refused.
    filter.Exclude(Symbol("A"));
    EXPECT_FALSE(filter.AcceptsTag(Symbol("A")));
    EXPECT_FALSE(filter.AcceptsEvent(EventWith({"A", "B"})));
}
