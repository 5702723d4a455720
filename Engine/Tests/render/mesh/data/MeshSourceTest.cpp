// Mesh sources ("*.mesh.json") written through the engine's mesh writer: a box against bytes
// worked out by hand, the demo's meshes read back whole (winding, ranges, bones), CPU-skinning
// data, and the faults a source can have.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameData/MeshSource.h"
#include "PropertySetSource.h"
#include "meta/containers/DCArrayDescription.h"
#include "render/mesh/data/D3DMesh.h"
#include "support/engine/LayoutTestSupport.h"

namespace mesh_source_test {

using namespace layouttest;

namespace {

// Reads a demo source whole. A file that cannot be opened gives an empty string, not an error,
// which is why TheDemoMeshesReadBackWhole asserts that the text is not empty.
std::string DemoSource(const std::string& file) {
    std::ifstream in(std::string(PLAYHOST_GAME_DATA_SOURCES) + "/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A slab of 2 x 1 x 4 standing on the origin, one material and no texture.
const char* const kSlab = R"({"materials": [{"set": "stone.prop"}],
                              "parts": [{"shape": "box", "size": [2, 1, 4]}]})";

// The slab's 24 vertices, face by face (+X, -X, +Y, -Y, +Z, -Z), each face's corners wound
// clockwise seen from outside: position, normal, texture coordinate.
struct HandVertex {
    float mPosition[3];
    float mNormal[3];
    float mUV[2];
};
// There are 24 vertices, not 8, because a corner is shared by three faces with different normals.
// Y runs from 0 to 1, as the slab stands on the origin, while X and Z are centred. The order
// matters: SlabPayload writes the vertices in this sequence, and its indices count four to a face.
constexpr HandVertex kSlabVertices[24] = {
    {{1, 0, -2}, {1, 0, 0}, {0, 0}},   {{1, 1, -2}, {1, 0, 0}, {1, 0}},   {{1, 1, 2}, {1, 0, 0}, {1, 1}},
    {{1, 0, 2}, {1, 0, 0}, {0, 1}},    {{-1, 0, -2}, {-1, 0, 0}, {0, 0}}, {{-1, 0, 2}, {-1, 0, 0}, {1, 0}},
    {{-1, 1, 2}, {-1, 0, 0}, {1, 1}},  {{-1, 1, -2}, {-1, 0, 0}, {0, 1}}, {{-1, 1, -2}, {0, 1, 0}, {0, 0}},
    {{-1, 1, 2}, {0, 1, 0}, {1, 0}},   {{1, 1, 2}, {0, 1, 0}, {1, 1}},    {{1, 1, -2}, {0, 1, 0}, {0, 1}},
    {{-1, 0, -2}, {0, -1, 0}, {0, 0}}, {{1, 0, -2}, {0, -1, 0}, {1, 0}},  {{1, 0, 2}, {0, -1, 0}, {1, 1}},
    {{-1, 0, 2}, {0, -1, 0}, {0, 1}},  {{-1, 0, 2}, {0, 0, 1}, {0, 0}},   {{1, 0, 2}, {0, 0, 1}, {1, 0}},
    {{1, 1, 2}, {0, 0, 1}, {1, 1}},    {{-1, 1, 2}, {0, 0, 1}, {0, 1}},   {{-1, 0, -2}, {0, 0, -1}, {0, 0}},
    {{-1, 1, -2}, {0, 0, -1}, {1, 0}}, {{1, 1, -2}, {0, 0, -1}, {1, 1}},  {{1, 0, -2}, {0, 0, -1}, {0, 1}},
};

// The slab's bounds, which are the same for the batch, the level of detail, the material and the
// whole mesh because a single part makes up all of them. The sphere sits at the box's centre (0,
// 0.5, 0) and reaches its corners: half extents of 1, 0.5 and 2 give sqrt(5.25), about 2.29.
void BoxAndSphere(ByteWriter& out) {
    const float radius = std::sqrt(1.0f + 0.25f + 4.0f);
    out.F32(-1).F32(0).F32(-2).F32(1).F32(1).F32(2);     // box
    out.I32(4 + 16).F32(0).F32(0.5f).F32(0).F32(radius);  // sphere block
}

// The slab's mesh data block, from the record tables.
Bytes SlabDataBytes() {
    // Built from the inside out, because a block's length comes before its content: the batch must
    // be complete before the level of detail can state its size, and that before the mesh can. The
    // batch is 88 bytes here, so the length of the first batch array is 96.
    ByteWriter batch;
    BoxAndSphere(batch);
    batch.U32(0).U32(0).U32(23).U32(0).U32(12);  // usage, vertex range, start, triangles
    batch.I32(4 + 4).I32(-1);                    // no textures
    batch.I32(0).I32(-1).I32(-1).U32(0);         // material 0, no palettes, adjacency
    ByteWriter lod;
    lod.I32(int32_t(8 + batch.Get().size())).I32(1).Append(batch.Get());
    lod.I32(8).I32(0);      // no shadow batches
    lod.I32(8).U32(0x8);    // vertex streams: normals
    BoxAndSphere(lod);
    lod.U32(0).U32(12).U32(1).F32(0);  // vertex state, triangles, batches, pixel size
    lod.I32(8).I32(0);                 // no bones
    ByteWriter material;
    // The base name "stone" is the set's name without its extension; the name after it stays at
    // its default.
    material.I32(4 + 8).U64(Symbol("stone.prop").GetCRC()).U64(Symbol("stone").GetCRC()).U64(Symbol().GetCRC());
    BoxAndSphere(material);
    material.U32(0);
    ByteWriter out;
    out.I32(int32_t(8 + lod.Get().size())).I32(1).Append(lod.Get());              // mLODs
    out.I32(8).I32(0);                                                           // mTextures
    out.I32(int32_t(8 + material.Get().size())).I32(1).Append(material.Get());   // mMaterials
    out.I32(8).I32(0).I32(8).I32(0).I32(8).I32(0);                               // overrides, palettes
    // The outer length counts itself and the three bit sets: 4 + 8 + 12 + 12 = 36.
    out.I32(36).I32(8).U32(0).I32(12).U32(0).U32(0).I32(12).U32(0).U32(0);       // requirements
    out.I32(8).U32(0x8);                                                         // vertex streams
    BoxAndSphere(out);
    out.I32(0).F32(0).U64(Symbol("slab.d3dmesh").GetCRC()).U32(24).I32(0);       // endian .. flags
    out.U32(0);                                                                  // no transforms
    // The last number of an attribute row is its byte offset in the vertex. Position takes 12
    // bytes, the packed normal 8 and the texture coordinate 8, which puts them at 0, 12 and 20 and
    // makes the stride 28. The index buffer holds 12 * 3 = 36 indices of 2 bytes.
    out.I32(1).U32(0).U32(1).U32(3);                                             // one state
    out.I32(0).I32(3).U32(0).U32(0).U32(0);                                      //   position F32x3
    out.I32(1).I32(25).U32(0).U32(0).U32(12);                                    //   normal SN16x4
    out.I32(6).I32(2).U32(0).U32(0).U32(20);                                     //   texcoord F32x2
    out.U8('1');                                                                 //   indexed
    out.I32(0).I32(16).U32(2).U32(36).U32(2);                                    //   U16 indices
    out.I32(0).I32(0).U32(1).U32(24).U32(28);                                    //   28-byte vertices
    return out.Get();
}

// The whole main section: the mesh's own fields around the block from SlabDataBytes. The name's
// length is 8 + 12, which is four bytes for the block length, four for the string length and
// twelve characters.
Bytes SlabMainBytes() {
    const Bytes data = SlabDataBytes();
    ByteWriter out;
    out.I32(8 + 12).Str("slab.d3dmesh").I32(36).U8('0');
    out.I32(1).F32(0).F32(1.0f).I32(0).U32(0).U32(0);
    out.I32(0).U32(0);  // no embedded resources, no skipped block
    out.I32(int32_t(4 + data.size())).Append(data);
    return out.Get();
}

// The buffer contents in stream order: first the indices, 36 * 2 = 72 bytes, then the vertices, 24
// * 28 = 672 bytes. Face 1, for example, gives the indices 4, 5, 6, 4, 6, 7, so both triangles
// keep the winding of the corners.
Bytes SlabPayload() {
    ByteWriter out;
    for (uint16_t face = 0; face < 6; ++face)
        for (uint16_t corner : {0, 1, 2, 0, 2, 3}) {
            const uint16_t index = uint16_t(face * 4 + corner);
            out.U8(uint8_t(index)).U8(uint8_t(index >> 8));
        }
    for (const HandVertex& v : kSlabVertices) {
        out.F32(v.mPosition[0]).F32(v.mPosition[1]).F32(v.mPosition[2]);
        for (float n : {v.mNormal[0], v.mNormal[1], v.mNormal[2], 0.0f}) {
            // Scaling by 32767 keeps 1 and -1 symmetric: -1 becomes -32767, stored as the bytes 01
            // 80. The fourth component is 0 and fills the normal up to 8 bytes.
            const int16_t packed = int16_t(n * 32767.0f);
            out.U8(uint8_t(packed)).U8(uint8_t(uint16_t(packed) >> 8));
        }
        out.F32(v.mUV[0]).F32(v.mUV[1]);
    }
    return out.Get();
}

// A read-back mesh's vertices and indices, from the payload windows.
struct ReadGeometry {
    std::vector<uint8_t> mVertices;
    std::vector<uint16_t> mIndices;
    uint32_t mStride = 0;
    const float* Position(uint32_t i) const { return reinterpret_cast<const float*>(&mVertices[size_t(i) * mStride]); }
    const int16_t* Normal(uint32_t i) const {
        return reinterpret_cast<const int16_t*>(&mVertices[size_t(i) * mStride + 12]);
    }
    // For skinned meshes alone: with the slab's 28-byte stride, byte 32 would already lie in the
    // next vertex.
    uint8_t BoneIndex(uint32_t i) const { return mVertices[size_t(i) * mStride + 32]; }
};

// Copies both buffers out of their payloads. The vectors are sized first because ReadPayload
// writes straight into them, and the indices are taken to be 16 bits wide. A failed read is
// reported with EXPECT, since ASSERT needs a function that returns void, and the geometry is
// returned all the same.
ReadGeometry Geometry(const K3GFXVertexState& state) {
    ReadGeometry geometry;
    const K3GFXBuffer& vertices = *state.mpVertexBuffers[0];
    geometry.mStride = vertices.mStride;
    geometry.mVertices.resize(vertices.GetByteSize());
    geometry.mIndices.resize(state.mpIndexBuffer->mElementCount);
    EXPECT_TRUE(vertices.ReadPayload(geometry.mVertices.data()));
    EXPECT_TRUE(state.mpIndexBuffer->ReadPayload(geometry.mIndices.data()));
    return geometry;
}

class MeshSource : public StoredLayoutTest {
protected:
    // Builds `text` into `mesh` and reads its written stream back into `read`.
    void BuildAndReadBack(const std::string& text, const char* name, const std::string* skeleton, D3DMesh& mesh,
                          D3DMesh& read, StreamImage* pImage = nullptr) {
        // A failing ASSERT leaves this helper, not the test that called it, so the caller goes on
        // with whatever `mesh` and `read` hold by then. *pImage is set once the read has
        // succeeded.
        std::string error;
        ASSERT_TRUE(BuildMeshFromJson(text, name, skeleton, mesh, &error)) << name << ": " << error;
        const StreamImage image = WriteImage(mesh);
        ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed) << name;
        if (pImage != nullptr)
            *pImage = image;
    }
};

}  // namespace

