#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/digest/CRC.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/ResourceOperations.h"
#include "support/engine/LayoutTestSupport.h"
#include "scene/lighting/LightProbeData.h"
#include "scene/walk/WalkBoxes.h"
#include "support/engine/ConsoleCapture.h"

namespace walk_boxes_layout_test {

using namespace layouttest;

namespace {

class WalkBoxesLayout : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterIntrinsicSerialize(); }
};

// Four vertices of a unit square and one quad over them, no triangles.
WalkBoxes SquareWithOneQuad() {
    WalkBoxes boxes;
    boxes.mName = "w";
    const Vector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    for (const Vector3& corner : corners)
        boxes.mVerts.AddElement()->mPos = corner;
    WalkBoxes::Quad* quad = boxes.mQuads.AddElement();
    for (int i = 0; i < 4; ++i)
        quad->mVerts[i] = i;
    return boxes;
}

ByteWriter& Vert(ByteWriter& out, float x, float z) {
    return out.I32(0).F32(x).F32(0.0f).F32(z);  // mFlags, mPos (no blocks)
}

Bytes SquareMain() {
    ByteWriter out;
    out.I32(9).Str("w");            // mName
    out.I32(8).I32(0);              // mTris: block, count 0
    out.I32(8 + 4 * 16).I32(4);     // mVerts: block, count
    Vert(out, 0, 0);
    Vert(out, 1, 0);
    Vert(out, 0, 1);
    Vert(out, 1, 1);
    out.I32(8).I32(0);              // mNormals
    out.I32(8 + 20).I32(1);         // mQuads: block, count
    out.I32(20).I32(0).I32(1).I32(2).I32(3);  // the quad's mVerts: an SArray in its block, no count
    return out.Get();
}

// One triangle as stored: 148 bytes.
ByteWriter& Tri(ByteWriter& out, int a, int b, int c, int normal) {
    out.I32(8).I32(1);                 // mFootstepMaterial: block, "Default"
    out.I32(0).I32(normal).I32(-1);    // mFlags, mNormal, mQuadBuddy
    out.F32(0.0f);                     // mMaxRadius
    out.I32(16).I32(a).I32(b).I32(c);  // mVerts
    out.I32(4 + 3 * 24);               // mEdgeInfo: three edges of six values, no leading word
    for (int i = 0; i < 3; ++i)
        out.I32(0).I32(0).I32(0).I32(0).I32(0).F32(0.0f);
    out.I32(16).I32(0).I32(0).I32(0);                // mVertOffsets
    out.I32(16).F32(0.0f).F32(0.0f).F32(0.0f);       // mVertScales
    return out;
}

}  // namespace

TEST_F(WalkBoxesLayout, QuadsBecomeTwoTrianglesWhenRead) {
    WalkBoxes boxes = SquareWithOneQuad();
    const StreamImage image = WriteImage(boxes);
    EXPECT_EQ(image.mMain, SquareMain());
    // Writing converts the quads in memory too.
    EXPECT_EQ(boxes.mTris.GetSize(), 2);
    EXPECT_EQ(boxes.mQuads.GetSize(), 0);

    WalkBoxes read;
    ASSERT_EQ(ReadBytes(read, image.With(SquareMain())), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, String("w"));
    EXPECT_EQ(read.mVerts.GetSize(), 4);
    EXPECT_EQ(read.mQuads.GetSize(), 0);
    EXPECT_EQ(read.GetDerivedDataBuilds(), 1);
    ASSERT_EQ(read.mTris.GetSize(), 2);
    const int expected[2][3] = {{0, 1, 2}, {3, 2, 1}};
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(read.mTris[t].mVerts[i], expected[t][i]);
        EXPECT_EQ(read.mTris[t].mFootstepMaterial.mVal, 1);
        EXPECT_EQ(read.mTris[t].mNormal, 0);  // rebuilt: both faces share the first normal
        EXPECT_EQ(read.mTris[t].mQuadBuddy, -1);
    }
}

TEST_F(WalkBoxesLayout, TrianglesMatchTheirMemberList) {
    WalkBoxes boxes = SquareWithOneQuad();
    boxes.mQuads.Truncate(0);
    WalkBoxes::Tri* tri = boxes.mTris.AddElement();
    tri->mVerts = SArray<int, 3>{{0, 1, 2}};
    ByteWriter out;
    out.I32(9).Str("w").I32(8 + 148).I32(1);
    Tri(out, 0, 1, 2, -1);
    const Bytes prefix = out.Get();
    const StreamImage image = WriteImage(boxes);
    ASSERT_GE(image.mMain.size(), prefix.size());
    EXPECT_EQ(Bytes(image.mMain.begin(), image.mMain.begin() + prefix.size()), prefix);

    WalkBoxes read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mTris.GetSize(), 1);
    EXPECT_EQ(read.mTris[0].mVerts[2], 2);
    EXPECT_EQ(read.mTris[0].mEdgeInfo[0].mV2, 1);  // derived data rebuilt
}

