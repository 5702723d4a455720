/*
 * Runs handles, arrays and sets of scene types through their type descriptions and compares exact
 * results: names, stored bytes, and lock and reference counts. The fixture turns text into scene
 * handles, and the tests put those handles into lock arrays, store and read them back, and edit
 * them through the container interface. Handles with one name share a record, so counts read from
 * a record show what the arrays currently hold. Inner scopes matter throughout: the destructors at
 * their closing braces are part of what is measured.
 */
#include <gtest/gtest.h>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "scene/world/Camera.h"
#include "scene/lighting/LightProbeData.h"
#include "scene/world/Scene.h"
#include "scene/walk/WalkBoxes.h"
#include "support/engine/LayoutTestSupport.h"

namespace scene_containers_test {

using namespace layouttest;

namespace {

class SceneContainers : public StoredLayoutTest {
protected:
    // The base set-up runs first, then both descriptions are requested. The returned pointers are
    // dropped, so the calls serve just to have the two types described before a test body runs.
    void SetUp() override {
        StoredLayoutTest::SetUp();
        GetTypeDescription<Scene>();
        GetTypeDescription<WalkBoxes>();
    }

    // Goes through the FromString operation instead of setting a name directly, so the extension
    // rule is under test as well. The operation's result is ignored: text that names no scene
    // simply gives back a handle without a record.
    static Handle<Scene> SceneNamed(const char* text) {
        Handle<Scene> handle;
        String value(text);
        Meta_RunOperation(eMetaOperation_FromString, &handle, GetTypeDescription<Handle<Scene>>(), nullptr, &value);
        return handle;
    }
    // Reads the record without a null check, so the handle must name something; an empty handle
    // has no record.
    static int32_t Locks(const HandleBase& handle) { return handle.GetHandleObjectInfo()->GetLockCount(); }
};

}  // namespace

TEST_F(SceneContainers, SceneHandlesTakeTheSceneExtension) {
    EXPECT_EQ(SceneNamed("forest").GetObjectName(), Symbol("forest.scene"));
    EXPECT_EQ(SceneNamed("forest.scene").GetObjectName(), Symbol("forest.scene"));
    // The leading space belongs to the text. This string yields no record at all, rather than a
    // record called " (empty).scene".
    EXPECT_EQ(SceneNamed(" (empty)").GetHandleObjectInfo(), nullptr);

    // A walk-box handle converted from a scene handle names the scene's resource.
    Handle<Scene> forest = SceneNamed("forest");
    // The conversion data holds the address of `forest` and not a copy, so `forest` has to outlive
    // both conversions that use this struct.
    MetaConvertValueData convert;
    convert.mpFromObj = &forest;
    convert.mpFromObjDesc = GetTypeDescription<Handle<Scene>>();
    Handle<WalkBoxes> boxes;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &boxes, GetTypeDescription<Handle<WalkBoxes>>(), nullptr,
                                &convert),
              eMetaOp_Succeed);
    EXPECT_EQ(boxes.GetObjectName(), Symbol("forest.scene"));
    // Its record has the walk-box type beside the scene's own record, which keeps its type;
    // converting again finds that same record.
    EXPECT_EQ(boxes.GetHandleMetaClassDescription(), GetTypeDescription<WalkBoxes>());
    EXPECT_EQ(forest.GetHandleMetaClassDescription(), GetTypeDescription<Scene>());
    Handle<WalkBoxes> again;
    Meta_RunOperation(eMetaOperation_ConvertValue, &again, GetTypeDescription<Handle<WalkBoxes>>(), nullptr, &convert);
    // Record pointers are compared here, not names: a second record of the same name and type
    // would pass a name check but split the counts between two records.
    EXPECT_EQ(again.GetHandleObjectInfo(), boxes.GetHandleObjectInfo());

    // The display name of an empty handle leaves the text as it was.
    Handle<LightProbeData> empty;
    // The text starts out filled, so an operation that cleared it or wrote an empty name would be
    // noticed. Success is reported even though nothing is written.
    String text("kept");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetName, &empty, GetTypeDescription<Handle<LightProbeData>>(), nullptr,
                                &text),
              eMetaOp_Succeed);
    EXPECT_EQ(text, String("kept"));
}