TEST_F(MeshSource, ABoxIsWrittenAsTheTablesSay) {
    D3DMesh mesh, read;
    StreamImage image;
    BuildAndReadBack(kSlab, "slab.d3dmesh", nullptr, mesh, read, &image);
    EXPECT_EQ(image.mMain, SlabMainBytes());
    const Bytes payload = SlabPayload();
    // The size check keeps the iterator arithmetic on the next line inside the buffer. The payload
    // is looked for at the end of mRest, whatever comes before it there.
    ASSERT_GE(image.mRest.size(), payload.size());
    EXPECT_EQ(Bytes(image.mRest.end() - payload.size(), image.mRest.end()), payload);
    ASSERT_EQ(read.mMeshData.mVertexStates.GetSize(), 1);
    EXPECT_EQ(read.mMeshData.mVertexStates[0]->GetVertexCount(), 24u);
    EXPECT_EQ(read.mMeshData.mMaterials[0].mhMaterial.GetObjectName(), Symbol("stone.prop"));
}

// Every demo mesh reads back through the engine: its batches cover its triangles within their
// vertex ranges and name no lightmap, each triangle winds clockwise seen from the side its normals face, and a
// skinned mesh's vertices carry the palette slot of the joint they stand on.
TEST_F(MeshSource, TheDemoMeshesReadBackWhole) {
    struct Case {
        const char* mpSource;
        const char* mpName;
        int32_t mBatches;
        int32_t mTextures;
        int32_t mFlags;
        int32_t mShadowBatches;  // copies of the shadow-casting materials' batches
    };
    // mFlags also selects the checks: a case with 0 is finished after the geometry, and the
    // skinned one goes on to its palette and bones. The quay has no shadow batch, while the
    // lighthouse has both of its batches copied.
    const Case cases[] = {
        {"quay.mesh.json", "quay.d3dmesh", 1, 0, 0, 0},
        {"lighthouse.mesh.json", "lighthouse.d3dmesh", 2, 1, 0, 2},
        {"crab.mesh.json", "crab.d3dmesh", 1, 0, 0x1 | K3MeshData::kGPUSkinning, 1},
    };
    const std::string skeleton = DemoSource("crab.skl.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        const std::string text = DemoSource(c.mpSource);
        ASSERT_FALSE(text.empty());
        D3DMesh mesh, read;
        BuildAndReadBack(text, c.mpName, &skeleton, mesh, read);
        const K3MeshData& data = read.mMeshData;
        EXPECT_EQ(data.mFlags.mFlags, uint32_t(c.mFlags));
        ASSERT_EQ(data.mLODs.GetSize(), 1);
        const K3MeshLOD& lod = data.mLODs[0];
        ASSERT_EQ(lod.mBatches[0].GetSize(), c.mBatches);
        ASSERT_EQ(lod.mBatches[1].GetSize(), c.mShadowBatches);
        // A shadow batch points at the same index range as the batch it copies, so it adds no
        // indices of its own. Comparing at the same position i works because the copied batches
        // come first in these meshes.
        for (int32_t i = 0; i < c.mShadowBatches; ++i) {
            EXPECT_EQ(lod.mBatches[1][i].mStartIndex, lod.mBatches[0][i].mStartIndex);
            EXPECT_EQ(lod.mBatches[1][i].mNumPrimitives, lod.mBatches[0][i].mNumPrimitives);
            EXPECT_EQ(lod.mBatches[1][i].mMaterialIndex, lod.mBatches[0][i].mMaterialIndex);
        }
        EXPECT_EQ(data.mTextures.GetSize(), c.mTextures);
        EXPECT_TRUE(data.AreBatchMaterialsValid());
        ASSERT_EQ(data.mVertexStates.GetSize(), 1);
        const ReadGeometry geometry = Geometry(*data.mVertexStates[0]);
        EXPECT_EQ(geometry.mVertices.size() / geometry.mStride, data.mVertexCount);
        // `next` is where the coming batch has to start: a batch of 12 triangles from 0 puts the
        // next one at 36. This leaves no room for gaps or overlaps between batches in the index
        // buffer.
        uint32_t next = 0, triangles = 0;
        for (const K3MeshBatch& batch : lod.mBatches[0]) {
            // No lightmap or static shadow map: the material's texture is not the batch's.
            EXPECT_EQ(batch.mTextureIndices.mIndex[0], -1);
            EXPECT_EQ(batch.mTextureIndices.mIndex[1], -1);
            EXPECT_EQ(batch.mStartIndex, next);
            ASSERT_LE(size_t(batch.mStartIndex) + batch.mNumPrimitives * 3, geometry.mIndices.size());
            for (uint32_t i = batch.mStartIndex; i < batch.mStartIndex + batch.mNumPrimitives * 3; i += 3) {
                const uint16_t* t = &geometry.mIndices[i];
                for (int k = 0; k < 3; ++k) {
                    // Both ends of the range are inclusive. These are ASSERTs because t[k] goes on
                    // to index the vertex data.
                    ASSERT_GE(t[k], batch.mMinVertIndex);
                    ASSERT_LE(t[k], batch.mMaxVertIndex);
                }
                const float* a = geometry.Position(t[0]);
                const float* b = geometry.Position(t[1]);
                const float* p = geometry.Position(t[2]);
                const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const float e2[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
                // The cross product e1 x e2 points to the side from which the corners run
                // clockwise, as the space is left-handed. For the slab's first triangle, e1 = (0,
                // 1, 0) and e2 = (0, 1, 4) give (4, 0, 0), which agrees with its +X normal.
                const float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                       e1[0] * e2[1] - e1[1] * e2[0]};
                // Sums the dot products of the face vector with the three corner normals. The
                // normals stay in raw 16-bit units, as the sign is what counts. A reversed
                // triangle makes the sum negative and one without area makes it 0, and both fail.
                float facing = 0.0f;
                for (int k = 0; k < 3; ++k)
                    for (int axis = 0; axis < 3; ++axis)
                        facing += face[axis] * float(geometry.Normal(t[k])[axis]);
                EXPECT_GT(facing, 0.0f) << "triangle at index " << i;
            }
            next += batch.mNumPrimitives * 3;
            triangles += batch.mNumPrimitives;
        }
        EXPECT_EQ(triangles, lod.mNumPrimitives);
        // Equality means that the main batches account for the whole index buffer, with nothing
        // appended for the shadow copies.
        EXPECT_EQ(size_t(next), geometry.mIndices.size());
        for (uint32_t i = 0; i < data.mVertexCount; ++i)
            for (int axis = 0; axis < 3; ++axis) {
                const float v = geometry.Position(i)[axis];
                ASSERT_GE(v, (&data.mBoundingBox.mMin.x)[axis]);
                ASSERT_LE(v, (&data.mBoundingBox.mMax.x)[axis]);
            }
        if (c.mFlags == 0)
            continue;
        // The crab: palette 0 is the skeleton's joints; each claw's vertices carry its slot and
        // lie around its joint's rest position (0.3, 0.2, 0.4) and (-0.3, 0.2, 0.4).
        ASSERT_EQ(data.mBonePalettes.GetSize(), 1);
        const DCArray<K3MeshBonePaletteEntry>& palette = data.mBonePalettes[0];
        // In palette order: a joint's place in this list is the slot number stored in the
        // vertices, so claw_l is 2 and claw_r is 3.
        const char* const joints[] = {"root", "body", "claw_l", "claw_r", "leg_l", "leg_r"};
        ASSERT_EQ(palette.GetSize(), 6);
        ASSERT_EQ(lod.mBones.GetSize(), 6);
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(palette[j].mBoneName, Symbol(joints[j]));
            EXPECT_EQ(lod.mBones[j], Symbol(joints[j]));
        }
        // No vertex is bound to the root, which is why the loop below accepts slots 1 to 5 and not
        // 0.
        EXPECT_EQ(palette[0].mNumVerts, 0);
        EXPECT_EQ(palette[2].mNumVerts, 24);
        EXPECT_EQ(lod.mBatches[0][0].mBonePaletteIndex, 0);
        EXPECT_TRUE(lod.mBatches[0][0].mBatchUsage.Test(0x1));
        int clawVertices = 0;
        for (uint32_t i = 0; i < data.mVertexCount; ++i) {
            const uint8_t slot = geometry.BoneIndex(i);
            ASSERT_TRUE(slot >= 1 && slot <= 5) << i;
            if (slot != 2 && slot != 3)
                continue;
            ++clawVertices;
            const float* p = geometry.Position(i);
            // The position ties the slot to the geometry: the claws are 0.6 apart in x, so
            // exchanged slots would miss the tolerance of 0.071 by far.
            EXPECT_NEAR(p[0], slot == 2 ? 0.3f : -0.3f, 0.071f);
            EXPECT_NEAR(p[1], 0.2f, 0.051f);
            EXPECT_NEAR(p[2], 0.4f, 0.101f);
        }
        EXPECT_EQ(clawVertices, 48);
        EXPECT_EQ(data.mVertexStates[0]->mpVertexBuffers[0]->mFlags & 0x8u, 0x8u);  // read by the skinning pass
    }
}