TEST_F(WalkBoxesLayout, BadIndicesAndCountsFailCleanly) {
    { // A triangle naming a vertex that does not exist.
        WalkBoxes boxes = SquareWithOneQuad();
        boxes.mQuads.Truncate(0);
        boxes.mTris.AddElement()->mVerts = SArray<int, 3>{{0, 1, 9}};
        ConsoleCapture console;
        int answer = 0;
        const StreamImage image = WriteImage(boxes, &answer);
        EXPECT_EQ(answer, eMetaOp_Fail);
        WalkBoxes read;
        EXPECT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("triangle 0 names vertex 9 of 4"));
    }
    { // A stored normal index that names nothing does not matter: the rebuild replaces it.
        WalkBoxes boxes = SquareWithOneQuad();
        boxes.mQuads.Truncate(0);
        WalkBoxes::Tri* tri = boxes.mTris.AddElement();
        tri->mVerts = SArray<int, 3>{{0, 1, 2}};
        tri->mNormal = 7;
        int answer = 0;
        WriteImage(boxes, &answer);
        EXPECT_EQ(answer, eMetaOp_Succeed);
        EXPECT_EQ(boxes.mTris[0].mNormal, 0);
    }
    { // A quad naming a negative vertex: nothing is added.
        Bytes main = SquareMain();
        const int32_t bad = -1;
        std::memcpy(main.data() + main.size() - 4, &bad, 4);
        const StreamImage image = WriteImage(*std::make_unique<WalkBoxes>(SquareWithOneQuad()));
        ConsoleCapture console;
        WalkBoxes read;
        EXPECT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("quad 0 names vertex -1 of 4"));
        EXPECT_EQ(read.mTris.GetSize(), 0);
    }
    WalkBoxes square = SquareWithOneQuad();
    const StreamImage image = WriteImage(square);
    { // A vertex count beyond the bytes of its block: nothing is allocated for it.
        Bytes main = SquareMain();
        const int32_t huge = 100000000;
        std::memcpy(main.data() + 9 + 8 + 4, &huge, 4);
        ConsoleCapture console;
        WalkBoxes read;
        EXPECT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
        EXPECT_EQ(read.mVerts.GetCapacity(), 0);
    }
    { // Truncated anywhere: a clean failure.
        for (size_t size : {size_t(0), size_t(5), size_t(30), SquareMain().size() - 1}) {
            ConsoleCapture console;
            WalkBoxes read;
            EXPECT_EQ(ReadBytes(read, image.Truncated(size)), eMetaOp_Fail) << size;
            EXPECT_TRUE(console.Contains("ERROR")) << size;
        }
    }
}

TEST_F(WalkBoxesLayout, FootstepMaterialNames) {
    MetaClassDescription* type = GetTypeDescription<SoundFootsteps::EnumMaterial>();
    SoundFootsteps::EnumMaterial material;
    String tile("Tile (Hard)");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &material, type, nullptr, &tile), eMetaOp_Succeed);
    EXPECT_EQ(material.mVal, 17);
    String partial("Tile");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &material, type, nullptr, &partial), eMetaOp_Fail);
    for (int value : {0, 19}) {
        material.mVal = value;
        String text;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &material, type, nullptr, &text), eMetaOp_Fail);
    }
    material.mVal = 4;
    String text;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &material, type, nullptr, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, String("Concrete (Wet)"));
}