TEST_F(SceneContainers, ReferencedScenesHoldLocks) {
    Handle<Scene> a = SceneNamed("a");
    Handle<Scene> b = SceneNamed("b");
    DCArray<HandleLock<Scene>> locks;
    // The temporary lock takes a lock of its own and gives it back at the end of the statement.
    // What remains is the element's lock, hence the count of 1 below.
    locks.AddElement(HandleLock<Scene>(a));
    locks.AddElement(HandleLock<Scene>(b));
    EXPECT_EQ(Locks(a), 1);

    // Written as name and type CRC per lock; read back, each lock takes its lock.
    const StreamImage image = WriteImage(locks);
    const uint64_t sceneType = GetTypeDescription<Scene>()->mHash.GetCRC();
    // The array itself has no size word in front: a count of 4 bytes, then 8 + 8 bytes per lock, 4
    // + 2 * 16 = 36 bytes in total.
    EXPECT_EQ(image.mMain, ByteWriter()
                               .I32(2)
                               .U64(Symbol("a.scene").GetCRC()).U64(sceneType)
                               .U64(Symbol("b.scene").GetCRC()).U64(sceneType)
                               .Get());
    {
        // Scene `a` goes from 1 lock to 2 with `read`, and `copy` adds a third, checked on `b`.
        // Both arrays end with this scope, which brings the count back to 1.
        DCArray<HandleLock<Scene>> read;
        ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
        EXPECT_TRUE(MetaEqual(read, locks));
        EXPECT_EQ(Locks(a), 2);
        DCArray<HandleLock<Scene>> copy(read);
        EXPECT_EQ(Locks(b), 3);
    }
    EXPECT_EQ(Locks(a), 1);

    // Removing the first lock: its scene loses one lock, the other keeps its count.
    locks.RemoveElement(0);
    // The lock on "b" moves from index 1 to index 0. Its count must still be 1, so the move may
    // neither leak a lock nor release one.
    ASSERT_EQ(locks.GetSize(), 1);
    EXPECT_EQ(locks[0].GetObjectName(), Symbol("b.scene"));
    EXPECT_EQ(Locks(a), 0);
    EXPECT_EQ(Locks(b), 1);
}

TEST_F(SceneContainers, ArraysAppendAndInstancesAreNamed) {
    // Reading three triangles into an array of two appends them.
    DCArray<WalkBoxes::Tri> three;
    // The radii 0, 1 and 2 tell the triangles apart after reading.
    for (int i = 0; i < 3; ++i)
        three.AddElement()->mMaxRadius = static_cast<float>(i);
    const StreamImage image = WriteImage(three);
    DCArray<WalkBoxes::Tri> read;
    read.AddElement();
    read.AddElement();
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetSize(), 5);
    // The two elements already there keep indices 0 and 1, so the stored triangles land at 2, 3
    // and 4, and the last one carries radius 2.
    EXPECT_EQ(read[4].mMaxRadius, 2.0f);
    EXPECT_EQ(read[0].mNormal, -1);  // a default triangle

    // The flags column is a mask of bits that must be set, not the full flag value. The 0 for the
    // fixed-size array therefore demands nothing, while 0x20004 demands both of its bits.
    const struct {
        MetaClassDescription* mpType;
        const char* mpName;
        uint32_t mFlags;
    } kInstances[] = {
        {GetTypeDescription<DCArray<PreloadPackage::ResourceKey>>(), "DCArray<PreloadPackage::ResourceKey>", 0x100},
        {GetTypeDescription<DCArray<HandleLock<Scene>>>(), "DCArray<HandleLock<Scene>>", 0x100},
        {GetTypeDescription<DCArray<Vector3>>(), "DCArray<Vector3>", 0x100},
        {GetTypeDescription<Set<void*>>(), "Set<void*__ptr64,less<void*__ptr64>>", 0x100},
        {GetTypeDescription<Set<Ptr<Camera>>>(), "Set<Ptr<Camera>,less<Ptr<Camera>>>", 0x100},
        {GetTypeDescription<SArray<WalkBoxes::Edge, 3>>(), "SArray<WalkBoxes::Edge,3>", 0},
        {GetTypeDescription<Handle<WalkBoxes>>(), "Handle<WalkBoxes>", 0x20004},
        {GetTypeDescription<Handle<LightProbeData>>(), "Handle<LightProbeData>", 0x20004},
    };
    for (const auto& instance : kInstances) {
        EXPECT_EQ(instance.mpType->GetCleanTypeName(), String(instance.mpName));
        EXPECT_EQ(instance.mpType->GetFlags() & instance.mFlags, instance.mFlags) << instance.mpName;
    }
}

