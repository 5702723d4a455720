/*
 * Checks how handles, handle locks, arrays and sets of scene types behave when worked through
 * their type descriptions: converting, writing, reading, copying, comparing and naming. Results
 * are compared with symbols, lock counts or bytes built by hand. Lock counts sit in the record
 * that handles to one scene share, so each expected number depends on which containers are alive
 * at that point.
 */
#include <gtest/gtest.h>

#include "meta/ContainerDescriptions.h"
#include "meta/MetaRegistration.h"
#include "resource/HandleObjectCache.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ResourceOperations.h"
#include "scene/Camera.h"
#include "scene/LightProbeData.h"
#include "scene/Scene.h"
#include "scene/walk/WalkBoxes.h"
#include "support/LayoutTestSupport.h"

using namespace layouttest;

namespace {

class SceneContainers : public StoredLayoutTest {
protected:
    void SetUp() override {
        // The base set-up runs first; the two descriptions are then requested only for the effect
        // of the calls, since their results are dropped.
        StoredLayoutTest::SetUp();
        GetTypeDescription<Scene>();
        GetTypeDescription<WalkBoxes>();
    }

    // Runs the type's own FromString operation on an empty handle. The operation's result is not
    // checked here, so callers judge success by the handle they get back.
    static Handle<Scene> SceneNamed(const char* text) {
        Handle<Scene> handle;
        String value(text);
        Meta_RunOperation(eMetaOperation_FromString, &handle, GetTypeDescription<Handle<Scene>>(), nullptr, &value);
        return handle;
    }
    // Needs a handle that has a record: the pointer is dereferenced unchecked, so an empty handle
    // must not be passed.
    static int32_t Locks(const HandleBase& handle) { return handle.GetHandleObjectInfo()->GetLockCount(); }
};

}  // namespace

TEST_F(SceneContainers, SceneHandlesTakeTheSceneExtension) {
    EXPECT_EQ(SceneNamed("forest").GetObjectName(), Symbol("forest.scene"));
    EXPECT_EQ(SceneNamed("forest.scene").GetObjectName(), Symbol("forest.scene"));
    EXPECT_EQ(SceneNamed(" (empty)").GetHandleObjectInfo(), nullptr);

    // A walk-box handle converted from a scene handle names the scene's resource.
    Handle<Scene> forest = SceneNamed("forest");
    // Carries the source by address together with its type, so `forest` has to outlive both
    // conversions that use it.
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
    EXPECT_EQ(again.GetHandleObjectInfo(), boxes.GetHandleObjectInfo());

    // The display name of an empty handle leaves the text as it was.
    Handle<LightProbeData> empty;
    // Filled beforehand so that an operation that succeeds but clears the text would still be
    // caught.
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
    locks.AddElement(HandleLock<Scene>(a));
    locks.AddElement(HandleLock<Scene>(b));
    // The temporary locks are gone by now and the plain handle `a` adds nothing, so the one lock
    // is the array element's.
    EXPECT_EQ(Locks(a), 1);

    // Written as name and type CRC per lock; read back, each lock takes its lock.
    const StreamImage image = WriteImage(locks);
    const uint64_t sceneType = GetTypeDescription<Scene>()->mHash.GetCRC();
    EXPECT_EQ(image.mMain, ByteWriter()
                               .I32(2)
                               .U64(Symbol("a.scene").GetCRC()).U64(sceneType)
                               .U64(Symbol("b.scene").GetCRC()).U64(sceneType)
                               .Get());
    {
        // The block bounds the lifetime of `read` and `copy`. For b the count goes 1 (locks), 2
        // (read), 3 (copy); leaving the block brings each scene back to 1.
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
    // Stops the test here on a wrong size, because the next line indexes slot 0.
    ASSERT_EQ(locks.GetSize(), 1);
    EXPECT_EQ(locks[0].GetObjectName(), Symbol("b.scene"));
    EXPECT_EQ(Locks(a), 0);
    EXPECT_EQ(Locks(b), 1);
}

TEST_F(SceneContainers, ArraysAppendAndInstancesAreNamed) {
    // Reading three triangles into an array of two appends them.
    DCArray<WalkBoxes::Tri> three;
    // The radii are 0, 1 and 2, so each triangle can be told apart after reading.
    for (int i = 0; i < 3; ++i)
        three.AddElement()->mMaxRadius = static_cast<float>(i);
    const StreamImage image = WriteImage(three);
    DCArray<WalkBoxes::Tri> read;
    // The two default triangles take slots 0 and 1, so the stored ones land in 2 to 4 and
    // `read[4]` is the third, with radius 2.
    read.AddElement();
    read.AddElement();
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetSize(), 5);
    EXPECT_EQ(read[4].mMaxRadius, 2.0f);
    EXPECT_EQ(read[0].mNormal, -1);  // a default triangle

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
        // Only the listed bits must be set and others may be: 0x20004 needs both of its bits,
        // while 0 asks for none.
        EXPECT_EQ(instance.mpType->GetFlags() & instance.mFlags, instance.mFlags) << instance.mpName;
    }
}

TEST_F(SceneContainers, CameraSetsCompareAndCopyButAreNotStored) {
    // Declared before the sets, so the cameras are destroyed after the pointers that refer to
    // them.
    Camera first, second;
    Set<Ptr<Camera>> cameras;
    cameras.insert(Ptr<Camera>(&second));
    cameras.insert(Ptr<Camera>(&first));
    cameras.insert(Ptr<Camera>(&first));
    // The second insert of `first` is a duplicate and adds nothing: three inserts, two elements.
    EXPECT_EQ(cameras.size(), 2u);
    Set<Ptr<Camera>> copy(cameras);
    EXPECT_TRUE(MetaEqual(copy, cameras));
    // Erasing from the copy leaves `cameras` with both elements, which the count of 2 written
    // below relies on.
    copy.erase(Ptr<Camera>(&first));
    EXPECT_FALSE(MetaEqual(copy, cameras));
    // Pointers are never written: the set writes its count and reports that its elements were not.
    int answer = eMetaOp_Succeed;
    // `answer` starts as success, so the inequality below holds only if the write stored another
    // result.
    const StreamImage image = WriteImage(cameras, &answer);
    EXPECT_NE(answer, eMetaOp_Succeed);
    EXPECT_EQ(image.mMain, ByteWriter().I32(2).Get());
}
