/*
 * Checks the stored form of a mesh against byte sequences built by hand. SmallMesh makes a mesh in
 * memory, and MeshMain spells out the main section expected for it, with MeshDataBytes and
 * LodBytes supplying the inner parts, so a change to one side has to be repeated on the other. The
 * tests write the mesh, compare the bytes, read them back, then patch or splice chosen offsets to
 * see what the reader refuses or skips. The last two tests work on mesh data directly in memory:
 * level choice, material checks and waiting for vertex-state jobs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/jobs/JobScheduler.h"
#include "meta/containers/ContainerDescriptions.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/texture/EnumRenderTextureResolution.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace d3_dmesh_layout_test {

using namespace layouttest;

namespace {

// Both arrays are also compared as raw payload bytes, so their element types matter: three 16-bit
// indices are 6 bytes and nine floats are 36.
constexpr uint16_t kIndices[] = {0, 1, 2};
constexpr float kPositions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// A triangle: one vertex state with three 16-bit indices and three float3 positions.
Ptr<K3GFXVertexState> Triangle() {
    Ptr<K3GFXVertexState> state(new K3GFXVertexState);
    const K3GFXVertexState::VertexElement position{3, 0, 0};  // F32x3 position
    K3GFXBuffer* vertices = state->AddVertexBuffer(3, &position, 1, 0, 0);
    // Room is reserved in elements, not bytes: 3 vertices of 12 bytes each give the 36 bytes
    // copied here.
    std::memcpy(vertices->ReserveCPUData(3), kPositions, sizeof(kPositions));
    auto* indices = new K3GFXBuffer;
    // These values reappear in the index buffer row of MeshDataBytes and must change together with
    // it. Count times stride, 3 * 2, has to stay equal to the 6 bytes of kIndices.
    indices->mFlags = 2;
    indices->mElementFormat = 16;  // U16
    indices->mElementCount = 3;
    indices->mStride = 2;
    std::memcpy(indices->ReserveCPUData(3), kIndices, sizeof(kIndices));
    state->mpIndexBuffer = indices;
    return state;
}

// A mesh with two levels of detail drawing from the triangle, CPU-skinning data and one
// texture-coordinate transform that is not the identity.
D3DMesh* SmallMesh() {
    // The caller owns the mesh and deletes it, unless it hands it on. Each value set below has a
    // counterpart in MeshMain or MeshDataBytes.
    auto* mesh = new D3DMesh;
    mesh->mName = "crate.d3dmesh";
    K3MeshData& data = mesh->mMeshData;
    for (float pixels : {0.0f, 40.0f}) {
        K3MeshLOD* lod = data.mLODs.AddElement();
        lod->mNumPrimitives = 1;
        lod->mPixelSize = pixels;
    }
    data.mVertexStates.AddElement(Triangle());
    data.mPropertyKeyBase = Symbol("crate");
    data.mVertexCount = 3;
    data.mFlags = Flags(K3MeshData::kHasCPUSkinning);
    // Only this slot differs from the identity, so the stream is expected to hold one transform
    // record, naming slot 2, rather than all the slots.
    data.mTexCoordTransforms[2].mScale = Vector2(2.0f, 0.5f);
    data.mpCPUSkinningData = new K3MeshCPUSkinningData;
    // One run: 3 vertices, 1 influence each, bone index 7. The run's vertex count times
    // mVertexSize must not exceed the data size, here 3 * 1 against 4.
    data.mpCPUSkinningData->mEntries.AddElement(K3MeshCPUSkinningEntry{3, 1, {7, 0, 0, 0}});
    data.mpCPUSkinningData->mVertexSize = 1;  // the three vertices fit the four bytes
    data.mpCPUSkinningData->mData.SetData(4, "abcd", 8);
    return mesh;
}

Bytes LodBytes(float pixels) {
    // A leading size counts its own four bytes. An empty array is therefore 8 (size and count)
    // followed by a count of 0, and the sphere is 20: the size plus four floats.
    return ByteWriter()
        .I32(8).I32(0).I32(8).I32(0)                                   // mBatches[0], mBatches[1]
        .I32(8).U32(0)                                                 // mVertexStreams
        .F32(0).F32(0).F32(0).F32(0).F32(0).F32(0)                     // mBoundingBox
        .I32(20).F32(0).F32(0).F32(0).F32(0)                           // mBoundingSphere
        .U32(0).U32(1).U32(0).F32(pixels)                              // state index, primitives, batches
        .I32(8).I32(0)                                                 // mBones
        .Get();
}

// The mesh data block's contents, as the tables give them.
Bytes MeshDataBytes() {
    // The two levels differ only in their pixel size. They are built first because the array's
    // size field has to be known before its contents are appended.
    const Bytes lods = ByteWriter().Append(LodBytes(0.0f)).Append(LodBytes(40.0f)).Get();
    ByteWriter out;
    out.I32(int32_t(8 + lods.size())).I32(2).Append(lods);              // mLODs
    for (int i = 0; i < 5; ++i)                                         // textures, materials,
        out.I32(8).I32(0);                                              //   overrides, palettes
    // The outer 36 covers itself (4), an empty array (8) and two blocks of 12 bytes each.
    out.I32(36).I32(8).U32(0).I32(12).U32(0).U32(0).I32(12).U32(0).U32(0);  // mMaterialRequirements
    out.I32(8).U32(0);                                                  // mVertexStreams
    out.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0);                      // mBoundingBox
    out.I32(20).F32(0).F32(0).F32(0).F32(0);                            // mBoundingSphere
    out.I32(0).F32(0).U64(Symbol("crate").GetCRC()).U32(3).I32(0x10);   // endian .. mFlags
    // A count of one record, then the slot number, the scale and the offset. The slot is stored
    // explicitly, which is what lets the damage test point it at a slot that does not exist.
    out.U32(1).U32(2).F32(2.0f).F32(0.5f).F32(0).F32(0);                // transform slot 2
    // The size 24 is the size field, the count and one 16-byte entry: vertex count 3, influence
    // count 1 and eight bytes of bone indices. The length is passed to Raw because the literal
    // contains zero bytes.
    out.I32(8 + 16).I32(1).U32(3).U32(1).Raw("\x07\0\0\0\0\0\0\0", 8);  // skinning: mEntries
    out.I32(0).I32(0).I32(0).I32(8).U32(0).U32(0).U32(1);               //   formats .. mVertexSize
    out.I32(12).I32(4).Text("abcd");                                    //   mData
    // From here to the end the layout takes 77 bytes: 4 for this count, 12 for the counts, 20 for
    // the attribute, 1 for the index flag and 20 for each buffer. The damage test finds its
    // offsets backwards from the end using this sum.
    out.I32(1);                                                         // one vertex state:
    out.U32(0).U32(1).U32(1);                                           //   counts
    out.I32(0).I32(3).U32(0).U32(0).U32(0);                             //   position attribute
    out.U8('1');                                                        //   indexed
    out.I32(0).I32(16).U32(2).U32(3).U32(2);                            //   index buffer
    out.I32(0).I32(0).U32(1).U32(3).U32(12);                            //   vertex buffer
    return out.Get();
}

Bytes MeshMain(int32_t version, bool withResourceList) {
    // The prefix has fixed offsets that other tests rely on: the name block takes 21 bytes (4
    // size, 4 length, 13 characters), the version sits at 21, the flag byte at 25, the lightmap
    // members at 26 and the resource count at 50.
    const Bytes data = MeshDataBytes();
    ByteWriter out;
    out.I32(8 + 13).Str("crate.d3dmesh").I32(version).U8('0');           // mName, mVersion, mToolProps
    out.I32(1).F32(0).F32(1.0f).I32(0).U32(0).U32(0);                    // lightmap members
    // Leaving the count out moves everything behind it forward by four bytes, so a reader that
    // expects the list in the wrong version would misread the rest of the mesh.
    if (withResourceList)
        out.I32(0);                                                      // no embedded resources
    out.U32(0);                                                          // no skipped block
    // The size includes its own four bytes. With the 509 bytes of mesh data, the whole main
    // section comes to 571 bytes when the resource list is present.
    out.I32(int32_t(4 + data.size())).Append(data);                      // the mesh data block
    return out.Get();
}

class D3DMeshLayout : public StoredLayoutTest {};

}  // namespace

TEST_F(D3DMeshLayout, MeshMatchesTheTablesAndReadsBackEqual) {
    D3DMesh* mesh = SmallMesh();
    mesh->mVersion = 20;  // written as 36 whatever it was
    const StreamImage image = WriteImage(*mesh);
    // Writing changes the mesh object itself, not only the stream, so the in-memory version is
    // checked too.
    EXPECT_EQ(mesh->mVersion, 36);
    EXPECT_EQ(image.mMain, MeshMain(36, true));
    const Bytes payload = ByteWriter().Raw(kIndices, sizeof(kIndices)).Raw(kPositions, sizeof(kPositions)).Get();
    ASSERT_GE(image.mRest.size(), payload.size());
    // Only the tail of the remaining bytes is compared, because they may hold more than the
    // payload. The indices come first, then the positions, 42 bytes together.
    EXPECT_EQ(Bytes(image.mRest.end() - payload.size(), image.mRest.end()), payload);

    // Versions 19 to 21 carry no embedded-resource list.
    for (int32_t version : {36, 21, 19}) {
        // The payload of the one written image serves all three versions; only the main section is
        // rebuilt for each. Starting from a transform that is not the identity shows that slots
        // absent from the stream are reset rather than left alone.
        auto* read = new D3DMesh;
        read->mMeshData.mTexCoordTransforms[0].mOffset = Vector2(5.0f, 5.0f);  // reset by the read
        ASSERT_EQ(ReadBytes(*read, image.With(MeshMain(version, version >= 22))), eMetaOp_Succeed) << version;
        const K3MeshData& data = read->mMeshData;
        EXPECT_EQ(read->mName, String("crate.d3dmesh"));
        ASSERT_EQ(data.mLODs.GetSize(), 2);
        EXPECT_EQ(data.mLODs[1].mPixelSize, 40.0f);
        EXPECT_TRUE(data.mTexCoordTransforms[0].IsIdentity());
        EXPECT_EQ(data.mTexCoordTransforms[2].mScale, Vector2(2.0f, 0.5f));
        ASSERT_NE(data.mpCPUSkinningData, nullptr);
        EXPECT_EQ(data.mpCPUSkinningData->mEntries[0].mBoneIndices[0], 7);
        ASSERT_EQ(data.mpCPUSkinningData->mData.mDataSize, 4);
        EXPECT_EQ(std::memcmp(data.mpCPUSkinningData->mData.mpData, "abcd", 4), 0);
        ASSERT_EQ(data.mVertexStates.GetSize(), 1);
        const K3GFXVertexState& state = *data.mVertexStates[0];
        EXPECT_EQ(state.mAttributes[0], Triangle()->mAttributes[0]);
        // The stream holds one attribute, so the next slot must keep -1, the mark of an empty
        // slot.
        EXPECT_EQ(state.mAttributes[1].mAttribute, -1);
        ASSERT_NE(state.mpIndexBuffer, nullptr);
        uint16_t indices[3] = {};
        ASSERT_TRUE(state.mpIndexBuffer->ReadPayload(indices));
        EXPECT_EQ(std::memcmp(indices, kIndices, sizeof(indices)), 0);
        float positions[9] = {};
        ASSERT_TRUE(state.mpVertexBuffers[0]->ReadPayload(positions));
        EXPECT_EQ(std::memcmp(positions, kPositions, sizeof(positions)), 0);
        EXPECT_EQ(state.GetVertexCount(), 3u);
        // The operation returns its result through the last argument. The expected total is the
        // payload of both buffers: 3 * 2 bytes of indices and 3 * 12 bytes of positions.
        int32_t vram = 0;
        Meta_RunOperation(eMetaOperation_GetVideoMemorySize, read, GetTypeDescription<D3DMesh>(), nullptr, &vram);
        EXPECT_EQ(vram, 6 + 36);
        delete read;
    }
    delete mesh;
}

TEST_F(D3DMeshLayout, DamagedMeshesAreRefused) {
    D3DMesh* mesh = SmallMesh();
    const StreamImage image = WriteImage(*mesh);
    delete mesh;
    const Bytes main = MeshMain(36, true);
    // With 571 bytes in all, this is offset 494. Offsets written as states plus something reach
    // into the vertex state, and states minus something into the skinning data and transforms just
    // before it.
    const size_t states = main.size() - (4 + 12 + 20 + 1 + 20 + 20);  // the vertex-state count
    struct Case {
        const char* mpWhat;
        size_t mOffset;
        int32_t mValue;
        const char* mpMessage;
    };
    // Each case overwrites one 32-bit field and names part of the message expected for it. For
    // example, states - 16 is mVertexSize: raising it from 1 to 2 makes the run of three vertices
    // need 6 bytes where the data holds 4. The values 17, 33, 4 and 5 each lie just past what the
    // slots or the influence limit allow.
    const Case cases[] = {
        {"version 18", 8 + 13, 18, "older than"},
        {"embedded resources beyond the data", 8 + 13 + 4 + 1 + 24, 1 << 28, "embedded resources"},
        {"vertex states beyond the data", states, 1 << 28, "vertex states"},
        {"negative vertex-state count", states, -1, "vertex states"},
        {"vertex buffers beyond the slots", states + 8, 17, "beyond its 16"},
        {"attributes beyond the slots", states + 12, 33, "beyond its"},
        {"index buffer beyond the payload", states + 16 + 20 + 1 + 12, 1 << 30, "payload bytes remain"},
        {"vertex stride beyond the payload", main.size() - 4, 1 << 20, "payload bytes remain"},
        {"transform slot beyond the four", states - 64 - 20, 4, "slot 4"},
        {"skinning data beyond the block", states - 8, 1 << 20, "remain"},
        {"skinning run of five bones", states - 52, 5, "more than 4"},
        {"skinning runs past the vertex bytes", states - 16, 2, "holds 4 bytes"},
        {"attribute reading a buffer past the buffers", states + 28, 1, "reads buffer 1 of 1"},
    };
    for (const Case& c : cases) {
        Bytes damaged = main;
        // Many of these offsets are not multiples of four (the version is at 21), so the value is
        // copied as bytes instead of being stored through an integer pointer.
        std::memcpy(damaged.data() + c.mOffset, &c.mValue, 4);
        ConsoleCapture console;
        auto* read = new D3DMesh;
        EXPECT_NE(ReadBytes(*read, image.With(damaged)), eMetaOp_Succeed) << c.mpWhat;
        EXPECT_TRUE(console.Contains(c.mpMessage)) << c.mpWhat;
        // The reader must reject a huge count before it reserves room for it: with 1 << 28 claimed
        // states the capacity may still not exceed one.
        EXPECT_LE(read->mMeshData.mVertexStates.GetCapacity(), 1) << c.mpWhat;
        delete read;
    }
    { // A texture coordinate transform's stream read as a mesh: the stream has no mesh type.
        K3MeshTexCoordTransform other;
        const StreamImage wrong = WriteImage(other);
        ConsoleCapture console;
        auto* read = new D3DMesh;
        EXPECT_NE(ReadBytes(*read, wrong.With(wrong.mMain)), eMetaOp_Succeed);
        EXPECT_GT(console.GetLineCount(), 0u);
        delete read;
    }
    // The cuts fall in different places: 10 bytes end inside the name, half of 571 ends inside the
    // mesh data, and three bytes short ends inside the vertex buffer's stride.
    for (size_t size : {size_t(10), main.size() / 2, main.size() - 3}) {  // truncated
        ConsoleCapture console;
        auto* read = new D3DMesh;
        EXPECT_NE(ReadBytes(*read, image.Truncated(size)), eMetaOp_Succeed) << size;
        delete read;
    }
}

TEST_F(D3DMeshLayout, EmbeddedResourcesAndSkippedBlocks) {
    MetaClassDescription* type = GetTypeDescription<K3MeshTexCoordTransform>();
    auto* inner = new K3MeshTexCoordTransform;
    inner->mOffset = Vector2(0.25f, 0.75f);
    D3DMesh* mesh = SmallMesh();
    // The temporary handle is copied into the mesh's list and then goes away, leaving the mesh as
    // the holder of the record.
    mesh->mInternalResources.AddElement(HandleObjectCache::Get()->AddGeneratedObject(inner, type, Symbol("inner"), false));
    const StreamImage image = WriteImage(*mesh);
    // The mesh must be deleted before the read below. With the record gone from the cache, the
    // resource found afterwards can only have come from the stream.
    delete mesh;  // lets the embedded record go
    EXPECT_FALSE(HandleObjectCache::Get()->Exists(ResourceAddress(Symbol("inner"), ResourceAddress::eScheme_Cache)));

    // One list entry: the count, the name's CRC, the type's CRC, then a sized block. The block is
    // 4 + 16 bytes: its size field, the default scale of (1, 1) and the offset set above.
    const Bytes resource = ByteWriter()
                               .I32(1).U64(Symbol("inner").GetCRC()).U64(type->mHash.GetCRC())
                               .I32(4 + 16).F32(1.0f).F32(1.0f).F32(0.25f).F32(0.75f)
                               .Get();
    Bytes main = MeshMain(36, true);
    // Offset 50, the resource count. The zero count there is replaced by the 40 bytes built above,
    // which already begin with a count of 1.
    const size_t list = 8 + 13 + 4 + 1 + 24;
    main.erase(main.begin() + list, main.begin() + list + 4);
    main.insert(main.begin() + list, resource.begin(), resource.end());
    ASSERT_EQ(image.mMain, main);
    {
        auto* read = new D3DMesh;
        ASSERT_EQ(ReadBytes(*read, image.With(main)), eMetaOp_Succeed);
        ASSERT_EQ(read->mInternalResources.GetSize(), 1);
        auto* object = static_cast<K3MeshTexCoordTransform*>(read->mInternalResources[0].GetHandleObjectPointer());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->mOffset, Vector2(0.25f, 0.75f));
        delete read;
    }
    { // A type the reader does not know is skipped with its block.
        Bytes unknown = main;
        const uint64_t crc = 0x1234;
        // The type's CRC lies 12 bytes into the list, after the 4-byte count and the 8-byte name
        // CRC. The block size behind it stays right, so the reader can still step over the
        // contents.
        std::memcpy(unknown.data() + list + 12, &crc, 8);
        ConsoleCapture console;
        auto* read = new D3DMesh;
        EXPECT_EQ(ReadBytes(*read, image.With(unknown)), eMetaOp_Succeed);
        EXPECT_EQ(read->mInternalResources.GetSize(), 0);
        EXPECT_TRUE(console.Contains("unknown type"));
        // Two levels read correctly show that reading resumed exactly at the end of the skipped
        // block.
        EXPECT_EQ(read->mMeshData.mLODs.GetSize(), 2);
        delete read;
    }
    { // A mesh inside a mesh is skipped with its block: two of one name, each holding the
      // next, once made a mesh its own embedded resource, and finishing the read never ended.
        const Bytes innermost = MeshMain(36, true);
        Bytes inner = MeshMain(36, true);
        const Bytes nested = ByteWriter()
                                 .I32(1).U64(Symbol("inner").GetCRC()).U64(GetTypeDescription<D3DMesh>()->mHash.GetCRC())
                                 .I32(int32_t(4 + innermost.size())).Append(innermost)
                                 .Get();
        // The inner mesh must receive its nested entry before the outer entry is built, since the
        // outer block size is taken from inner.size(). Skipping that one outer block then steps
        // over both nested meshes at once.
        inner.erase(inner.begin() + list, inner.begin() + list + 4);
        inner.insert(inner.begin() + list, nested.begin(), nested.end());
        const Bytes outer = ByteWriter()
                                .I32(1).U64(Symbol("inner").GetCRC()).U64(GetTypeDescription<D3DMesh>()->mHash.GetCRC())
                                .I32(int32_t(4 + inner.size())).Append(inner)
                                .Get();
        Bytes meshes = MeshMain(36, true);
        meshes.erase(meshes.begin() + list, meshes.begin() + list + 4);
        meshes.insert(meshes.begin() + list, outer.begin(), outer.end());
        ConsoleCapture console;
        auto* read = new D3DMesh;
        EXPECT_EQ(ReadBytes(*read, image.With(meshes)), eMetaOp_Succeed);
        EXPECT_EQ(read->mInternalResources.GetSize(), 0);
        EXPECT_TRUE(console.Contains("meshes do not nest"));
        EXPECT_EQ(read->mMeshData.mLODs.GetSize(), 2);
        delete read;
    }
    { // A non-zero value announces a block that is skipped unread.
        Bytes skipped = MeshMain(36, true);
        // The marker follows the resource count, so it is at offset 54 when the list is empty. It
        // is replaced by the value 1, a size of 7 that includes itself, and three bytes of
        // content.
        const size_t at = list + 4;
        const Bytes block = ByteWriter().U32(1).I32(4 + 3).U8(1).U8(2).U8(3).Get();
        skipped.erase(skipped.begin() + at, skipped.begin() + at + 4);
        skipped.insert(skipped.begin() + at, block.begin(), block.end());
        auto* read = new D3DMesh;
        EXPECT_EQ(ReadBytes(*read, image.With(skipped)), eMetaOp_Succeed);
        EXPECT_EQ(read->mMeshData.mVertexCount, 3u);
        delete read;
    }
}

TEST_F(D3DMeshLayout, MeshPropertiesAndRegistration) {
    D3DMesh* mesh = SmallMesh();
    K3MeshMaterial* material = mesh->mMeshData.mMaterials.AddElement();
    // Only the base name is given, to exercise the fallback used for the render keys checked
    // below.
    material->mBaseMaterialName = Symbol("wood");
    const StreamImage image = WriteImage(*mesh);
    EXPECT_EQ(mesh->mhMeshProperties.GetObject(), nullptr);  // made only when read
    delete mesh;

    auto* read = new D3DMesh;
    ASSERT_EQ(ReadBytes(*read, image.With(image.mMain)), eMetaOp_Succeed);
    PropertySet* set = read->mhMeshProperties.GetObject();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(D3DMesh::MakeMeshPropertiesName("crate.d3dmesh"), String("\"crate.d3dmesh\" Mesh Properties"));
    // Looking the set up by name shows that the read registered it in the cache, and that the
    // handle in the mesh refers to that same object.
    const Handle<PropertySet> found(HandleObjectCache::Get()->FindHandle(
        ResourceAddress(Symbol("\"crate.d3dmesh\" Mesh Properties"), ResourceAddress::eScheme_Cache)));
    EXPECT_EQ(found.GetObject(), set);
    // The key starts with mPropertyKeyBase, which SmallMesh sets to "crate", not with the mesh's
    // file name.
    const bool* visible = set->GetKeyValue<bool>(Symbol("crate - Visible"));
    ASSERT_NE(visible, nullptr);
    EXPECT_TRUE(*visible);
    // The material's render keys go under its base name when it has no render-texture name.
    const EnumRenderTextureResolution* resolution =
        set->GetKeyValue<EnumRenderTextureResolution>(Symbol("wood - Render Resolution"));
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->mVal, 3);
    const EnumK3LightEnvGroup* group = set->GetKeyValue<EnumK3LightEnvGroup>(Symbol("wood - LightEnv Group"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->mVal, -1);
    EXPECT_NE(set->GetKeyValue<Color>(Symbol("wood - Render Clear Color")), nullptr);

    // Registration records the mesh object's own size, not its data's.
    HandleBase handle = HandleObjectCache::Get()->AddGeneratedObject(read, GetTypeDescription<D3DMesh>(),
                                                                     Symbol("crate.d3dmesh"), false);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_RegisterEmbedded, read, GetTypeDescription<D3DMesh>(), nullptr,
                                handle.GetHandleObjectInfo()),
              eMetaOp_Succeed);
    // The size is rounded up to whole kilobytes: 1024 bytes give 1 and 1025 give 2.
    EXPECT_EQ(handle.GetHandleObjectInfo()->mSizeKB, (sizeof(D3DMesh) + 1023) / 1024);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, read, GetTypeDescription<D3DMesh>(), nullptr, nullptr),
              eMetaOp_Succeed);
}

TEST_F(D3DMeshLayout, LevelSelectionAndOverrides) {
    K3MeshData data;
    // With no levels at all the answer is still 0, so a caller must not take the result as proof
    // that the level exists.
    EXPECT_EQ(data.SelectLOD(10.0f), 0);
    for (float pixels : {0.0f, 100.0f, 20.0f})
        data.mLODs.AddElement()->mPixelSize = pixels;
    // A level applies once the size on screen drops below its mPixelSize, and the later level
    // wins. At 50 only level 1 (100) qualifies; at 10 both level 1 and level 2 (20) do, and 2 is
    // chosen; at 150 neither does, which leaves level 0.
    const struct {
        float mSize;
        int32_t mLOD;
    } cases[] = {{150.0f, 0}, {50.0f, 1}, {10.0f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(data.SelectLOD(c.mSize), c.mLOD) << c.mSize;
    K3MeshMaterialOverride* entry = data.mMaterialOverrides.AddElement();
    entry->mMaterialIndex = 2;
    // The entry's own handle is left at its default, so it matches an empty handle. The second
    // check differs only in the material index.
    EXPECT_TRUE(data.HasMaterialOverride(2, Handle<PropertySet>()));
    EXPECT_FALSE(data.HasMaterialOverride(1, Handle<PropertySet>()));
    K3MeshBatch* batch = data.mLODs[0].mBatches[0].AddElement();
    batch->mMaterialIndex = 0;
    // Index 0 is out of range while there are no materials, and becomes valid as soon as one is
    // added.
    EXPECT_FALSE(data.AreBatchMaterialsValid());
    data.mMaterials.AddElement();
    EXPECT_TRUE(data.AreBatchMaterialsValid());
}

// Waiting for the vertex states: true once every creation job made its buffers; a state whose
// job failed makes it false, and an empty slot or a state with no job is no failure.
TEST_F(D3DMeshLayout, WaitingForTheVertexStatesAnswersWhetherAllWereMade) {
    K3MeshData data;
    // With no vertex states there is nothing to wait for, and that counts as success.
    EXPECT_TRUE(data.WaitForVertexStates());
    const int32_t results[] = {0, 0};
    for (int32_t result : results) {
        Ptr<K3GFXVertexState> state(new K3GFXVertexState());
        // A job that is already complete lets the test choose the result without running any work:
        // 0 means the buffers were made, and the 2 used further down means failure.
        state->Start(JobScheduler::GetCompletedJob(result));
        data.mVertexStates.AddElement(state);
    }
    data.mVertexStates.AddElement(Ptr<K3GFXVertexState>());
    data.mVertexStates.AddElement(Ptr<K3GFXVertexState>(new K3GFXVertexState()));
    EXPECT_TRUE(data.WaitForVertexStates());
    Ptr<K3GFXVertexState> failed(new K3GFXVertexState());
    failed->Start(JobScheduler::GetCompletedJob(2));
    data.mVertexStates.AddElement(failed);
    // One failed state is enough to turn the answer false, although all the others are as before.
    EXPECT_FALSE(data.WaitForVertexStates());
}

}  // namespace d3_dmesh_layout_test
