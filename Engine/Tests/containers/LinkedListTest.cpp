/*
 * Checks that LinkedList relinks neighbours, head, tail and count when a node is removed; the
 * links sit in the nodes themselves, which the caller owns.
 */
#include <gtest/gtest.h>

#include "containers/LinkedList.h"

namespace {
struct Node {
    Node* mpPrev = nullptr;
    Node* mpNext = nullptr;
};
}  // namespace

TEST(LinkedList, RemoveAtTheEndsInsideAndOutside) {
    { // The only node: head and tail both become null.
        LinkedList<Node> list;
        Node only;
        list.Append(&only);
        EXPECT_TRUE(list.Remove(&only));
        EXPECT_EQ(list.mpHead, nullptr);
        EXPECT_EQ(list.mpTail, nullptr);
        EXPECT_EQ(list.mCount, 0);
    }
    LinkedList<Node> list;
    Node a, b, c, stranger;
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    // stranger has two null links, just as a sole member would, so the links alone cannot tell
    // whether a node is in the list.
    EXPECT_FALSE(list.Remove(&stranger));  // not linked: nothing changes
    EXPECT_EQ(list.mCount, 3);
    EXPECT_TRUE(list.Remove(&b));
    EXPECT_EQ(a.mpNext, &c);
    EXPECT_EQ(c.mpPrev, &a);
    EXPECT_EQ(b.mpPrev, nullptr);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_EQ(list.mpHead, &c);
    EXPECT_EQ(c.mpPrev, nullptr);
    EXPECT_TRUE(list.Remove(&c));
    EXPECT_EQ(list.mCount, 0);
    EXPECT_EQ(list.mpTail, nullptr);
}
