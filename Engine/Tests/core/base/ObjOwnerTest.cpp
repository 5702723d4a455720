/*
 * Exercises an owner that holds objects of unrelated types, each filed under a symbol, and deletes
 * them when it is destroyed or told to. Small local types write their ids to a shared list from
 * their destructors, which lets the tests check the order of deletion and that nothing is deleted
 * twice. A second group of tests uses forty generated types to check lookup while data of other
 * types come and go.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/ObjOwner.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Destructors write through this pointer when it is not null. A test that sets it to a local
// vector has to set it back to null before that vector goes away.
std::vector<int>* gpDeleted = nullptr;

struct AnimationManager {
    explicit AnimationManager(int id) : mId(id) {}
    ~AnimationManager() {
        if (gpDeleted != nullptr)
            gpDeleted->push_back(mId);
    }
    int mId;
};

// Same layout as AnimationManager on purpose: only the type can tell the two apart in a lookup.
struct WalkAnimator {
    explicit WalkAnimator(int id) : mId(id) {}
    ~WalkAnimator() {
        if (gpDeleted != nullptr)
            gpDeleted->push_back(mId);
    }
    int mId;
};

class Node : public ObjOwner {};

}  // namespace

TEST(ObjOwner, FindsDataByTypeAndKey) {
    Node node;
    auto* manager = node.AddObjData(new AnimationManager(1), Symbol("anim"));
    // Shares the key "anim" with the manager, so both must be stored side by side and the type
    // decides which one is found.
    auto* walker = node.AddObjData(new WalkAnimator(2), Symbol("anim"));
    auto* second = node.AddObjData(new AnimationManager(3), Symbol("other"));
    EXPECT_EQ(node.GetObjDataCount(), 3);

    EXPECT_EQ(node.GetObjData<AnimationManager>(Symbol("anim")), manager);
    EXPECT_EQ(node.GetObjData<WalkAnimator>(Symbol("anim")), walker);
    EXPECT_EQ(node.GetObjData<AnimationManager>(Symbol("OTHER")), second);  // symbols fold case
    // The right key with another type finds nothing.
    EXPECT_EQ(node.GetObjData<WalkAnimator>(Symbol("other")), nullptr);
    EXPECT_EQ(node.GetObjData<AnimationManager>(Symbol("missing")), nullptr);
}

TEST(ObjOwner, FirstAddedWinsForTheSameTypeAndKey) {
    Node node;
    auto* first = node.AddObjData(new AnimationManager(1), Symbol("anim"));
    node.AddObjData(new AnimationManager(2), Symbol("anim"));
    EXPECT_EQ(node.GetObjData<AnimationManager>(Symbol("anim")), first);
}

TEST(ObjOwner, DestroyingTheOwnerDeletesTheDataLastAddedFirst) {
    std::vector<int> deleted;
    gpDeleted = &deleted;
    {
        Node node;
        node.AddObjData(new AnimationManager(1), Symbol("a"));
        node.AddObjData(new WalkAnimator(2), Symbol("b"));
        node.AddObjData(new AnimationManager(3), Symbol("c"));
    }
    EXPECT_EQ(deleted, (std::vector<int>{3, 2, 1}));

    deleted.clear();
    // Removing all data deletes it at once while the owner lives on, empty and with nothing left
    // to find.
    Node node;
    node.AddObjData(new AnimationManager(4), Symbol("a"));
    node.RemoveAllObjData();
    EXPECT_EQ(deleted, std::vector<int>{4});
    EXPECT_EQ(node.GetObjDataCount(), 0);
    EXPECT_EQ(node.GetObjData<AnimationManager>(Symbol("a")), nullptr);
    gpDeleted = nullptr;
}

// Both the copy constructor and the copy assignment leave the copy empty. If the copy took over
// the pointers, the object would be deleted by each of the two nodes and the list would hold 1
// twice.
TEST(ObjOwner, CopiesOwnNoData) {
    std::vector<int> deleted;
    gpDeleted = &deleted;
    {
        Node node;
        node.AddObjData(new AnimationManager(1), Symbol("a"));
        Node copy(node);
        EXPECT_EQ(copy.GetObjDataCount(), 0);
        copy = node;
        EXPECT_EQ(copy.GetObjDataCount(), 0);
    }
    EXPECT_EQ(deleted, std::vector<int>{1});  // deleted once, by its owner
    gpDeleted = nullptr;
}

TEST(ObjOwner, RejectsANullObject) {
    ConsoleCapture console;
    Node node;
    // The type is spelled out because it can't be deduced from nullptr.
    EXPECT_EQ(node.AddObjData<AnimationManager>(nullptr, Symbol("a")), nullptr);
    EXPECT_EQ(node.GetObjDataCount(), 0);
    EXPECT_TRUE(console.Contains("added without an object"));
}

TEST(ObjOwner, VisitsEveryDatumInOrderWithItsInstalledDescription) {
    // A description the meta layer would install for one of the two types; the other has none.
    static MetaClassDescription* const spManagerDescription = reinterpret_cast<MetaClassDescription*>(0x1000);
    TypeDescriptionHook<AnimationManager>::Install([] { return spManagerDescription; });
    Node node;
    node.AddObjData(new AnimationManager(1), Symbol("a"));
    node.AddObjData(new WalkAnimator(2), Symbol("b"));
    node.AddObjData(new AnimationManager(3), Symbol("c"));
    std::vector<std::pair<void*, MetaClassDescription*>> seen;
    node.ForEachObjData(
        +[](void* object, MetaClassDescription* type, void* user) {
            static_cast<std::vector<std::pair<void*, MetaClassDescription*>>*>(user)->emplace_back(object, type);
        },
        &seen);
    // The hook belongs to the type, not to the node, so it would stay for later tests. It is
    // removed before the ASSERT below, which leaves the test at once when it fails.
    TypeDescriptionHook<AnimationManager>::Install(nullptr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(static_cast<AnimationManager*>(seen[0].first)->mId, 1);
    EXPECT_EQ(seen[0].second, spManagerDescription);
    EXPECT_EQ(static_cast<WalkAnimator*>(seen[1].first)->mId, 2);
    EXPECT_EQ(seen[1].second, nullptr);
    EXPECT_EQ(static_cast<AnimationManager*>(seen[2].first)->mId, 3);
}

namespace {

// Forty distinct types: more than the owner's type bits, so some share one.
template <int N>
struct Tagged {
    int mId = N;
};

// The fold runs left to right, so types 0 to 39 are added in that order. All share the key "t",
// which leaves the type as the only difference.
template <int... N>
void AddTagged(Node& node, std::integer_sequence<int, N...>) {
    (node.AddObjData(new Tagged<N>(), Symbol("t")), ...);
}

// Returns the numbers of the types still found, in ascending order, so the result can be compared
// directly with an expected list.
template <int... N>
std::vector<int> FoundTagged(const Node& node, std::integer_sequence<int, N...>) {
    std::vector<int> found;
    ((node.GetObjData<Tagged<N>>(Symbol("t")) != nullptr ? found.push_back(N) : void()), ...);
    return found;
}

// Takes out every third type, each way of taking data out in turn.
template <int... N>
void RemoveEveryThird(Node& node, std::integer_sequence<int, N...>) {
    // The tag is a null pointer that only carries the type and is never read. Multiples of 3
    // leave: even ones such as 6 are deleted by the owner, odd ones such as 9 are detached and
    // then deleted here, since detaching hands ownership to the caller.
    auto remove = [&node](auto* tag, int n) {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (n % 3 != 0)
            return;
        if (n % 2 == 0)
            node.RemoveObjData<T>(Symbol("t"));
        else
            delete node.DetachObjData<T>(Symbol("t"));
    };
    (remove(static_cast<Tagged<N>*>(nullptr), N), ...);
}

// Looks for the next datum while each is deleted.
struct LooksAtTheRest {
    explicit LooksAtTheRest(Node& node, std::vector<bool>& seen) : mNode(node), mSeen(seen) {}
    // Runs while the owner is deleting its data, so the lookup goes into a container that is
    // partly taken down.
    ~LooksAtTheRest() { mSeen.push_back(mNode.GetObjData<Tagged<0>>(Symbol("t")) != nullptr); }
    Node& mNode;
    std::vector<bool>& mSeen;
};

}  // namespace

TEST(ObjOwner, FindsWhatStaysAfterOtherTypesLeave) {
    using Forty = std::make_integer_sequence<int, 40>;
    Node node;
    AddTagged(node, Forty());
    EXPECT_EQ(FoundTagged(node, Forty()).size(), 40u);
    RemoveEveryThird(node, Forty());
    // Of 40 types, the 14 multiples of 3 from 0 to 39 are gone, so 26 must still be found. A type
    // that shares a bit with a removed one must not be lost with it.
    std::vector<int> expected;
    for (int n = 0; n < 40; ++n)
        if (n % 3 != 0)
            expected.push_back(n);
    EXPECT_EQ(FoundTagged(node, Forty()), expected);
    EXPECT_EQ(node.GetObjDataCount(), int32_t(expected.size()));
    EXPECT_NE(node.GetFirstObjDataOfType<Tagged<1>>(), nullptr);
    EXPECT_EQ(node.GetFirstObjDataOfType<Tagged<3>>(), nullptr);
    node.RemoveAllObjData();
    EXPECT_TRUE(FoundTagged(node, Forty()).empty());
    // After a full clear the owner must take and find all forty again, as a new one does.
    AddTagged(node, Forty());
    EXPECT_EQ(FoundTagged(node, Forty()).size(), 40u);
}

TEST(ObjOwner, DataDeletedWithTheOwnerSeeTheDataStillThere) {
    std::vector<bool> seen;
    {
        Node node;
        node.AddObjData(new Tagged<0>(), Symbol("t"));
        // Added last, so it is deleted first, while Tagged<0> is still there to be found. The list
        // is declared outside the block because this destructor writes to it as the node dies.
        node.AddObjData(new LooksAtTheRest(node, seen), Symbol("a"));
    }
    EXPECT_EQ(seen, std::vector<bool>{true});
}