TEST_F(SceneContainers, CameraSetsCompareAndCopyButAreNotStored) {
    // The cameras are declared before the sets, so they are destroyed after them and the stored
    // pointers stay valid for as long as the sets live.
    Camera first, second;
    Set<Ptr<Camera>> cameras;
    // Elements are told apart by pointer: `first` goes in twice but counts once, which makes two
    // elements.
    cameras.insert(Ptr<Camera>(&second));
    cameras.insert(Ptr<Camera>(&first));
    cameras.insert(Ptr<Camera>(&first));
    EXPECT_EQ(cameras.size(), 2u);
    Set<Ptr<Camera>> copy(cameras);
    EXPECT_TRUE(MetaEqual(copy, cameras));
    // Erasing from the copy must leave `cameras` as it was; the two then hold one and two elements
    // and compare unequal.
    copy.erase(Ptr<Camera>(&first));
    EXPECT_FALSE(MetaEqual(copy, cameras));
    // Pointers are never written: the set writes its count and reports that its elements were not.
    int answer = eMetaOp_Succeed;
    // The answer starts as success, so a different value afterwards must have come from the write.
    // The count of 2 is still in the data, with no element bytes behind it.
    const StreamImage image = WriteImage(cameras, &answer);
    EXPECT_NE(answer, eMetaOp_Succeed);
    EXPECT_EQ(image.mMain, ByteWriter().I32(2).Get());
}