TEST_F(MeshSource, CPUSkinningWritesOneRunAPart) {
    std::string text = DemoSource("crab.mesh.json");
    // The source is the crab's own with the skinning mode exchanged. The search text includes the
    // quotes, which makes the five characters replaced below. Without a match, replace would
    // throw, hence the assertion.
    const size_t at = text.find("\"gpu\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 5, "\"cpu\"");
    const std::string skeleton = DemoSource("crab.skl.json");
    D3DMesh mesh, read;
    BuildAndReadBack(text, "crab_cpu.d3dmesh", &skeleton, mesh, read);
    const K3MeshData& data = read.mMeshData;
    // The crab's 0x1 is kept from the GPU case, and 0x10 takes the place of kGPUSkinning.
    EXPECT_EQ(data.mFlags.mFlags, 0x11u);
    ASSERT_NE(data.mpCPUSkinningData, nullptr);
    const K3MeshCPUSkinningData& skinning = *data.mpCPUSkinningData;
    const uint16_t slots[] = {1, 2, 3, 4, 5};  // body, the claws, the legs, in source order
    ASSERT_EQ(skinning.mEntries.GetSize(), 5);
    uint32_t vertices = 0;
    // An entry describes a run of vertices that share their bones. Each part gives one run of 24,
    // moved by the one joint it names, and the five runs add up to the mesh's 120 vertices.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(skinning.mEntries[i].mNumVerts, 24u);
        EXPECT_EQ(skinning.mEntries[i].mBoneCount, 1u);
        EXPECT_EQ(skinning.mEntries[i].mBoneIndices[0], slots[i]);
        vertices += skinning.mEntries[i].mNumVerts;
    }
    EXPECT_EQ(vertices, data.mVertexCount);
    // A vertex is 12 bytes of position, four 16-bit weights and four normal bytes, 24 in all, so
    // the 120 vertices take 2880 bytes.
    EXPECT_EQ(skinning.mVertexSize, 24u);
    EXPECT_EQ(skinning.mNormalCount, 1u);
    EXPECT_EQ(skinning.mPositionFormat, 3);
    EXPECT_EQ(skinning.mWeightFormat, 26);
    EXPECT_EQ(skinning.mNormalFormat, 38);
    ASSERT_EQ(skinning.mData.mDataSize, int32_t(vertices * 24));
    // The first vertex: the body's +X face, weight 1 on its one bone, normal (1, 0, 0) in bytes.
    const auto* bytes = static_cast<const uint8_t*>(skinning.mData.mpData);
    float position[3];
    std::memcpy(position, bytes, 12);
    EXPECT_FLOAT_EQ(position[0], 0.25f);
    uint16_t weights[4];
    std::memcpy(weights, bytes + 12, 8);
    // A weight of 1 is 65535 in unsigned 16 bits. The normal bytes checked after it fit (n + 1) *
    // 127.5 with the fraction dropped: 1 gives 255 and 0 gives 127.
    EXPECT_EQ(weights[0], 65535);
    EXPECT_EQ(weights[1], 0);
    EXPECT_EQ(bytes[20], 255);
    EXPECT_EQ(bytes[21], 127);
}

