/*
 * Exercises a priority queue that hands out the smallest key first, checking it against
 * hand-written orders, a sorted copy and a linear search. The items derive from the queue's node
 * type and are queued by pointer, so each test keeps them in a vector that is never resized while
 * they are queued. A key is set before Push, and once a queued key has been lowered, Improve is
 * called before the queue is used again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/jobs/PriorityQueue.h"
#include "core/math/numbers/RandomGenerator.h"

namespace {

struct Item : PriorityQueueNode<Item> {
    int mKey = 0;
};

struct CompareItem {
    bool operator()(const Item* a, const Item* b) const { return a->mKey < b->mKey; }
};

using Queue = PriorityQueue<Item, CompareItem>;

// Empties the queue, relying on Pop returning null at the end, and checks that each item has lost
// its queued mark by the time it is handed back.
std::vector<int> Drain(Queue& queue) {
    std::vector<int> keys;
    while (Item* item = queue.Pop()) {
        EXPECT_FALSE(item->IsQueued());
        keys.push_back(item->mKey);
    }
    return keys;
}

}  // namespace

TEST(PriorityQueue, PopsInOrder) {
    const std::vector<int> keys{5, 3, 9, 1, 7, 3, 0, 8, 2, 6, 4, 9};
    std::vector<Item> items(keys.size());
    Queue queue;
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop(), nullptr);
    for (size_t i = 0; i < keys.size(); ++i) {
        items[i].mKey = keys[i];
        queue.Push(&items[i]);
        EXPECT_TRUE(items[i].IsQueued());
        EXPECT_TRUE(queue.Contains(&items[i]));
    }
    EXPECT_EQ(queue.GetCount(), keys.size());
    // Top only looks: the drain below still has to yield this 0 along with both 3s and both 9s.
    EXPECT_EQ(queue.Top()->mKey, 0);
    std::vector<int> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Drain(queue), sorted);
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(PriorityQueue, ImproveAndRemoveAnywhere) {
    std::vector<Item> items(10);
    Queue queue;
    for (int i = 0; i < 10; ++i) {
        items[i].mKey = 10 * (i + 1);
        queue.Push(&items[i]);
    }
    queue.Pop();  // builds the heap's inner structure
    items[7].mKey = 5;  // 80 becomes the best
    queue.Improve(&items[7]);
    EXPECT_EQ(queue.Top(), &items[7]);
    items[9].mKey = 55;  // 100 moves between 50 and 60
    queue.Improve(&items[9]);
    queue.Remove(&items[3]);  // 40
    queue.Remove(&items[7]);  // the top itself
    EXPECT_FALSE(items[3].IsQueued());
    // Ten pushed, less the 10 popped and the 40 and 5 removed, leaves 7.
    EXPECT_EQ(queue.GetCount(), 7u);
    EXPECT_EQ(Drain(queue), (std::vector<int>{20, 30, 50, 55, 60, 70, 90}));
}

TEST(PriorityQueue, RandomOperationsMatchASortedModel) {
    RandomGenerator random(1234, 0, 0, 0);
    std::vector<Item> items(300);
    Queue queue;
    std::vector<Item*> model;
    for (int step = 0; step < 5000; ++step) {
        const uint32_t action = random.NextUInt32() % 4;
        Item& item = items[random.NextUInt32() % items.size()];
        // An action that does not fit the item's state is skipped, so an item is never pushed
        // twice or removed while absent.
        if (action == 0 && !item.IsQueued()) {
            item.mKey = int(random.NextUInt32() % 1000);
            queue.Push(&item);
            model.push_back(&item);
        } else if (action == 1 && item.IsQueued()) {
            // The amount can be 0, so Improve is also called with an unchanged key, and keys may
            // go negative.
            item.mKey -= int(random.NextUInt32() % 100);
            queue.Improve(&item);
        } else if (action == 2 && item.IsQueued()) {
            queue.Remove(&item);
            model.erase(std::find(model.begin(), model.end(), &item));
        } else if (action == 3 && !model.empty()) {
            Item* top = queue.Pop();
            auto best = std::min_element(model.begin(), model.end(), CompareItem());
            ASSERT_NE(top, nullptr);
            // With equal keys the queue may pick a different item than the search does, so only
            // keys are compared, and the model drops the item actually popped.
            EXPECT_EQ(top->mKey, (*best)->mKey);
            model.erase(std::find(model.begin(), model.end(), top));
        }
        ASSERT_EQ(queue.GetCount(), model.size());
    }
}
