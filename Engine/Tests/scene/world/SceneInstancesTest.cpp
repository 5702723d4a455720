/*
 * Copies scene-related values and checks what the copy owns, what it shares and what it leaves
 * behind. Copies are made by the C++ copy constructor, through the type description, or both, and
 * the results are compared with the source while it lives and, for light probes, after it is
 * deleted. Shared handle records are followed by their lock and reference counts, which must
 * return to their starting values once the copies are gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <utility>

#include "containers/ComputedValue.h"
#include "containers/Set.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/types/PreloadPackage.h"
#include "scene/lighting/LightProbeData.h"
#include "scene/world/Scene.h"
#include "scene/walk/WalkBoxes.h"
#include "support/engine/LayoutTestSupport.h"

namespace {

using SceneInstances = layouttest::StoredLayoutTest;

// A handle to a record of the handle cache named `name` of type T.
template <class T>
Handle<T> Named(const char* name) {
    // The type comes from T and not from the name, so a name without an extension, such as the
    // runtime properties one, works as well.
    Handle<T> handle;
    handle.SetObject(ResourceAddress(Symbol(name)), GetTypeDescription<T>());
    return handle;
}

// Copies `source` through its type description, as the meta copy operations do.
template <class T>
struct MetaCopy {
    // The storage is raw bytes at this point: the description's copy function constructs the T in
    // it, so nothing may be constructed there beforehand.
    explicit MetaCopy(const T& source) { GetTypeDescription<T>()->CopyConstructObject(mStorage, &source); }
    // A byte array does not destroy what was built in it, so the T's destructor is called by hand;
    // without it the copy would keep its references and memory.
    ~MetaCopy() { Get().~T(); }
    // The storage pointer is a pointer to bytes. std::launder turns it into a valid pointer to the
    // T that was constructed at that address.
    T& Get() { return *std::launder(reinterpret_cast<T*>(mStorage)); }
    alignas(T) unsigned char mStorage[sizeof(T)];
};

// Returns void because ASSERT_TRUE leaves by a plain return. The allocation comes first, since
// GetData is what memset writes to.
void Fill(ProbeBlock& block, uint64_t size, unsigned char value) {
    ASSERT_TRUE(block.Allocate(size));
    std::memset(block.GetData(), value, size);
}

}  // namespace

TEST_F(SceneInstances, CopiedLightProbesOwnTheirData) {
    // On the heap so that it can be deleted in the middle of the test while both copies live on.
    auto* source = new LightProbeData;
    source->mName = "probes";
    source->mVersion = LightProbeData::kCurrentVersion;
    // The counts must be set before the raw block is filled, because GetRawSize works from them:
    // one tetrahedron and four vertices give 72 + 4 * 24 = 168 bytes.
    source->mTetrahedralMeshData.mTetrahedraCount = 1;
    source->mTetrahedralMeshData.mVertexCount = 4;
    Fill(source->mTetrahedralMeshData.mRaw, source->mTetrahedralMeshData.GetRawSize(), 0x11);
    Fill(source->mProbeData, 4 * LightProbeData::kProbeBytes, 0x22);

    LightProbeData copy(*source);
    MetaCopy<LightProbeData> metaCopy(*source);
    for (LightProbeData* made : {&copy, &metaCopy.Get()}) {
        EXPECT_EQ(made->mName, String("probes"));
        EXPECT_EQ(made->mVersion, LightProbeData::kCurrentVersion);
        EXPECT_EQ(made->mTetrahedralMeshData.mVertexCount, 4);
        // The addresses are compared while the source is alive; once it is deleted its blocks can
        // no longer be asked for.
        EXPECT_NE(made->mTetrahedralMeshData.mRaw.GetData(), source->mTetrahedralMeshData.mRaw.GetData());
        EXPECT_NE(made->mProbeData.GetData(), source->mProbeData.GetData());
    }
    // The source goes; the copies' blocks stay whole (a shared block would be freed here).
    delete source;
    for (LightProbeData* made : {&copy, &metaCopy.Get()}) {
        // The size is asserted before the byte access: index 167 is the last of the 168 bytes. The
        // probe block has 4 * 56 = 224.
        ASSERT_EQ(made->mTetrahedralMeshData.mRaw.GetSize(), 72u + 4u * 24u);
        EXPECT_EQ(made->mTetrahedralMeshData.mRaw.GetData()[167], 0x11);
        ASSERT_EQ(made->mProbeData.GetSize(), 4u * 56u);
        EXPECT_EQ(made->mProbeData.GetData()[0], 0x22);
    }
}

TEST_F(SceneInstances, CopiedAgentRecordsAreLinkedNowhereAndShareTheirSets) {
    Scene scene(String("town"), 0);
    // The info is handed to the scene's list, and the test does not delete it.
    auto* info = new Scene::AgentInfo;
    info->mAgentName = "guy";
    info->mAgentNameSymbol = Symbol("guy");
    info->mAgentSceneProps.SetKeyValue(Symbol("Scene: Weight"), 70);
    info->mhRuntimeProps = Named<PropertySet>("\"guy:town\" Runtime Properties");
    info->mhReferenceScene = Named<Scene>("old.scene");
    scene.mAgentList.AddTail(info);
    // A second info gives the first one a successor. Otherwise its mpNext would be null anyway,
    // and the null in the copy would prove nothing.
    scene.mAgentList.AddTail(new Scene::AgentInfo);
    ASSERT_NE(info->mpNext, nullptr);
    // The base counts are taken after the set-up, so they already include the info's own handles,
    // and the differences below come from the copy.
    const int32_t runtimeRefs = info->mhRuntimeProps.GetHandleObjectInfo()->GetRefCount();
    const int32_t sceneRefs = info->mhReferenceScene.GetHandleObjectInfo()->GetRefCount();
    {
        Scene::AgentInfo copy(*info);
        EXPECT_EQ(copy.mpPrev, nullptr);
        EXPECT_EQ(copy.mpNext, nullptr);
        EXPECT_EQ(copy.mAgentName, String("guy"));
        EXPECT_EQ(copy.mAgentNameSymbol, Symbol("guy"));
        EXPECT_EQ(*copy.mAgentSceneProps.GetKeyValue<int32_t>(Symbol("Scene: Weight")), 70);
        EXPECT_NE(&copy.mAgentSceneProps, &info->mAgentSceneProps);
        EXPECT_EQ(copy.mhRuntimeProps.GetHandleObjectInfo(), info->mhRuntimeProps.GetHandleObjectInfo());
        EXPECT_EQ(copy.mhReferenceScene.GetHandleObjectInfo(), info->mhReferenceScene.GetHandleObjectInfo());
        // The handles are copied but not what they name: each of the two records gains one
        // reference and is given it back at the end of the scope.
        EXPECT_EQ(info->mhRuntimeProps.GetHandleObjectInfo()->GetRefCount(), runtimeRefs + 1);
        EXPECT_EQ(info->mhReferenceScene.GetHandleObjectInfo()->GetRefCount(), sceneRefs + 1);
    }
    EXPECT_EQ(info->mhRuntimeProps.GetHandleObjectInfo()->GetRefCount(), runtimeRefs);
    EXPECT_EQ(info->mhReferenceScene.GetHandleObjectInfo()->GetRefCount(), sceneRefs);
    // Destroying the copy must not unlink the original, which is still the head of the list.
    EXPECT_EQ(scene.mAgentList.GetFirst(), info);
}

TEST_F(SceneInstances, HandleLocksCopyTheirLockAndReference) {
    Handle<Scene> forest = Named<Scene>("forest.scene");
    // `forest` stays in scope to the end, so its reference keeps the record valid after the locks
    // have gone.
    HandleObjectInfo* record = forest.GetHandleObjectInfo();
    const int32_t refs = record->GetRefCount();
    {
        HandleLock<Scene> lock(forest);
        EXPECT_EQ(record->GetLockCount(), 1);
        HandleLock<Scene> copy(lock);
        EXPECT_EQ(record->GetLockCount(), 2);
        // Each lock object adds one lock and one reference, so two of them give 2 locks and `refs`
        // + 2 references.
        EXPECT_EQ(record->GetRefCount(), refs + 2);
        HandleLock<Scene> empty;
        // Copying a lock without a record must work and leave the other record's count at 2.
        HandleLock<Scene> emptyCopy(empty);
        EXPECT_EQ(emptyCopy.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(record->GetLockCount(), 2);
    }
    EXPECT_EQ(record->GetLockCount(), 0);
    EXPECT_EQ(record->GetRefCount(), refs);
}

TEST_F(SceneInstances, CopiesAndDefaultsOfTheSceneValues) {
    {  // Preload data: keys and name copied, the record it was loaded from is not.
        PreloadPackage::RuntimeDataScene source;
        source.mResources.AddElement(PreloadPackage::ResourceKey{Symbol("a.d3dtx"), 7});
        source.mName = "town.preloadpackagerts";
        // Set to a real record so that the null found in the copy shows that the member was left
        // out on purpose of the copy function, not merely unset in the source.
        source.mpHandleInfo = Named<Scene>("town.scene").GetHandleObjectInfo();
        MetaCopy<PreloadPackage::RuntimeDataScene> copy(source);
        ASSERT_EQ(copy.Get().mResources.GetSize(), 1);
        EXPECT_EQ(copy.Get().mResources[0].mMetaClassDescriptionCrc, 7u);
        EXPECT_EQ(copy.Get().mName, source.mName);
        EXPECT_EQ(copy.Get().mpHandleInfo, nullptr);
        PreloadPackage::RuntimeDataScene assigned;
        assigned = source;
        EXPECT_EQ(assigned.mpHandleInfo, nullptr);
        EXPECT_EQ(assigned.mResources.GetSize(), 1);
    }
    {  // Walk boxes: every array copied.
        WalkBoxes boxes;
        boxes.mName = "floor";
        // AddElement without a value returns the new default element. The 3 here, like the upward
        // normal below, is a value to recognise in the copy.
        boxes.mTris.AddElement()->mQuadBuddy = 3;
        boxes.mVerts.AddElement();
        boxes.mNormals.AddElement(Vector3(0, 1, 0));
        boxes.mQuads.AddElement();
        MetaCopy<WalkBoxes> copy(boxes);
        EXPECT_EQ(copy.Get().mName, String("floor"));
        ASSERT_EQ(copy.Get().mTris.GetSize(), 1);
        EXPECT_EQ(copy.Get().mTris[0].mQuadBuddy, 3);
        EXPECT_EQ(copy.Get().mVerts.GetSize(), 1);
        EXPECT_EQ(copy.Get().mNormals[0], Vector3(0, 1, 0));
        EXPECT_EQ(copy.Get().mQuads.GetSize(), 1);
    }
    {  // Computed handle values start empty, with no contribution and a full additive mix.
        ComputedValueDerived<Handle<LightProbeData>> value;
        EXPECT_EQ(value.mValue.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(value.mAdditiveValue.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(value.mContribution, 0.0f);
        EXPECT_EQ(value.mAdditiveMix, 1.0f);
        // The weight factor starts at 0 like the contribution, although the additive mix starts at
        // 1.
        EXPECT_EQ(value.GetWeightFactor(), 0.0f);
    }
    {  // A moved set of names leaves its source empty and usable.
        Set<String> names;
        names.insert(String("guy"));
        names.insert(String("hat"));
        Set<String> moved(std::move(names));
        EXPECT_EQ(moved.GetNumElements(), 2);
        EXPECT_TRUE(moved.contains(String("hat")));
        EXPECT_TRUE(names.empty());  // NOLINT(bugprone-use-after-move): the source stays usable
        // A count of 1 after this insert shows that the source kept nothing of the two names moved
        // out of it.
        names.insert(String("cart"));
        EXPECT_EQ(names.GetNumElements(), 1);
    }
}