// Feeds BuildMeshFromJson one faulty source after another. It has to return false, put the
// expected words into the error and leave the mesh without a vertex state.
TEST_F(MeshSource, FaultsAreNamed) {
    const std::string skeleton = DemoSource("crab.skl.json");
    struct Case {
        const char* mpText;
        bool mbSkeleton;
        const char* mpMessage;
    };
    // Joints and skeletons depend on each other: a joint without a skeleton is refused, and so is
    // a part without a joint once a skeleton is named. Sizes are bounded on both sides, with 0 and
    // 1e9 refused alike, and an unknown member is an error instead of being skipped.
    const Case cases[] = {
        {"[1, 2", false, "not JSON"},
        {R"({"parts": [{"shape": "box", "size": [1, 1, 1]}]})", false, "\"materials\""},
        {R"({"materials": [{"set": "a.prop"}], "parts": []})", false, "\"parts\""},
        {R"({"materials": [{"set": "a.prop", "shadow": 1}], "parts": [{"shape": "box", "size": [1, 1, 1]}]})", false,
         "\"shadow\""},
        {R"({"materials": [{"set": "a.prop"}], "parts": [{"shape": "sphere"}]})", false, "\"shape\""},
        {R"({"materials": [{"set": "a.prop"}], "parts": [{"shape": "box", "size": [1, 0, 1]}]})", false, "size"},
        {R"({"materials": [{"set": "a.prop"}], "parts": [{"shape": "cone", "radius": 1}]})", false, "\"height\""},
        {R"({"materials": [{"set": "a.prop"}], "parts": [{"shape": "cone", "radius": 1, "height": 1,
             "segments": 1000}]})", false, "\"segments\""},
        {R"({"materials": [{"set": "a.prop"}], "parts": [{"shape": "box", "size": [1, 1, 1], "material": 1}]})",
         false, "\"material\""},
        {R"({"materials": [{"set": "a.prop"}], "parts": [{"shape": "box", "size": [1, 1, 1], "joint": "body"}]})",
         false, "needs a skeleton"},
        {R"({"materials": [{"set": "a.prop"}], "skeleton": "crab.skl.json",
             "parts": [{"shape": "box", "size": [1, 1, 1]}]})", true, "\"joint\" is missing"},
        {R"({"materials": [{"set": "a.prop"}], "skeleton": "crab.skl.json",
             "parts": [{"shape": "box", "size": [1, 1, 1], "joint": "tail"}]})", true, "no joint \"tail\""},
        {R"({"materials": [{"set": "a.prop"}], "skeleton": "crab.skl.json", "skinning": "both",
             "parts": [{"shape": "box", "size": [1, 1, 1], "joint": "body"}]})", true, "\"skinning\""},
        {R"({"materials": [{"set": "a.prop"}], "skeleton": "crab.skl.json",
             "parts": [{"shape": "box", "size": [1, 1, 1], "joint": "body"}]})", false, "skeleton source"},
        {R"({"materials": [{"set": "a.prop"}], "parts": [{"shape": "box", "size": [1, 1, 1], "colour": 2}]})",
         false, "unknown member \"colour\""},
        {R"({"materials": [{"set": "a.prop"}], "parts": [{"shape": "box", "size": [1, 1, 1e9]}]})", false, "size"},
    };
    for (const Case& c : cases) {
        D3DMesh mesh;
        std::string error;
        EXPECT_FALSE(BuildMeshFromJson(c.mpText, "bad.d3dmesh", c.mbSkeleton ? &skeleton : nullptr, mesh, &error))
            << c.mpText;
        EXPECT_NE(error.find(c.mpMessage), std::string::npos) << c.mpText << " gave: " << error;
        EXPECT_EQ(mesh.mMeshData.mVertexStates.GetSize(), 0);
    }
    EXPECT_EQ(GetMeshSkeletonSource(DemoSource("crab.mesh.json")), "crab.skl.json");
    EXPECT_EQ(GetMeshSkeletonSource("{]"), "");
}

