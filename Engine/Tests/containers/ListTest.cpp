#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "ContainerTestTypes.h"
#include "containers/DCArray.h"
#include "containers/Deque.h"
#include "containers/List.h"
#include "containers/Map.h"
#include "containers/PooledHeadNode.h"
#include "containers/Set.h"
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

namespace {
// Records takes (+id) and releases (-id) of a lock, as a handle lock moves its lock count.
std::vector<int> gLockEvents;
struct Lock {
    Lock() : Lock(0) {}
    explicit Lock(int id) : mId(id) { gLockEvents.push_back(mId); }
    Lock(const Lock& other) : mId(other.mId) { gLockEvents.push_back(mId); }
    Lock& operator=(const Lock&) = delete;
    ~Lock() { gLockEvents.push_back(-mId); }
    int mId;
};
}  // namespace

TEST(List, SetElementReleasesTheOldElementBeforeTheNewIsMade) {
    List<Lock> list;
    list.push_back(Lock(1));
    const Lock replacement(2);
    gLockEvents.clear();
    list.SetElement(0, nullptr, &replacement, nullptr);
    EXPECT_EQ(gLockEvents, (std::vector<int>{-1, 2}));
    EXPECT_EQ(static_cast<Lock*>(list.GetElement(0))->mId, 2);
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
    list.IteratorNext(iterator);
    EXPECT_FALSE(list.IteratorNext(iterator));
    EXPECT_EQ(list.IteratorGetElementName(iterator), "4");  // at the end: the count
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
// Elements in use in the size-class pool that serves one node of type Node.
template <class Node>
int64_t NodesInUse() {
    FixedSizePool* pool = FixedSizePool::ForSize(sizeof(Node), alignof(Node));
    return pool != nullptr ? static_cast<int64_t>(pool->GetUsedBytes() / pool->GetElementSize()) : -1;
}
using ListNode = StdListNode<int>;
using MapNode = StdTreeNode<Map<int, String>::value_type>;
using SetNode = StdTreeNode<int>;

// Adds the elements 0 to count - 1.
template <class C>
void Fill(C& container, int count) {
    for (int i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<C, Map<int, String>>)
            container[i] = String(i);
        else if constexpr (std::is_same_v<C, List<int>>)
            container.push_back(i);
        else
            container.insert(i);
    }
}

// The nodes of `C` in use while a container of `count` elements lives, less those before it.
template <class C, class Node>
int64_t NodesHeld(int count) {
    const int64_t before = NodesInUse<Node>();
    C container;
    Fill(container, count);
    return NodesInUse<Node>() - before;
}

template <class Node>
int64_t gNodesAtRelease = -1;
template <class Node>
void RecordNodesAtRelease(ContainerInterface*) {
    gNodesAtRelease<Node> = NodesInUse<Node>();
}

// Destroys a script-bound container of three elements; the nodes in use when the script
// object was released, less those before the container was built.
template <class C, class Node>
int64_t NodesAtRelease() {
    const int64_t before = NodesInUse<Node>();
    ContainerInterface::SetScriptObjectReleaser(&RecordNodesAtRelease<Node>);
    {
        C container;
        Fill(container, 3);
        ContainerInterface::MetaOperation_ScriptLock(&container, nullptr, nullptr, nullptr);
    }
    ContainerInterface::SetScriptObjectReleaser(nullptr);
    return gNodesAtRelease<Node> - before;
}
}  // namespace

TEST(StandardNodes, ElementsAndTheHeadComeFromThePoolOfTheNode) {
    // Every node, the head included, is an element of the pool of its node size: a container
    // of n elements holds n + 1, and destroying it gives every one back. The head comes with
    // the first element, so one that never held any takes nothing from the pool.
    for (int count : {0, 3}) {
        const int held = count == 0 ? 0 : count + 1;
        EXPECT_EQ((NodesHeld<List<int>, ListNode>(count)), held) << "list of " << count;
        EXPECT_EQ((NodesHeld<Map<int, String>, MapNode>(count)), held) << "map of " << count;
        EXPECT_EQ((NodesHeld<Set<int>, SetNode>(count)), held) << "set of " << count;
    }
    const int64_t before = NodesInUse<MapNode>();
    {
        Map<int, String> source;
        Fill(source, 2);
        Map<int, String> copy(source);
        Map<int, String> moved(std::move(source));
        EXPECT_EQ(NodesInUse<MapNode>() - before, 3 + 3 + 1);  // each map has its own head
    }
    EXPECT_EQ(NodesInUse<MapNode>(), before);
}

namespace {
const int kKey = 5;

// One way of putting a first element into `target` (left empty, or made by the case itself
// from `source`, which holds one element).
template <class C>
struct InsertionPath {
    const char* mName;
    void (*mInsert)(std::optional<C>& target, C& source);
};

// Every path takes the head with the first element: while both live, the pool holds each
// container's elements and one head per container; after them, nothing. `paths` are the
// kind's own; copying and moving from `source` are tried for every kind.
template <class C, class Node>
void ExpectEveryPathTakesTheHead(const char* kind, std::vector<InsertionPath<C>> paths) {
    paths.insert(paths.end(), {
                                  {"copy", [](std::optional<C>& t, C& s) { t.emplace(s); }},
                                  {"copy assignment", [](std::optional<C>& t, C& s) { t.emplace() = s; }},
                                  {"move", [](std::optional<C>& t, C& s) { t.emplace(std::move(s)); }},
                                  {"move assignment", [](std::optional<C>& t, C& s) { t.emplace() = std::move(s); }},
                              });
    for (const InsertionPath<C>& path : paths) {
        const int64_t before = NodesInUse<Node>();
        {
            C source;
            Fill(source, 1);
            std::optional<C> target;
            path.mInsert(target, source);
            if (!target)
                target.emplace();
            ASSERT_EQ(target->GetNumElements(), 1) << kind << ' ' << path.mName;
            EXPECT_EQ(NodesInUse<Node>() - before, int64_t(source.size()) + 1 + 1 + 1)
                << kind << ' ' << path.mName;
        }
        EXPECT_EQ(NodesInUse<Node>(), before) << kind << ' ' << path.mName;
    }
}
}  // namespace

