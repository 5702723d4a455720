// The stored layout of a mesh's scene lightmap data, against bytes written by hand, and a read
// of those bytes.
#include <gtest/gtest.h>

#include "meta/containers/ContainerDescriptions.h"
#include "render/mesh/MeshSceneLightmapData.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace mesh_scene_lightmap_data_test {

using namespace layouttest;

namespace {

// No members of its own: StoredLayoutTest supplies the fixture, and the derived name gives these
// cases their own suite.
class MeshSceneLightmapDataLayout : public StoredLayoutTest {};

}  // namespace

TEST_F(MeshSceneLightmapDataLayout, EntriesAreStoredMemberByMember) {
    MeshSceneLightmapData data;
    MeshSceneLightmapEntry* entry = data.mEntries.AddElement();
    entry->mMeshName = Symbol("hull.d3dmesh");
    entry->mQualityGroup = 1;
    entry->mhTextures[0].SetObject(Symbol("hull_lm.d3dtx"));
    // Slot 1 is left unset between two named slots, so the stored form of an empty handle is
    // covered as well.
    entry->mhTextures[2].SetObject(Symbol("hull_dir.d3dtx"));
    *data.mStationaryLightIndices.AddElement() = 3;
    *data.mStationaryLightIndices.AddElement() = 9;
    data.mFlags.mFlags = 0x5;

    ByteWriter one;
    one.U64(Symbol("hull.d3dmesh").GetCRC()).I32(1);         // name, light quality
    // The 12 counts the length word itself plus the 8-byte name: 4 + 8.
    one.I32(12).U64(Symbol("hull_lm.d3dtx").GetCRC());       // the three lightmaps, each a handle
    // An unset handle still takes its full 12 bytes, with a zero name, so the entry stays 8 + 4 +
    // 3 * 12 = 48 bytes.
    one.I32(12).U64(0);
    one.I32(12).U64(Symbol("hull_dir.d3dtx").GetCRC());
    ByteWriter out;
    // The array's length covers its own word and the count, hence the 8: 8 + 48 = 56 here.
    out.I32(int32_t(8 + one.Size())).I32(1).Append(one.Get());
    const uint16_t indices[2] = {3, 9};
    // Same framing, but the 16-bit indices carry no lengths of their own: 8 + 2 * 2 = 12.
    out.I32(8 + 4).I32(2).Raw(indices, sizeof(indices));  // the stationary light indices
    out.I32(0x5);                                         // the flag word
    const StreamImage image = WriteImage(data);
    EXPECT_EQ(image.mMain, out.Get());

    MeshSceneLightmapData read;
    // Reads the handwritten bytes, not the writer's output, so a writer error cannot hide a
    // matching reader error.
    ASSERT_EQ(ReadBytes(read, image.With(out.Get())), eMetaOp_Succeed);
    ASSERT_EQ(read.mEntries.GetSize(), 1);
    EXPECT_EQ(read.mEntries[0].mMeshName, Symbol("hull.d3dmesh"));
    EXPECT_EQ(read.mEntries[0].mQualityGroup, 1);
    ASSERT_EQ(read.mStationaryLightIndices.GetSize(), 2);
    EXPECT_EQ(read.mStationaryLightIndices[1], 9);
    EXPECT_EQ(read.mFlags.mFlags, 0x5);
    EXPECT_EQ(read.mEntries[0].mhTextures[0].GetObjectName(), Symbol("hull_lm.d3dtx"));
    EXPECT_TRUE(read.mEntries[0].mhTextures[1].GetObjectName().IsEmpty());
    EXPECT_EQ(read.mEntries[0].mhTextures[2].GetObjectName(), Symbol("hull_dir.d3dtx"));

    ConsoleCapture console;  // cut inside the entry: refused
    MeshSceneLightmapData cut;
    // The entry fills bytes 8 to 55 of the 72.
    EXPECT_NE(ReadBytes(cut, image.Truncated(20)), eMetaOp_Succeed);
}

}  // namespace mesh_scene_lightmap_data_test