// yajl frees its tree recursively: 300,000 nested arrays overflowed the stack. Every JSON source
// of the tool is refused past 256 levels ("[" in strings do not count).
TEST_F(MeshSource, DeepNestingIsRefused) {
    // The nesting has to be measured on the text itself, before yajl builds a tree from it.
    const size_t depth = 300000;
    D3DMesh mesh;
    std::string error;
    EXPECT_FALSE(BuildMeshFromJson(std::string(depth, '[') + std::string(depth, ']'), "deep.d3dmesh", nullptr, mesh,
                                   &error));
    EXPECT_NE(error.find("nested deeper than 256"), std::string::npos) << error;
    // A quote in a comment opens no string that would hide the brackets after it.
    error.clear();
    EXPECT_FALSE(BuildMeshFromJson("/* \" */ // \"\n" + std::string(depth, '[') + std::string(depth, ']'),
                                   "deep.d3dmesh", nullptr, mesh, &error));
    EXPECT_NE(error.find("nested deeper than 256"), std::string::npos) << error;
    // GetMeshSkeletonSource takes no error argument, so a refused source shows as an empty name.
    // Braces count as levels just as brackets do.
    EXPECT_EQ(GetMeshSkeletonSource(std::string(depth, '{')), "");
    // The real depth here is 1. Counting the thousand brackets inside the string would exceed 256
    // and lose the name, which has to come back whole.
    const std::string quoted = "{\"skeleton\": \"" + std::string(1000, '[') + "\"}";
    EXPECT_EQ(GetMeshSkeletonSource(quoted), std::string(1000, '['));
}