TEST(StandardNodes, EveryInsertionPathTakesTheHead) {
    using M = Map<int, String>;
    ExpectEveryPathTakesTheHead<M, MapNode>(
        "map", {
                   {"insert", [](std::optional<M>& t, M&) { t.emplace().insert({5, String("x")}); }},
                   {"emplace", [](std::optional<M>& t, M&) { t.emplace().emplace(5, String("x")); }},
                   {"emplace_hint", [](std::optional<M>& t, M&) { t.emplace().emplace_hint(t->end(), 5, String()); }},
                   {"subscript", [](std::optional<M>& t, M&) { t.emplace()[5] = String("x"); }},
                   {"GetTree", [](std::optional<M>& t, M&) { t.emplace().GetTree().emplace(5, String()); }},
                   {"SetElement", [](std::optional<M>& t, M&) { t.emplace().SetElement(0, &kKey, nullptr, nullptr); }},
                   {"InsertElement",
                    [](std::optional<M>& t, M&) { t.emplace().InsertElement(0, &kKey, nullptr, nullptr); }},
               });
    using S = Set<int>;
    ExpectEveryPathTakesTheHead<S, SetNode>(
        "set", {
                   {"insert", [](std::optional<S>& t, S&) { t.emplace().insert(5); }},
                   {"GetTree", [](std::optional<S>& t, S&) { t.emplace().GetTree().insert(5); }},
                   {"InsertElement",
                    [](std::optional<S>& t, S&) { t.emplace().InsertElement(0, nullptr, nullptr, nullptr); }},
               });
    using L = List<int>;
    ExpectEveryPathTakesTheHead<L, ListNode>(
        "list", {
                    {"push_back", [](std::optional<L>& t, L&) { t.emplace().push_back(5); }},
                    {"push_front", [](std::optional<L>& t, L&) { t.emplace().push_front(5); }},
                    {"insert", [](std::optional<L>& t, L&) { t.emplace().insert(t->end(), 5); }},
                    {"GetNodes", [](std::optional<L>& t, L&) { t.emplace().GetNodes().push_back(5); }},
                    {"InsertElement",
                     [](std::optional<L>& t, L&) { t.emplace().InsertElement(0, nullptr, nullptr, nullptr); }},
                });
}

TEST(StandardNodes, TheInterfacePartGoesBeforeTheNodes) {
    // The script object is released while every node and the head are still held.
    EXPECT_EQ((NodesAtRelease<List<int>, ListNode>()), 4);
    EXPECT_EQ((NodesAtRelease<Map<int, String>, MapNode>()), 4);
    EXPECT_EQ((NodesAtRelease<Set<int>, SetNode>()), 4);
}

TEST(StandardNodes, AMoveLeavesTheSourceEmptyAndUsable) {
    const auto check = [](auto& source, const char* what) {
        using C = std::remove_reference_t<decltype(source)>;
        Fill(source, 2);
        ModificationCounter counter(source);
        ContainerInterface::MetaOperation_ScriptLock(&source, nullptr, nullptr, nullptr);
        C moved(std::move(source));
        EXPECT_EQ(moved.GetNumElements(), 2) << what;
        EXPECT_EQ(*static_cast<int*>(moved.GetKey(1) != nullptr ? moved.GetKey(1) : moved.GetElement(1)), 1) << what;
        EXPECT_EQ(moved.GetModifiedCallbacks().GetCount(), 0) << what;
        EXPECT_FALSE(moved.IsScriptBound()) << what;
        EXPECT_EQ(source.GetNumElements(), 0) << what;
        EXPECT_EQ(source.GetModifiedCallbacks().GetCount(), 1) << what;
        EXPECT_TRUE(source.IsScriptBound()) << what;
        ContainerInterface::MetaOperation_ScriptUnlock(&source, nullptr, nullptr, nullptr);
        Fill(source, 1);
        EXPECT_EQ(source.GetNumElements(), 1) << what;
    };
    List<int> list;
    check(list, "list");
    Map<int, String> map;
    check(map, "map");
    { // A move assignment frees the target's pairs and takes the source's.
        Map<int, String> target;
        target[7] = String("old");
        ModificationCounter counter(target);
        Map<int, String> source;
        Fill(source, 2);
        target = std::move(source);
        EXPECT_EQ(target.size(), 2u);
        EXPECT_EQ(target.count(7), 0u);
        EXPECT_EQ(target.GetModifiedCallbacks().GetCount(), 1);
        EXPECT_EQ(source.size(), 0u);
    }
}

TEST(PointerElements, ShareOneDescription) {
    ScopedFakeDescription<Ptr<PtrBase>> description;
    DCArray<Ptr<Pointee>> array;
    List<Ptr<Pointee>> list;
    EXPECT_EQ(array.GetElementMetaClassDescription(), FakeDescription<Ptr<PtrBase>>());
    EXPECT_EQ(list.GetElementMetaClassDescription(), FakeDescription<Ptr<PtrBase>>());
}

}  // namespace list_test
