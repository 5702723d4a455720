/*
 * Runs the same checks over five container kinds, mostly through ContainerInterface, with
 * expectations that branch where kinds differ: keyed, sorted or contiguous. Append fills a
 * container of whichever kind and Iterated reads it back. FakeMeta stands in for the meta layer
 * while it lives; tests without it show what the interface answers when elements cannot be
 * described or run. The hooks are plain functions, so they report through the globals gCollected
 * and gReleased, which have to be reset between tests. The last two tests cover DCArray alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "ContainerTestTypes.h"
#include "containers/ContainerInterface.h"
#include "containers/DCArray.h"
#include "containers/Deque.h"
#include "containers/List.h"
#include "containers/Map.h"
#include "core/base/MetaOperationHook.h"
#include "containers/Set.h"
#include "core/digest/CRC.h"
#include "core/text/String.h"

namespace {

// Appends `value` through the interface: by key for keyed containers, at the end otherwise.
void Append(ContainerInterface& container, int value) {
    // The value serves as its own key, so a map's elements equal its keys and one expected list
    // fits keyed and unkeyed kinds alike.
    if (container.IsKeyed())
        container.InsertElement(0, &value, &value, nullptr);
    else
        container.InsertElement(container.GetNumElements(), nullptr, &value, nullptr);
}

// The elements as the interface's iteration visits them.
std::vector<int> Iterated(ContainerInterface& container) {
    std::vector<int> values;
    ContainerInterface::Iterator iterator = container.CreateIterator();
    // The end has to be tested before each read, because IteratorGetElement answers null there and
    // the dereference would fail.
    while (!container.IteratorAtEnd(iterator)) {
        values.push_back(*static_cast<int*>(container.IteratorGetElement(iterator)));
        container.IteratorNext(iterator);
    }
    return values;
}

// The meta layer's stand-in runner: StateCrc of an int is the CRC-32 of its four bytes;
// CollectByType records the element; ToString of an int key is its decimal text.
struct StateCrcData {
    // Passed as userData and used both ways: mCrc comes in as the accumulator and goes out
    // continued, so one element's result seeds the next.
    uint32_t mCrc;
    bool mbTrace;
};
std::vector<void*> gCollected;
int FakeRunner(int32_t operationId, void* object, MetaClassDescription* type, MetaMemberRecord*, void* userData) {
    // Types other than int are answered with 0, so an operation run on the wrong description shows
    // up as a failed result.
    if (type != FakeDescription<int>())
        return 0;
    switch (operationId) {
    case eContainerOp_StateCrc: {
        StateCrcData& data = *static_cast<StateCrcData*>(userData);
        // Chaining from the previous value makes the result depend on element order and equal one
        // CRC over all the bytes in a row.
        data.mCrc = CRC32(data.mCrc, object, 4);
        return 1;
    }
    case eContainerOp_CollectByType:
        gCollected.push_back(object);
        return 1;
    case eContainerOp_ToString:
        *static_cast<String*>(userData) = String(*static_cast<int*>(object));
        return 1;
    default:
        return 2;
    }
}

// The fake meta layer for one test: descriptions of int and the runner.
class FakeMeta {
public:
    FakeMeta() { MetaOperationHook::Install(&FakeRunner); }
    // The body runs before mInt is destroyed, so the runner goes first and int's description after
    // it, the reverse of the set-up.
    ~FakeMeta() {
        MetaOperationHook::Install(nullptr);
        gCollected.clear();
    }

private:
    ScopedFakeDescription<int> mInt;
};

// An empty fixture: C only lets the suite repeat each test per container type, which the test body
// sees as TypeParam.
template <typename C>
class ContainerThroughInterface : public ::testing::Test {};

using AllContainers = ::testing::Types<DCArray<int>, Map<int, int>, Set<int>, List<int>, Deque<int>>;
TYPED_TEST_SUITE(ContainerThroughInterface, AllContainers);

ContainerInterface* gReleased = nullptr;
void RecordRelease(ContainerInterface* container) { gReleased = container; }

}  // namespace

TYPED_TEST(ContainerThroughInterface, ElementsInOrder) {
    TypeParam container;
    ContainerInterface& base = container;
    { // Empty: the iteration is at its end at once; no element anywhere.
        // On an empty container the state answers queries without failing: Next gives false and
        // the element is null, so callers need no separate check for emptiness.
        ContainerInterface::Iterator iterator = base.CreateIterator();
        EXPECT_TRUE(base.IteratorAtEnd(iterator));
        EXPECT_FALSE(base.IteratorNext(iterator));
        EXPECT_EQ(base.IteratorGetElement(iterator), nullptr);
        EXPECT_EQ(base.GetElement(0), nullptr);
    }
    for (int value : {30, 10, 20})
        Append(base, value);
    ASSERT_EQ(base.GetNumElements(), 3);
    // Maps and sets sort, so 30, 10, 20 comes back as 10, 20, 30. The other kinds keep insertion
    // order.
    const bool ordered = base.IsKeyed() || std::is_same_v<TypeParam, Set<int>>;
    const std::vector<int> expected = ordered ? std::vector<int>{10, 20, 30} : std::vector<int>{30, 10, 20};
    EXPECT_EQ(Iterated(base), expected);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*static_cast<int*>(base.GetElement(i)), expected[i]);
    EXPECT_EQ(base.GetElement(3), nullptr);
    EXPECT_TRUE(base.IsContainer());
    EXPECT_EQ(base.GetConcreteObject(), &container);
    { // Resetting starts again at the first element.
        ContainerInterface::Iterator iterator = base.CreateIterator();
        // Moves off the first element, so that the reset has something to undo.
        base.IteratorNext(iterator);
        base.ResetIterator(iterator);
        EXPECT_EQ(*static_cast<int*>(base.IteratorGetElement(iterator)), expected[0]);
    }
}

// Only the contiguous array gives its elements as one run, and the run is the iteration.
TYPED_TEST(ContainerThroughInterface, ElementRunIsTheIteration) {
    TypeParam container;
    ContainerInterface& base = container;
    constexpr bool kContiguous = std::is_same_v<TypeParam, DCArray<int>>;
    ContainerInterface::ElementRun run;
    // The result tells whether the kind can give a run at all, not whether there are elements: an
    // empty DCArray answers true with a count of 0.
    EXPECT_EQ(base.GetElementRun(&run), kContiguous);
    EXPECT_EQ(run.mCount, 0);
    for (int value : {7, 3, 9, 1})
        Append(base, value);
    // Clears the first answer, so the checks below cannot pass on values left from it.
    run = ContainerInterface::ElementRun();
    ASSERT_EQ(base.GetElementRun(&run), kContiguous);
    if (kContiguous) {
        ASSERT_EQ(run.mCount, 4);
        EXPECT_EQ(run.mStride, int(sizeof(int)));
        std::vector<int> walked;
        // The stride is in bytes, hence the walk over char pointers. With 4-byte ints, i = 2 reads
        // at offset 8, which is the third value, 9.
        for (int i = 0; i < run.mCount; ++i)
            walked.push_back(*reinterpret_cast<const int*>(static_cast<const char*>(run.mpFirst) + i * run.mStride));
        EXPECT_EQ(walked, Iterated(base));
    } else {
        EXPECT_EQ(run.mpFirst, nullptr);
        EXPECT_EQ(run.mCount, 0);
    }
    ContainerInterface::Iterator iterator = base.CreateIterator();
    // Next answers whether it landed on an element: from the first of four, three steps give true
    // and the fourth gives false at the end.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(base.IteratorNext(iterator), i < 3);
    EXPECT_TRUE(base.IteratorAtEnd(iterator));
    EXPECT_EQ(base.IteratorGetElement(iterator), nullptr);
    ContainerInterface::Iterator none;  // a failed allocation's null state iterates nothing
    EXPECT_TRUE(base.IteratorAtEnd(none));
    EXPECT_FALSE(base.IteratorNext(none));
    EXPECT_EQ(base.IteratorGetElement(none), nullptr);
}

TYPED_TEST(ContainerThroughInterface, NamesFollowTheKind) {
    // Needed before names are asked for: a keyed container names an element by its key's text,
    // which comes from the runner's ToString.
    FakeMeta meta;
    TypeParam container;
    ContainerInterface& base = container;
    for (int value : {12, 5})
        Append(base, value);
    ContainerInterface::Iterator iterator = base.CreateIterator();
    // One step on from the start. The map has sorted 12, 5 into 5, 12, so this is key 12;
    // elsewhere it is simply position 1.
    base.IteratorNext(iterator);
    if (base.IsKeyed()) {
        EXPECT_EQ(base.GetElementName(0), "5");
        EXPECT_EQ(base.IteratorGetElementName(iterator), "12");
        EXPECT_EQ(*static_cast<int*>(base.GetKey(1)), 12);
        EXPECT_EQ(*static_cast<int*>(base.IteratorGetKey(iterator)), 12);
        EXPECT_EQ(base.GetKeyMetaClassDescription(), FakeDescription<int>());
    } else {
        EXPECT_EQ(base.GetElementName(0), "0");
        EXPECT_EQ(base.IteratorGetElementName(iterator), "1");
        EXPECT_EQ(base.GetKey(1), nullptr);
        EXPECT_EQ(base.IteratorGetKey(iterator), nullptr);
        EXPECT_EQ(base.GetKeyMetaClassDescription(), nullptr);
    }
    EXPECT_EQ(base.GetElementMetaClassDescription(), FakeDescription<int>());
    { // Without the meta layer there are no descriptions.
        // FakeMeta describes only int. The container type has its description just inside this
        // block, so the same query after it gets null.
        ScopedFakeDescription<TypeParam> own;
        EXPECT_EQ(base.GetMetaClassDescription(), FakeDescription<TypeParam>());
    }
    EXPECT_EQ(base.GetMetaClassDescription(), nullptr);
}

TYPED_TEST(ContainerThroughInterface, WrappersNotify) {
    TypeParam container;
    ContainerInterface& base = container;
    for (int value : {1, 2, 3})
        Append(base, value);
    // Attached after the filling, so the notifications from Append are not counted.
    ModificationCounter counter(base);
    const bool isArray = std::is_same_v<TypeParam, DCArray<int>>;
    { // Only DCArray allocates elements; the callbacks run only when it did.
        TypeParam other;
        ModificationCounter otherCounter(other);
        EXPECT_EQ(other.AllocateElementsAndNotify(2), isArray);
        EXPECT_EQ(other.GetNumElements(), isArray ? 2 : 0);
        EXPECT_EQ(otherCounter.GetCount(), isArray ? 1 : 0);
    }
    const int before = counter.GetCount();
    // Serves as key and element at once. Key 4 is new to the map, so the insert adds an entry, and
    // the later SetElementAndNotify finds that key already present.
    const int value = 4;
    base.InsertElementAndNotify(base.GetNumElements(), &value, &value, nullptr);
    // A map's own insert notifies too.
    EXPECT_EQ(counter.GetCount() - before, base.IsKeyed() ? 2 : 1);
    EXPECT_EQ(counter.GetLastContainer(), &base);
    base.SetElementAndNotify(0, &value, &value, nullptr);
    base.RemoveElementAndNotify(0);
    // Setting and removing add one call each for every kind; the extra call of a map comes from
    // its insert alone.
    EXPECT_EQ(counter.GetCount() - before, base.IsKeyed() ? 4 : 3);
    { // The base clear notifies after each removal and the wrapper once more; DCArray's once.
        // A list still holds three elements here, so clearing it gives 3 + 1 = 4 calls.
        const int elements = base.GetNumElements();
        const int start = counter.GetCount();
        base.ClearElementsAndNotify();
        EXPECT_EQ(base.GetNumElements(), 0);
        EXPECT_EQ(counter.GetCount() - start, isArray ? 1 : elements + 1);
        // Clearing an empty container still notifies: there is nothing to remove, so just the
        // wrapper's own call is added.
        base.ClearElementsAndNotify();
        EXPECT_EQ(counter.GetCount() - start, isArray ? 2 : elements + 2);
    }
    { // The callbacks get the Ptr description once the meta layer has it.
        // Installed after the counter was attached, so this passes only if the description is
        // looked up at the time of the call.
        ScopedFakeDescription<Ptr<PtrBase>> ptrDescription;
        base.NotifyModified();
        EXPECT_EQ(counter.GetLastType(), FakeDescription<Ptr<PtrBase>>());
    }
}

TYPED_TEST(ContainerThroughInterface, CopiesLeaveCallbacksAndBinding) {
    TypeParam source;
    Append(source, 7);
    ModificationCounter counter(source);
    ContainerInterface::MetaOperation_ScriptLock(static_cast<ContainerInterface*>(&source), nullptr, nullptr, nullptr);
    ASSERT_TRUE(source.IsScriptBound());
    TypeParam copy(source);
    EXPECT_EQ(copy.GetNumElements(), 1);
    EXPECT_EQ(copy.GetModifiedCallbacks().GetCount(), 0);
    EXPECT_FALSE(copy.IsScriptBound());
    TypeParam target;
    ModificationCounter targetCounter(target);
    // Assignment replaces the elements only. The target keeps the one callback it had, gains none
    // from the source, and does not become script bound.
    target = source;
    EXPECT_EQ(*static_cast<int*>(target.GetElement(0)), 7);
    EXPECT_EQ(target.GetModifiedCallbacks().GetCount(), 1);
    EXPECT_FALSE(target.IsScriptBound());
    EXPECT_EQ(source.GetModifiedCallbacks().GetCount(), 1);
    // Unbinds the source again, so it is no longer bound when its destructor runs.
    ContainerInterface::MetaOperation_ScriptUnlock(static_cast<ContainerInterface*>(&source), nullptr, nullptr, nullptr);
    EXPECT_FALSE(source.IsScriptBound());
}

TYPED_TEST(ContainerThroughInterface, DestroyingABoundContainerReleasesItsScriptObject) {
    ContainerInterface::SetScriptObjectReleaser(&RecordRelease);
    // The test runs once per container kind in one process, so the address recorded by the
    // previous kind has to be cleared first.
    gReleased = nullptr;
    ContainerInterface* address = nullptr;
    {
        TypeParam unbound;
    }
    EXPECT_EQ(gReleased, nullptr);
    {
        TypeParam bound;
        // Kept outside the block because the container is gone when the result is checked. Only
        // the address is compared, nothing is read through it.
        address = &bound;
        ContainerInterface::MetaOperation_ScriptLock(address, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(gReleased, address);
    // Takes the releaser out again, so containers destroyed in later tests do not reach
    // RecordRelease.
    ContainerInterface::SetScriptObjectReleaser(nullptr);
}

TYPED_TEST(ContainerThroughInterface, ElementOperations) {
    TypeParam container;
    ContainerInterface* base = &container;
    { // An empty container leaves the accumulator and answers 1, with or without the meta layer.
        // A non-zero start, so an accumulator that was reset instead of left alone would be
        // noticed.
        StateCrcData data{0x1234, false};
        EXPECT_EQ(ContainerInterface::MetaOperation_StateCrc(base, nullptr, nullptr, &data), 1);
        EXPECT_EQ(data.mCrc, 0x1234u);
    }
    for (int value : {1, 2})
        Append(*base, value);
    { // Without the meta layer the elements cannot be hashed.
        StateCrcData data{0, false};
        EXPECT_EQ(ContainerInterface::MetaOperation_StateCrc(base, nullptr, nullptr, &data), 0);
    }
    // From here to the end of the test int has a description and a runner, so the operation that
    // just answered 0 can succeed.
    FakeMeta meta;
    { // Each element's own state CRC, in iteration order, continued from the accumulator.
        StateCrcData data{0x5555, false};
        EXPECT_EQ(ContainerInterface::MetaOperation_StateCrc(base, nullptr, nullptr, &data), 1);
        // The ints 1 and 2 as little-endian memory. One CRC over these eight bytes must equal two
        // chained ones of four bytes each.
        const unsigned char bytes[] = {1, 0, 0, 0, 2, 0, 0, 0};
        EXPECT_EQ(data.mCrc, CRC32(0x5555, bytes, sizeof(bytes)));
    }
    { // CollectByType visits every element.
        EXPECT_EQ(ContainerInterface::MetaOperation_CollectObjectsOfType(base, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(gCollected.size(), 2u);
        // Comparing addresses shows that the runner is given the stored elements themselves, not
        // copies, and in index order.
        EXPECT_EQ(gCollected[0], base->GetElement(0));
        EXPECT_EQ(gCollected[1], base->GetElement(1));
    }
}

TYPED_TEST(ContainerThroughInterface, TextConversion) {
    TypeParam container;
    ContainerInterface* base = &container;
    for (int value : {1, 2})
        Append(*base, value);
    ModificationCounter counter(*base);
    { // No text form: the text stays.
        String text("kept");
        // Answers 1 although no text was made, so the result alone does not tell a caller that the
        // string was filled.
        EXPECT_EQ(ContainerInterface::ToString(base, nullptr, nullptr, &text), 1);
        EXPECT_EQ(text, "kept");
    }
    { // Elements cannot be made from text here: refused, contents kept (keyed: left alone).
        const String text("3,4");
        // Unkeyed kinds report the refusal with 0. Keyed ones answer 1 without touching anything,
        // so success here does not mean the text was taken.
        EXPECT_EQ(ContainerInterface::SetFromString(base, nullptr, nullptr, const_cast<String*>(&text)),
                  base->IsKeyed() ? 1 : 0);
        EXPECT_EQ(base->GetNumElements(), 2);
        EXPECT_EQ(counter.GetCount(), 0);
    }
    { // A text of no elements empties an unkeyed container and notifies.
        const String text(" ");
        EXPECT_EQ(ContainerInterface::SetFromString(base, nullptr, nullptr, const_cast<String*>(&text)), 1);
        EXPECT_EQ(base->GetNumElements(), base->IsKeyed() ? 2 : 0);
        // Only a lower bound, because the number of calls depends on the kind: the base clear
        // notifies for each removal, DCArray's once.
        EXPECT_GE(counter.GetCount(), base->IsKeyed() ? 0 : 1);
    }
}

TEST(ContainerInterface, ResolveConcrete) {
    DCArray<int> array;
    ScopedFakeDescription<DCArray<int>> description;
    // A void pointer carries no type, so it has to hold the address of the ContainerInterface
    // part. Resolving turns it into the address of the whole array.
    void* object = static_cast<ContainerInterface*>(&array);
    MetaClassDescription* type = nullptr;
    ContainerInterface::MetaResolveConcrete(&object, &type);
    EXPECT_EQ(type, FakeDescription<DCArray<int>>());
    EXPECT_EQ(object, &array);
    { // A null pointer resolves to nothing.
        void* none = nullptr;
        // The type still holds the array's description from the call above, so the null check
        // proves that it is overwritten.
        ContainerInterface::MetaResolveConcrete(&none, &type);
        EXPECT_EQ(type, nullptr);
        ContainerInterface::MetaResolveConcrete(nullptr, &type);
        EXPECT_EQ(type, nullptr);
    }
}

TEST(ContainerInterface, SetFromStringOnAnArrayNotifiesOnce) {
    DCArray<int> array;
    array.AddElement(1);
    // Attached after AddElement, so the count covers SetFromString alone.
    ModificationCounter counter(array);
    const String empty;
    EXPECT_EQ(ContainerInterface::SetFromString(static_cast<ContainerInterface*>(&array), nullptr, nullptr,
                                                const_cast<String*>(&empty)),
              1);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(counter.GetCount(), 1);
}