// Scene and class sets name an agent's mesh with the "mesh" statement: a handle to the mesh file.
TEST_F(MeshSource, SetsNameTheirMeshesByHandle) {
    PropertySet set;
    std::string error;
    // The key may contain spaces: what stands between the statement's first word and the equals
    // sign, "D3D Mesh", is the key looked up below.
    ASSERT_TRUE(ApplyPropertySetStatement("mesh D3D Mesh = quay.d3dmesh", set, &error)) << error;
    const Handle<D3DMesh>* mesh = set.GetKeyValue<Handle<D3DMesh>>(Symbol("D3D Mesh"), false);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetObjectName(), Symbol("quay.d3dmesh"));
    EXPECT_FALSE(ApplyPropertySetStatement("mesh D3D Mesh = quay.prop", set, &error));
    EXPECT_NE(error.find(".d3dmesh"), std::string::npos) << error;
    // "meshes": a mesh list, names separated by commas, in order.
    ASSERT_TRUE(ApplyPropertySetStatement("meshes D3D Mesh List = buoy.d3dmesh , quay.d3dmesh", set, &error)) << error;
    // The space before the comma in the statement does not become part of the first name, as the
    // symbols compared below show.
    const auto* list = set.GetKeyValue<DCArray<Handle<D3DMesh>>>(Symbol("D3D Mesh List"), false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetSize(), 2);
    EXPECT_EQ((*list)[0].GetObjectName(), Symbol("buoy.d3dmesh"));
    EXPECT_EQ((*list)[1].GetObjectName(), Symbol("quay.d3dmesh"));
    // One bad name fails the whole statement, even after a good one, and "quay" does not get the
    // missing extension added.
    EXPECT_FALSE(ApplyPropertySetStatement("meshes D3D Mesh List = buoy.d3dmesh, quay", set, &error));
    EXPECT_NE(error.find(".d3dmesh"), std::string::npos) << error;
}

}  // namespace mesh_source_test