// Version CRCs worked out by hand from the member lists: CRC-32 over FF FF FF FF (the type
// is written in a block), then per member its name, the 64-bit name CRC of its type and 1
// when the member has a block of its own, else 0.
TEST_F(WalkBoxesLayout, VersionCrcsFollowTheMemberLists) {
    auto member = [](uint32_t crc, const char* name, const char* type, uint8_t blocked) {
        crc = CRC32(crc, name, std::strlen(name));
        const uint64_t typeCrc = Symbol(type).GetCRC();
        crc = CRC32(crc, &typeCrc, sizeof(typeCrc));
        return CRC32(crc, &blocked, 1);
    };
    const uint8_t blockMark[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t quad = CRC32(0, blockMark, 4);
    quad = member(quad, "mVerts", "SArray<int,4>", 1);
    EXPECT_EQ(GetTypeDescription<WalkBoxes::Quad>()->GetSerializedVersionInfo()->mVersionCrc, quad);

    uint32_t vert = CRC32(0, blockMark, 4);
    vert = member(vert, "mFlags", "Flags", 0);
    vert = member(vert, "mPos", "Vector3", 0);
    EXPECT_EQ(GetTypeDescription<WalkBoxes::Vert>()->GetSerializedVersionInfo()->mVersionCrc, vert);

    uint32_t mesh = CRC32(0, blockMark, 4);
    mesh = member(mesh, "mTetrahedraCount", "int32", 0);
    mesh = member(mesh, "mVertexCount", "int32", 0);
    EXPECT_EQ(GetTypeDescription<TetrahedralMeshData>()->GetSerializedVersionInfo()->mVersionCrc, mesh);

    uint32_t boxes = CRC32(0, blockMark, 4);
    boxes = member(boxes, "mName", "String", 1);
    boxes = member(boxes, "mTris", "DCArray<WalkBoxes::Tri>", 1);
    boxes = member(boxes, "mVerts", "DCArray<WalkBoxes::Vert>", 1);
    boxes = member(boxes, "mNormals", "DCArray<Vector3>", 1);
    boxes = member(boxes, "mQuads", "DCArray<WalkBoxes::Quad>", 1);
    EXPECT_EQ(GetTypeDescription<WalkBoxes>()->GetSerializedVersionInfo()->mVersionCrc, boxes);
}

TEST_F(WalkBoxesLayout, ProbesCarryTheirBlocks) {
    LightProbeData probes;
    probes.mName = "p";
    probes.mVersion = 7;
    probes.mTetrahedralMeshData.mTetrahedraCount = 2;
    probes.mTetrahedralMeshData.mVertexCount = 5;
    ASSERT_TRUE(probes.mTetrahedralMeshData.mRaw.Allocate(264));
    ASSERT_TRUE(probes.mProbeData.Allocate(5 * 56));
    // Byte i holds i, but for the cells' neighbours and points, which must stay within the
    // counts: an inner cell of points 0-3 beside a hull cell of points 1, 2, 4.
    Bytes raw(264), probeBlock(280, 0);
    for (size_t i = 0; i < 264; ++i)
        raw[i] = static_cast<uint8_t>(i);
    const int32_t neighbours[2][4] = {{-1, -1, -1, 1}, {-1, -1, -1, 0}};
    const uint16_t points[2][4] = {{0, 1, 2, 3}, {1, 2, 4, 0xFFFE}};
    for (int cell = 0; cell < 2; ++cell) {
        std::memcpy(raw.data() + 72 * cell + 48, neighbours[cell], 16);
        std::memcpy(raw.data() + 72 * cell + 64, points[cell], 8);
    }
    std::memcpy(probes.mTetrahedralMeshData.mRaw.GetData(), raw.data(), raw.size());
    probes.mProbeData.GetData()[279] = 0xAB;
    const StreamImage image = WriteImage(probes);
    probeBlock[279] = 0xAB;
    const Bytes expected = ByteWriter()
                               .I32(9).Str("p")                     // mName
                               .I32(2)                              // mVersion: always 2 when written
                               .I32(4 + 8 + 264).I32(2).I32(5)      // the mesh's block and counts
                               .Append(raw)                         // its raw block
                               .Append(probeBlock)                  // 56 bytes per vertex
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    EXPECT_EQ(probes.mVersion, 2);

    LightProbeData read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mVersion, 2);
    EXPECT_EQ(read.mTetrahedralMeshData.mRaw, probes.mTetrahedralMeshData.mRaw);
    EXPECT_EQ(read.mProbeData, probes.mProbeData);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read.mProbeData.GetData()) % 32, 0u);

    { // Counts beyond the data: refused before a block is allocated.
        Bytes main = expected;
        const int32_t huge = 0x7FFFFFFF;
        std::memcpy(main.data() + 9 + 4 + 4, &huge, 4);
        ConsoleCapture console;
        LightProbeData bad;
        EXPECT_EQ(ReadBytes(bad, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("tetrahedral mesh data announced"));
        EXPECT_EQ(bad.mTetrahedralMeshData.mRaw.GetSize(), 0u);
    }
    { // A negative count.
        Bytes main = expected;
        const int32_t negative = -2;
        std::memcpy(main.data() + 9 + 4 + 8, &negative, 4);
        ConsoleCapture console;
        LightProbeData bad;
        EXPECT_EQ(ReadBytes(bad, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("-2 vertices"));
    }
    { // The probe block cut short.
        ConsoleCapture console;
        LightProbeData bad;
        EXPECT_EQ(ReadBytes(bad, image.Truncated(expected.size() - 1)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("probe data announced"));
    }
}

}  // namespace walk_boxes_layout_test
