/*
 * Compares the type description, the stored bytes and the run-time instances of the mesh render
 * object with expectations written out by hand. Meshes are built in code and placed in the global
 * handle cache, or written to a temporary folder and loaded by name. PrepareToDraw turns an
 * object's mesh handles into instances and leaves them alone until the object is invalidated, and
 * collecting handle infos runs the same step first when it is still due. Further tests cover
 * arrays of the instance records, computed handle values and the search for a mesh along the
 * node's parents.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/time/EngineFrameCounters.h"
#include "meta/containers/ContainerDescriptions.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/base/Node.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/HandleObjectInfoSet.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "support/host/TempFolder.h"

namespace render_object_mesh_test {

using namespace layouttest;

namespace {

// A stored bool is one byte holding the character '1' or '0', not the number. The writer is
// returned so calls can be nested, and the innermost value is written first: Bool(Bool(out, true),
// false) writes '1' and then '0'.
ByteWriter& Bool(ByteWriter& out, bool value) {
    return out.U8(value ? '1' : '0');
}

// The two numbers index the mesh's texture records, and -1 leaves a slot without a texture.
void AddBatch(K3MeshLOD& lod, int list, int32_t firstTexture, int32_t secondTexture) {
    K3MeshBatch* batch = lod.mBatches[list].AddElement();
    batch->mTextureIndices.mIndex[0] = firstTexture;
    batch->mTextureIndices.mIndex[1] = secondTexture;
}

// The area and the box's largest x are the values that vary between records, so a merge of two
// records can be read off them.
void AddTexture(K3MeshData& data, int32_t type, const char* name, float area, float maxX) {
    K3MeshTexture* texture = data.mTextures.AddElement();
    texture->mTextureType = type;
    texture->mhTexture.SetObject(Symbol(name));
    texture->mMaxObjAreaPerUVArea = area;
    texture->mBoundingBox.mMax = Vector3(maxX, 1.0f, 1.0f);
}

// A deformable mesh with two levels of detail (three batches, then one) and three texture
// records, two of them the same texture of the same type.
D3DMesh* CrateMesh() {
    // No test deletes this mesh itself. It goes to Cached, which registers it with the handle
    // cache.
    auto* mesh = new D3DMesh;
    mesh->mName = "crate.d3dmesh";
    K3MeshData& data = mesh->mMeshData;
    data.mFlags = Flags(0x1);
    // The mesh has radius 3 and the far level radius 1, so the preparing test can tell which
    // sphere was copied where.
    data.mBoundingSphere.mRadius = 3.0f;
    data.mBoundingBox.mMax = Vector3(2.0f, 2.0f, 2.0f);
    K3MeshLOD* near = data.mLODs.AddElement();
    near->mVertexStateIndex = 0;
    near->mBones.AddElement(Symbol("root"));
    // The four batches of both levels cover the combinations of the two slots: first alone (0,
    // -1), both (1, 2), neither (-1, -1) and, in the far level, second alone (-1, 0). The
    // parameter checks after preparation rely on this.
    AddBatch(*near, 0, 0, -1);
    AddBatch(*near, 0, 1, 2);
    AddBatch(*near, 1, -1, -1);
    K3MeshLOD* far = data.mLODs.AddElement();
    far->mBoundingSphere.mRadius = 1.0f;
    AddBatch(*far, 0, -1, 0);
    AddTexture(data, 1, "wood.d3dtx", 0.5f, 1.0f);
    // Same name and type as the record before, so the two are to be merged. The larger area and
    // box come second, which means that simply keeping the first record would fail the test.
    AddTexture(data, 1, "wood.d3dtx", 2.0f, 4.0f);
    // The name is the same once more but the type is 2, so this record must keep an instance of
    // its own.
    AddTexture(data, 2, "wood.d3dtx", 1.0f, 1.0f);
    return mesh;
}

// The cache holds `mesh` under its name; the handle to it.
Handle<D3DMesh> Cached(D3DMesh* mesh) {
    // Registered under the mesh's own name, so a handle with that name finds it without any file.
    return Handle<D3DMesh>(
        HandleObjectCache::Get()->AddGeneratedObject(mesh, GetTypeDescription<D3DMesh>(), Symbol(mesh->mName), false));
}

class RenderObjectMesh : public StoredLayoutTest {};

}  // namespace

// The order of the description is also the order of the stored bytes, so moving, adding or
// dropping a member here changes the stored form that StoredMembersMatchTheirTable spells out.
TEST_F(RenderObjectMesh, MembersInDescriptionOrderWithTheLightGroupsTwice) {
    MetaClassDescription* type = GetTypeDescription<RenderObject_Mesh>();
    const std::vector<String> expected = {
        "Baseclass_RenderObjectInterface", "mMeshInstanceList", "mTextureInstances", "mLightGroupInstances", "mbDraw",
        "mLODScale", "mbCameraFacing", "mCamFacingType", "mbZTest", "mbZWrite", "mbZWriteAlpha", "mbZ3DAlpha", "mZFunc",
        "mbColorWrite", "mbCulling", "mbShowNormals", "mbShowTangents", "mbShowBitangents", "mbShowBounds",
        "mObjectScale", "mAxisScale", "mbPreparedToDraw", "mbCastShadows", "mbReceiveShadowsNew",
        "mbRecieveShadowsDecal", "mbRecieveShadowsDoublesided", "mRecShadowsIntensity", "mbConstantAlpha",
        "mbRenderToonOutline", "mbOverrideToonOutlineColor", "mToonOutlineColor", "mNPRLineFalloff", "mNPRLineBias",
        "mNPRLineFalloffBiasOverride", "mNPRLineAlphaFalloff", "mNPRLineAlphaBias", "mNPRLineAlphaFalloffBiasOverride",
        "mAlphaStreamValue", "mAlphaMultiply", "mbForceAsAlpha", "mbHasGlow", "mbHasAlpha", "mbFXColorActive",
        "mConstantEmission", "mLightGroupInstances", "mLightGroups", "mDebugRender", "mbDebugRenderBoneBounds"};
    EXPECT_EQ(MemberNames(type), expected);
    // Both visits describe the same field; only the base carries a member flag.
    std::vector<int64_t> lightGroupOffsets;
    for (const MetaMemberRecord* member = type->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        // The first record is the base class and has flag 0x10. Any flag on another member fails,
        // with its name in the message.
        EXPECT_EQ(member->mFlags, member == type->mpFirstMember ? 0x10u : 0u) << member->mpName;
        if (String(member->mpName) == String("mLightGroupInstances"))
            lightGroupOffsets.push_back(member->mOffset);
    }
    // Fatal on purpose, because the next check indexes both entries.
    ASSERT_EQ(lightGroupOffsets.size(), 2u);
    // Equal offsets mean that one field is visited twice and not that there are two fields, so its
    // contents appear twice in the stored bytes.
    EXPECT_EQ(lightGroupOffsets[0], lightGroupOffsets[1]);
    EXPECT_NE(type->FindOperation(54), nullptr);
    EXPECT_NE(type->FindOperation(62), nullptr);
    EXPECT_EQ(type->CreateObject(), nullptr);  // render objects are made by their owners

    // Run-time members such as mbInitialized and mTextureInstanceIndices, which preparation fills
    // in, are absent from this list and are therefore not stored.
    EXPECT_EQ(MemberNames(GetTypeDescription<RenderObject_Mesh::MeshInstance>()),
              (std::vector<String>{"mhD3DMesh", "mhSceneProperties", "mBoundingSphere", "mBoundingBox", "mLODs",
                                   "mVertexAnimationInstances", "mbDeformable", "mbVisible"}));
    // The names of nested records carry the enclosing class, which keeps them apart from other
    // types with the same short name.
    EXPECT_EQ(GetTypeDescription<RenderObject_Mesh::BonePaletteInstance>()->GetCleanTypeName(),
              String("RenderObject_Mesh::BonePaletteInstance"));
    EXPECT_EQ(GetTypeDescription<LightGroupInstance::SHLightEntry>()->GetCleanTypeName(),
              String("LightGroupInstance::SHLightEntry"));
}

TEST_F(RenderObjectMesh, StoredMembersMatchTheirTable) {
    // Most members keep their defaults, so the bytes below also pin down the default values.
    RenderObject_Mesh object;
    object.mName = Symbol("crate");
    object.mRenderLayer = 3;
    object.mbPreparedToDraw = true;
    object.mMeshInstanceList.AddElement()->mhD3DMesh.SetObject(Symbol("rock.d3dmesh"));
    object.mLightGroupInstances.AddElement();
    object.mAlphaMultiply = 0.5f;

    // Blocked members start with a size that counts its own four bytes. An empty array is
    // therefore 8: four for the size and four for the count of 0.
    ByteWriter out;
    // 24 is 4 for the size, 8 for the name's CRC and 4 each for the layer and the two values after
    // it.
    out.I32(24).U64(Symbol("crate").GetCRC()).I32(3).U32(0).U32(0);  // the base (mpScene is never stored)
    // Written to a separate buffer because the size of the list stands before its contents and has
    // to be known first.
    ByteWriter instance;                                              // the one mesh instance:
    instance.I32(12).U64(Symbol("rock.d3dmesh").GetCRC());            //   mhD3DMesh, its name alone
    instance.I32(12).U64(0);                                          //   mhSceneProperties, empty
    instance.I32(20).F32(0).F32(0).F32(0).F32(0);                     //   mBoundingSphere
    // Unlike the sphere, whose block is 4 + 16 = 20 bytes, the box is six bare floats with no size
    // in front.
    instance.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0);               //   mBoundingBox, no block
    instance.I32(8).I32(0).I32(8).I32(0);                             //   mLODs, mVertexAnimationInstances
    Bool(Bool(instance, false), true);                                //   mbDeformable, mbVisible
    // The instance comes to 12 + 12 + 20 + 24 + 8 + 8 + 2 = 86 bytes, so the block size is 8 + 86
    // = 94, the 8 being the size itself and the element count.
    out.I32(int32_t(8 + instance.Size())).I32(1).Append(instance.Get());
    out.I32(8).I32(0);                                                // mTextureInstances
    // The array has one element, yet the block is no longer than an empty one: a light group
    // writes no bytes of its own.
    out.I32(8).I32(1);                                                // mLightGroupInstances: no members
    Bool(out, true).F32(1.0f);                                        // mbDraw, mLODScale
    // The bool stands bare while the enumeration behind it has a block of 4 + 4 bytes.
    Bool(out, false).I32(8).I32(0);                                   // mbCameraFacing, mCamFacingType
    // The nesting writes mbZTest and mbZWrite as true, then mbZWriteAlpha and mbZ3DAlpha as false.
    Bool(Bool(Bool(Bool(out, true), true), false), false);            // mbZTest ... mbZ3DAlpha
    out.I32(8).I32(4);                                                // mZFunc
    Bool(Bool(out, true), true);                                      // mbColorWrite, mbCulling
    for (int i = 0; i < 4; ++i)                                       // the four debug views
        Bool(out, false);
    // One float for the object scale and three for the axis scale, neither with a block size.
    out.F32(1.0f).F32(1.0f).F32(1.0f).F32(1.0f);                      // mObjectScale, mAxisScale
    // The first true is the prepared flag set at the top of the test. The shadow switches follow
    // with only mbReceiveShadowsNew on.
    Bool(Bool(Bool(Bool(Bool(out, true), false), true), false), false);  // prepared, the shadow switches
    out.F32(1.0f);                                                    // mRecShadowsIntensity
    Bool(Bool(Bool(out, false), true), false);                        // constant alpha, toon outline
    out.F32(0).F32(0).F32(0).F32(1.0f);                               // mToonOutlineColor
    // Two runs of falloff 25, bias 0 and override 0: first the plain line settings, then the alpha
    // ones.
    out.F32(25.0f).F32(0).F32(0).F32(25.0f).F32(0).F32(0);            // the NPR line settings
    // -1 stands for no constant alpha, and the multiplier is the 0.5 set above.
    out.F32(-1.0f).F32(0.5f);                                         // mAlphaStreamValue, mAlphaMultiply
    for (int i = 0; i < 4; ++i)                                       // mbForceAsAlpha ... mbFXColorActive
        Bool(out, false);
    out.F32(0).F32(0).F32(0).F32(1.0f);                               // mConstantEmission
    // The second visit to the same field, so the same size and count appear again. A reader has to
    // consume both.
    out.I32(8).I32(1);                                                // mLightGroupInstances again
    out.I32(8).I32(0);                                                // mLightGroups
    out.I32(8).I32(1);                                                // mDebugRender: solid
    Bool(out, false);                                                 // mbDebugRenderBoneBounds
    const StreamImage image = WriteImage(object);
    EXPECT_EQ(image.mMain, out.Get());

    { // Truncated inside the mesh instance: refused with a message.
        ConsoleCapture console;
        RenderObject_Mesh read;
        // Base and list header take 24 + 8 = 32 bytes. Counted from there, byte 40 lies behind the
        // instance's first block size and in the middle of the mesh name's CRC.
        EXPECT_NE(ReadBytes(read, image.Truncated(40)), eMetaOp_Succeed);
        EXPECT_TRUE(console.Contains("ERROR"));
    }
    { // More mesh instances announced than the bytes could hold: nothing is allocated.
        Bytes damaged = out.Get();
        // 67,108,864 elements, far more than the few hundred bytes of the image could describe.
        const int32_t many = 1 << 26;
        // The base fills bytes 0 to 23 and the list's size bytes 24 to 27, so the element count
        // starts at 28. Adding a stored member to the base would move it.
        std::memcpy(damaged.data() + 28, &many, 4);
        ConsoleCapture console;
        RenderObject_Mesh read;
        EXPECT_EQ(ReadBytes(read, image.With(damaged)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
        // Capacity and not size is checked: the count has to be refused before memory is reserved
        // for it.
        EXPECT_EQ(read.mMeshInstanceList.GetCapacity(), 0);
    }
}

// Follows one mesh from its handle to instances, levels, triangle sets and texture instances, then
// shows when that result is kept and when it is rebuilt.
TEST_F(RenderObjectMesh, PreparingBuildsOneInstancePerDistinctMesh) {
    Handle<D3DMesh> crate = Cached(CrateMesh());
    RenderObject_Mesh object;
    object.mhMesh = crate;
    object.mhMeshList.AddElement(crate);  // the same mesh again: one instance
    Handle<D3DMesh> missing;
    missing.SetObject(Symbol("missing.d3dmesh"));
    object.mhMeshList.AddElement(missing);  // cannot be loaded: left out
    {
        // Holds back whatever the failed load of the missing mesh prints. The text itself is not
        // checked here.
        ConsoleCapture console;
        object.PrepareToDraw();
    }
    ASSERT_TRUE(object.mbPreparedToDraw);
    // Three handles went in, and just one instance comes out: the repeated mesh is recognised and
    // the missing one adds no empty entry.
    ASSERT_EQ(object.mMeshInstanceList.GetSize(), 1);
    const RenderObject_Mesh::MeshInstance& instance = object.mMeshInstanceList[0];
    EXPECT_TRUE(instance.mhD3DMesh == crate);
    EXPECT_TRUE(instance.mbDeformable);
    EXPECT_TRUE(instance.mbInitialized);
    EXPECT_EQ(instance.mBoundingSphere.mRadius, 3.0f);
    EXPECT_EQ(object.mBoundingBox.mMax, Vector3(2.0f, 2.0f, 2.0f));
    ASSERT_EQ(instance.mLODs.GetSize(), 2);
    const RenderObject_Mesh::MeshLODInstance& near = instance.mLODs[0];
    ASSERT_EQ(near.mTriangleSets[0].GetSize(), 2);
    ASSERT_EQ(near.mTriangleSets[1].GetSize(), 1);
    EXPECT_EQ(near.mBones.GetSize(), 1);
    // The level keeps its own radius of 1 and does not take over the mesh's 3.
    EXPECT_EQ(instance.mLODs[1].mBoundingSphere.mRadius, 1.0f);
    // Every set binds 4, 5 and 22; 80 and 41 follow its two texture slots.
    const struct {
        const RenderObject_Mesh::TriangleSetInstance* mpSet;
        // The batch index counts within its own list, so the first set of the near level's second
        // list is 0 again.
        int32_t mIndex;
        bool mbFirst, mbSecond;
    } sets[] = {{&near.mTriangleSets[0][0], 0, true, false},
                {&near.mTriangleSets[0][1], 1, true, true},
                {&near.mTriangleSets[1][0], 0, false, false},
                {&instance.mLODs[1].mTriangleSets[0][0], 0, false, true}};
    for (const auto& c : sets) {
        EXPECT_EQ(c.mpSet->mBatchIndex, c.mIndex);
        for (uint32_t id : {4u, 5u, 22u})
            EXPECT_TRUE(c.mpSet->HasParameter(id));
        // Parameter 80 depends on the first slot and 41 on the second, independently of each
        // other: the far batch (-1, 0) has 41 without 80.
        EXPECT_EQ(c.mpSet->HasParameter(80), c.mbFirst);
        EXPECT_EQ(c.mpSet->HasParameter(41), c.mbSecond);
        // An id that is not bound must be denied, which shows that HasParameter does not simply
        // agree to everything.
        EXPECT_FALSE(c.mpSet->HasParameter(6));
    }
    // The two records of one texture and type become one instance: merged box, larger area.
    ASSERT_EQ(object.mTextureInstances.GetSize(), 2);
    // There is one index per texture record of the mesh, leading to the object's merged list:
    // records 0, 1 and 2 map to instances 0, 0 and 1.
    EXPECT_EQ(instance.mTextureInstanceIndices.GetSize(), 3);
    EXPECT_EQ(instance.mTextureInstanceIndices[1], 0);
    EXPECT_EQ(instance.mTextureInstanceIndices[2], 1);
    // The larger of 0.5 and 2 is kept, and below it the merged box reaches to the larger of 1 and
    // 4.
    EXPECT_EQ(object.mTextureInstances[0].mMaxObjAreaPerUVArea, 2.0f);
    EXPECT_EQ(object.mTextureInstances[0].mBoundingBox.mMax.x, 4.0f);
    EXPECT_EQ(object.mTextureInstances[0].mpOwner, &object);

    // Prepared objects are left alone until invalidated; a copied instance shares the mesh.
    object.mhMeshList.Truncate(0);
    object.mhMesh.Clear();
    object.PrepareToDraw();
    // Both handles are gone, yet the old instance remains, because changing the members directly
    // does not clear the prepared flag. Code that does so has to call InvalidateMeshes as well.
    EXPECT_EQ(object.mMeshInstanceList.GetSize(), 1);
    object.InvalidateMeshes();
    object.PrepareToDraw();
    // The rebuild starts from an empty list and finds no handles, so nothing of the earlier
    // instances is left.
    EXPECT_EQ(object.mMeshInstanceList.GetSize(), 0);
}

TEST_F(RenderObjectMesh, CollectingHandlesPreparesAndLoadsTheMeshes) {
    TempFolder folder("meshes");
    ASSERT_TRUE(folder.IsValid());
    // The test keeps ownership of this location and deletes it at the end, after the logical
    // location has let go of it.
    auto* data = new ResourceConcreteLocation_Directory(Symbol("<Data>/"), String(folder.GetPath().c_str()));
    ResourceLogicalLocation root(Symbol("<>"));
    root.AddChild(Symbol("Data"), 1, data);
    root.Activate();
    { // "rock.d3dmesh" on disk.
        // The scope ends before anything is read, so the later load has to get the mesh from the
        // file and not from this object.
        D3DMesh rock;
        rock.mName = "rock.d3dmesh";
        Ptr<DataStream> target = data->Create(String("rock.d3dmesh"), ResourceConcreteLocation::eStreamMode_Write);
        ASSERT_TRUE(target);
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStream(target, eMetaStream_Write, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&stream, &rock, GetTypeDescription<D3DMesh>()), eMetaOp_Succeed);
        ASSERT_GT(stream.Close(), 0u);
    }
    MetaClassDescription* type = GetTypeDescription<RenderObject_Mesh>();
    {
        ConsoleCapture console;
        // An object prepared earlier whose mesh has not been loaded since.
        RenderObject_Mesh object;
        // Raised by hand because collecting would otherwise prepare the object first, and
        // rebuilding from its empty mesh handles would drop the instances added below.
        object.mbPreparedToDraw = true;
        Handle<D3DMesh>& rock = object.mMeshInstanceList.AddElement()->mhD3DMesh;
        rock.SetObject(Symbol("rock.d3dmesh"));
        object.mMeshInstanceList.AddElement();  // no mesh handle: nothing to collect
        HandleObjectInfo* info = rock.GetHandleObjectInfo();
        ASSERT_NE(info, nullptr);

        float priority = 1.0f;  // preloading starts nothing
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &object, type, nullptr, &priority), eMetaOp_Succeed);
        // The handle info exists as soon as the name is set, but its object stays null until
        // something loads it.
        EXPECT_EQ(info->mpObject, nullptr);

        // A new frame is begun so that the frame number checked below has to be stamped by the
        // collecting call itself.
        EngineFrameCounters::AdvanceFrame();
        HandleObjectInfoSet infos;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_CollectObjectInfos, &object, type, nullptr, &infos),
                  eMetaOp_Succeed);
        // The set must match exactly: the second instance has no mesh, so it must not add an
        // entry, not even a null one.
        EXPECT_EQ(infos, HandleObjectInfoSet{info});
        EXPECT_NE(info->mpObject, nullptr);  // loaded on demand
        EXPECT_EQ(info->mLastUsedFrame, EngineFrameCounters::GetFrameNumber());
    }
    { // An object not prepared yet is prepared first.
        RenderObject_Mesh object;
        // This mesh lives in the cache, so no file is involved. The prepared flag is still down,
        // and the instances to collect from do not exist until the call builds them.
        object.mhMesh = Cached(CrateMesh());
        HandleObjectInfoSet infos;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_CollectObjectInfos, &object, type, nullptr, &infos),
                  eMetaOp_Succeed);
        EXPECT_TRUE(object.mbPreparedToDraw);
        EXPECT_EQ(infos, HandleObjectInfoSet{object.mhMesh.GetHandleObjectInfo()});
    }
    // The order matters. The cache goes while the location is still in place, and the logical
    // location drops its child before that child is deleted, so it never holds a dangling pointer.
    HandleObjectCache::Destroy();
    root.ClearChildren();
    delete data;
    ASSERT_TRUE(HandleObjectCache::Create());  // for the fixture's tear-down
}

// The nine array types must look alike to code that works through descriptions: same flag, same
// members, same operations in the same order.
TEST_F(RenderObjectMesh, ArraysOfTheInstanceRecords) {
    // The elements are not described members. Only the container base, the size and the capacity
    // are.
    const std::vector<String> arrayMembers = {"Baseclass_ContainerInterface", "mSize", "mCapacity"};
    using Mesh = RenderObject_Mesh;
    for (MetaClassDescription* array :
         {GetTypeDescription<DCArray<Mesh::MeshInstance>>(), GetTypeDescription<DCArray<Mesh::MeshLODInstance>>(),
          GetTypeDescription<DCArray<Mesh::MeshVertexStateInstance>>(),
          GetTypeDescription<DCArray<Mesh::BonePaletteInstance>>(),
          GetTypeDescription<DCArray<Mesh::TextureInstance>>(),
          GetTypeDescription<DCArray<Mesh::TriangleSetInstance>>(),
          GetTypeDescription<DCArray<Mesh::VertexAnimationInstance>>(),
          GetTypeDescription<DCArray<LightGroupInstance>>(),
          GetTypeDescription<DCArray<LightGroupInstance::SHLightEntry>>()}) {
        EXPECT_EQ(array->GetFlags() & 0x100u, 0x100u) << array->GetCleanTypeName().c_str();
        EXPECT_EQ(MemberNames(array), arrayMembers) << array->GetCleanTypeName().c_str();
        EXPECT_EQ(OperationIds(array), (std::vector<int32_t>{74, 75, 15, 9, 10, 23, 54}))
            << array->GetCleanTypeName().c_str();
    }
    // Records copy through their own rules: a light group keeps its entries, a vertex
    // animation copy owns nothing.
    DCArray<LightGroupInstance> groups;
    groups.AddElement()->mStaticLights.AddElement()->mIntensity = 0.25f;
    DCArray<LightGroupInstance> copy = groups;
    // The test never sets the name, so a new group starts as "default" and the copy takes that
    // over.
    EXPECT_EQ(copy[0].mGroupName, Symbol("default"));
    EXPECT_EQ(copy[0].mStaticLights[0].mIntensity, 0.25f);
    Mesh::VertexAnimationInstance owner;
    // The instance takes over the created string together with its type, which it needs in order
    // to destroy it later.
    owner.Adopt(0, GetTypeDescription<String>()->CreateObject(), GetTypeDescription<String>());
    Mesh::VertexAnimationInstance copied(owner);
    // The slot stays empty in the copy. If both held the pointer, the string would be destroyed
    // twice.
    EXPECT_EQ(copied.mpValue[0], nullptr);
    EXPECT_NE(owner.mpValue[0], nullptr);
}

TEST_F(RenderObjectMesh, ComputedHandleValuesHandTheirHandleOver) {
    Handle<D3DMesh> crate = Cached(CrateMesh());
    Handle<D3DMesh> other;
    other.SetObject(Symbol("other.d3dmesh"));
    HandleObjectInfo* otherInfo = other.GetHandleObjectInfo();
    // The counts are taken before the value and the target exist, so the checks below measure just
    // what those two add and release.
    const int32_t crateCount = crate.GetHandleObjectInfo()->GetRefCount();
    const int32_t otherCount = otherInfo->GetRefCount();
    ComputedValueDerived<Handle<D3DMesh>> value;
    value.mValue = crate;
    // The target begins with a reference to the other mesh, which makes that count one higher
    // until ApplyTo replaces it.
    Handle<D3DMesh> target = other;
    value.ApplyTo(&target, 1.0f);
    EXPECT_TRUE(target == crate);
    EXPECT_EQ(crate.GetHandleObjectInfo()->GetRefCount(), crateCount + 2);  // the value and the target
    // Back at the start value: overwriting the target released its old reference.
    EXPECT_EQ(otherInfo->GetRefCount(), otherCount);

    ComputedValueDerived<Handle<K3Texture>> texture;
    texture.mValue.SetObject(Symbol("wood.d3dtx"));
    Handle<K3Texture> textureTarget;
    texture.ApplyTo(&textureTarget, 1.0f);
    // The name alone shows that the handle was passed on, so the texture need not exist.
    EXPECT_EQ(textureTarget.GetObjectName(), Symbol("wood.d3dtx"));
}

TEST_F(RenderObjectMesh, AttachedMeshesAreFoundOnTheNodeOrItsNearestAncestor) {
    Ptr<Node> root = Node::Create(), middle = Node::Create(), leaf = Node::Create();
    middle->AttachTo(root.Get(), false, false);
    leaf->AttachTo(middle.Get(), false, false);
    // No node of the chain has a mesh yet: the search passes the root and ends with null.
    EXPECT_EQ(RenderObject_Mesh::FindAttachedMesh(leaf), nullptr);
    auto* rootMesh = root->AddObjData(new RenderObject_Mesh(), Symbol());
    // A mesh under another name is not the node's mesh.
    middle->AddObjData(new RenderObject_Mesh(), Symbol("other"));
    // The middle node is passed over because its mesh has a name, so the answer comes from the
    // root two levels up.
    EXPECT_EQ(RenderObject_Mesh::FindAttachedMesh(leaf), rootMesh);
    auto* middleMesh = middle->AddObjData(new RenderObject_Mesh(), Symbol());
    // The nearer mesh wins as soon as it is added, which shows that the earlier answer was not
    // remembered.
    EXPECT_EQ(RenderObject_Mesh::FindAttachedMesh(leaf), middleMesh);
    // The search goes upwards only: the root does not find the mesh below it.
    EXPECT_EQ(RenderObject_Mesh::FindAttachedMesh(root), rootMesh);
    EXPECT_EQ(RenderObject_Mesh::FindAttachedMesh(nullptr), nullptr);
    // The setters bound to the keys store their values.
    EXPECT_FALSE(middleMesh->mbMotionBlurEnabled);
    // Called directly on an object without an agent, so the setter has to work without any keys
    // behind it.
    middleMesh->SetMotionBlurEnabled(true);
    EXPECT_TRUE(middleMesh->mbMotionBlurEnabled);
    middleMesh->SetToonOutlineColor(Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(middleMesh->mToonOutlineColor, Color(0.1f, 0.2f, 0.3f, 0.4f));
    // Changes the visibility bit in the category, so the checks mask that bit and leave the others
    // out of the comparison.
    RenderObject_Mesh::SetRuntimeVisible(*middleMesh, false);
    EXPECT_EQ(middleMesh->mRenderCategory & RenderObjectInterface::kCategoryVisible, 0u);
    RenderObject_Mesh::SetRuntimeVisible(*middleMesh, true);
    EXPECT_NE(middleMesh->mRenderCategory & RenderObjectInterface::kCategoryVisible, 0u);
}

}  // namespace render_object_mesh_test