TEST_F(SceneContainers, SceneLockArraysKeepExactLocksAndReferences) {
    Handle<Scene> scenes[] = {SceneNamed("a"), SceneNamed("b"), SceneNamed("c")};
    HandleObjectInfo* a = scenes[0].GetHandleObjectInfo();
    HandleObjectInfo* b = scenes[1].GetHandleObjectInfo();
    // Each record's (locks, references) beside those it had before the arrays (the cache's and
    // those of `scenes`).
    const int32_t baseRefs = a->GetRefCount();
    // Locks are taken as they are, references relative to the count of `a`. That one base serves
    // all three records, which works because their handles were made in the same way.
    const auto counts = [baseRefs](HandleObjectInfo* info) {
        return std::make_pair(info->GetLockCount(), info->GetRefCount() - baseRefs);
    };
    using Counts = std::pair<int32_t, int32_t>;

    DCArray<HandleLock<Scene>> locks;
    ContainerInterface& container = locks;
    // `value` has a lock and a reference of its own until the lambda returns. Counts read after
    // the call therefore show the array's element alone.
    const auto insertAt = [&](int index, const Handle<Scene>& scene) {
        HandleLock<Scene> value(scene);
        container.InsertElement(index, nullptr, &value, GetTypeDescription<HandleLock<Scene>>());
    };
    // Growth when full: 0 -> 4, 4 -> 8, 8 -> 16 (by the larger of 4 and the capacity); the
    // records keep their counts while the elements move.
    const struct {
        int mSize;
        int mCapacity;
    } growth[] = {{1, 4}, {4, 4}, {5, 8}, {9, 16}};
    for (const auto& step : growth) {
        // Inserting at index 0 shifts all present elements each time. The scene is picked by the
        // current size, so even sizes add `a` and odd sizes add `b`.
        while (locks.GetSize() < step.mSize)
            insertAt(0, scenes[locks.GetSize() % 2]);
        EXPECT_EQ(locks.GetCapacity(), step.mCapacity) << step.mSize;
        // `a` goes in first and so gets the extra element when the size is odd: at size 9 it has
        // (9 + 1) / 2 = 5 and `b` has 4.
        const int32_t onA = (step.mSize + 1) / 2;
        EXPECT_EQ(counts(a), Counts(onA, onA)) << step.mSize;
        EXPECT_EQ(counts(b), Counts(step.mSize - onA, step.mSize - onA)) << step.mSize;
    }
    {
        DCArray<HandleLock<Scene>> ten;
        // Resize makes room for ten without adding elements. The ten adds fill it exactly, and the
        // insert then grows it by the larger of 4 and 10, to 20.
        ten.Resize(10);
        for (int i = 0; i < 10; ++i)
            ten.AddElement(HandleLock<Scene>(scenes[2]));
        HandleLock<Scene> value(scenes[2]);
        // The type description may be null here. Ten elements, the inserted one and `value` itself
        // make the 12 locks.
        static_cast<ContainerInterface&>(ten).InsertElement(3, nullptr, &value, nullptr);
        EXPECT_EQ(ten.GetCapacity(), 20);
        EXPECT_EQ(counts(scenes[2].GetHandleObjectInfo()), Counts(12, 12));  // with `value`
    }
    EXPECT_EQ(counts(scenes[2].GetHandleObjectInfo()), Counts(0, 0));

    // Copies take one lock and one reference per element; destroying them gives all back.
    {
        DCArray<HandleLock<Scene>> copy;
        // Gives the target an element to lose: the assignment must release the lock on scenes[2]
        // before or while taking those of `locks`.
        copy.AddElement(HandleLock<Scene>(scenes[2]));
        copy = locks;
        EXPECT_EQ(counts(a), Counts(10, 10));
        EXPECT_EQ(counts(b), Counts(8, 8));
        EXPECT_EQ(counts(scenes[2].GetHandleObjectInfo()), Counts(0, 0));
        void* made = GetTypeDescription<DCArray<HandleLock<Scene>>>()->CreateObject();
        GetTypeDescription<DCArray<HandleLock<Scene>>>()->CopyConstructObject(made, &locks);
        // Three arrays now hold five locks on `a` each. `made` is a raw pointer and is given back
        // by DeleteObject, whereas `copy` ends with the scope.
        EXPECT_EQ(counts(a), Counts(15, 15));
        GetTypeDescription<DCArray<HandleLock<Scene>>>()->DeleteObject(made);
    }
    EXPECT_EQ(counts(a), Counts(5, 5));
    EXPECT_EQ(counts(b), Counts(4, 4));

    // Removals and sets each release exactly what they drop.
    locks.Truncate(0);
    insertAt(0, scenes[0]);
    insertAt(1, scenes[1]);
    // The rows form one sequence: each starts from the state the row before it left, so reordering
    // them changes the expected numbers. Index -1 and a set past the end change nothing, and a set
    // to null keeps the slot but empties its lock.
    const struct {
        const char* mpStep;
        void (*mpRun)(ContainerInterface&);
        int mSize;
        Counts mA;
        Counts mB;
    } edits[] = {
        {"remove -1", [](ContainerInterface& c) { c.RemoveElement(-1); }, 2, {1, 1}, {1, 1}},
        {"remove 0", [](ContainerInterface& c) { c.RemoveElement(0); }, 1, {0, 0}, {1, 1}},
        {"set 0 to none", [](ContainerInterface& c) { c.SetElement(0, nullptr, nullptr, nullptr); }, 1, {0, 0}, {0, 0}},
        {"set 5 to none", [](ContainerInterface& c) { c.SetElement(5, nullptr, nullptr, nullptr); }, 1, {0, 0}, {0, 0}},
        {"clear", [](ContainerInterface& c) { c.ClearElements(); }, 0, {0, 0}, {0, 0}},
        {"remove 0 of none", [](ContainerInterface& c) { c.RemoveElement(0); }, 0, {0, 0}, {0, 0}},
    };
    for (const auto& edit : edits) {
        edit.mpRun(container);
        EXPECT_EQ(locks.GetSize(), edit.mSize) << edit.mpStep;
        EXPECT_EQ(counts(a), edit.mA) << edit.mpStep;
        EXPECT_EQ(counts(b), edit.mB) << edit.mpStep;
    }
    // An index past the end removes the last element only.
    insertAt(0, scenes[0]);
    insertAt(1, scenes[1]);
    // With two elements, index 7 is taken as index 1, so `b` goes and `a` stays. This differs from
    // index -1, which is ignored.
    container.RemoveElement(7);
    ASSERT_EQ(locks.GetSize(), 1);
    EXPECT_EQ(locks[0].GetHandleObjectInfo(), a);
    EXPECT_EQ(counts(b), Counts(0, 0));
    EXPECT_EQ(counts(a), Counts(1, 1));
}

}  // namespace scene_containers_test
