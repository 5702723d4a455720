// The game-data tool's light-probe sources: probes with their colour and the cells between
// them become the probe resource's mesh (each cell's weight rows, neighbours across its faces
// and corners, then the points) and its probe records; statements it does not know, cells
// naming probes it does not have and flat cells are refused by line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LightProbeSource.h"
#include "support/engine/LayoutTestSupport.h"
#include "PropertySetSource.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/lighting/LightProbeData.h"

namespace light_probe_source_test {

namespace {

void Floats(std::vector<uint8_t>& out, std::initializer_list<float> values) {
    for (float value : values) {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        out.insert(out.end(), bytes, bytes + 4);
    }
}

void Words(std::vector<uint8_t>& out, std::initializer_list<int32_t> values) {
    for (int32_t value : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

std::vector<uint8_t> Bytes(const ProbeBlock& block) {
    return std::vector<uint8_t>(block.GetData(), block.GetData() + block.GetSize());
}

}  // namespace

// Two cells on the face of probes 0, 1 and 2 (on the axes, in the plane x + y + z = 1): the
// corner of the axes (probe 3 at the origin) and the cell beyond that face (probe 4 at (1, 1, 1)).
TEST(LightProbeSource, CellsNeighboursPointsAndProbes) {
    const char* text = "# two cells\n"
                       "probe 1 0 0 1 0.5 -0.5\nprobe 0 1 0 0 0 0\nprobe 0 0 1 0 0 0\nprobe 0 0 0 0 0 0\n"
                       "probe 1 1 1 40 0 0\n"
                       "cell 0 1 2 3\ncell 0 1 2 4\n";
    LightProbeData probes;
    std::string error;
    ASSERT_TRUE(BuildLightProbesFromText(text, "harbour.probe", probes, &error)) << error;
    EXPECT_EQ(probes.mName, String("harbour.probe"));
    EXPECT_EQ(probes.mTetrahedralMeshData.mTetrahedraCount, 2);
    EXPECT_EQ(probes.mTetrahedralMeshData.mVertexCount, 5);

    std::vector<uint8_t> mesh;
    // Cell 0: offsets from probe 3 are the axes themselves, so the rows are the identity's.
    // Across the face opposite its fourth point lies cell 1.
    Floats(mesh, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    Words(mesh, {-1, -1, -1, 1});
    mesh.insert(mesh.end(), {0, 0, 1, 0, 2, 0, 3, 0});
    // Cell 1: the offsets from probe 4 are (0, -1, -1), (-1, 0, -1) and (-1, -1, 0), whose
    // inverse has 0.5 on its diagonal and -0.5 elsewhere.
    Floats(mesh, {0.5f, -0.5f, -0.5f, 0, -0.5f, 0.5f, -0.5f, 0, -0.5f, -0.5f, 0.5f, 0});
    Words(mesh, {-1, -1, -1, 0});
    mesh.insert(mesh.end(), {0, 0, 1, 0, 2, 0, 4, 0});
    Floats(mesh, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    mesh.resize(mesh.size() + 5 * 12, 0);  // no hull rays
    EXPECT_EQ(Bytes(probes.mTetrahedralMeshData.mRaw), mesh);

    // Probe records: coefficient 0 of each channel, x / 32 x 32767 truncated (40 saturates).
    std::vector<uint8_t> records(5 * 56, 0);
    auto put = [&](int32_t probe, int32_t channel, int16_t value) {
        std::memcpy(records.data() + 56 * probe + 18 * channel, &value, 2);
    };
    put(0, 0, 1023);
    put(0, 1, 511);
    put(0, 2, -511);
    put(4, 0, 32767);
    EXPECT_EQ(Bytes(probes.mProbeData), records);

    // The rows and neighbours find the points: (0.2, 0.2, 0.2) lies in cell 0, (0.6, 0.6, 0.6)
    // beyond the face in cell 1, whose walk crosses from cell 0 (its fourth weight -0.8).
    LightProbeSample sample;
    probes.ComputeSample(Vector3(0.2f, 0.2f, 0.2f), sample);
    EXPECT_EQ(sample.mTetrahedron, 0);
    EXPECT_NEAR(sample.mWeights[3], 0.4f, 1e-5f);
    probes.ComputeSample(Vector3(0.6f, 0.6f, 0.6f), sample);
    EXPECT_EQ(sample.mTetrahedron, 1);
    EXPECT_NEAR(sample.mWeights[0], 0.2f, 1e-5f);
    EXPECT_NEAR(sample.mWeights[3], 0.4f, 1e-5f);
}

TEST(LightProbeSource, RefusesWhatItCannotBuild) {
    const struct {
        const char* mpText;
        const char* mpError;
    } cases[] = {
        {"probe 0 0 0 1 1 1\nlight 1\n", "line 2: unknown statement 'light'"},
        {"probe 0 0 0 1 1\n", "line 1: expected: probe <x> <y> <z> <r> <g> <b>"},
        {"probe 0 0 0 1 1 1 1\n", "line 1: expected: probe <x> <y> <z> <r> <g> <b>"},
        {"probe 0 0 0 1 1 1\ncell 0 1 2 3\n", "line 2: no probe 1 above this line"},
        {"probe 0 0 0 1 1 1\nprobe 1 0 0 1 1 1\ncell 0 1 1 0\n", "line 3: a cell names probe 1 twice"},
        {"probe 0 0 0 1 1 1\ncell 0 1 2\n", "line 2: expected: cell <a> <b> <c> <d>"},
        {"probe 0 0 0 0 0 0\nprobe 1 0 0 0 0 0\nprobe 2 0 0 0 0 0\nprobe 0 1 0 0 0 0\ncell 0 1 2 3\n",
         "cell 0 is flat"},
        {"probe 0 0 0 1 1 1\n", "the probes have no cell"},
    };
    for (const auto& c : cases) {
        LightProbeData probes;
        std::string error;
        EXPECT_FALSE(BuildLightProbesFromText(c.mpText, "bad.probe", probes, &error)) << c.mpText;
        EXPECT_EQ(error, c.mpError) << c.mpText;
    }
}

}  // namespace light_probe_source_test

namespace light_probe_source_test {

// A scene's set names its probe resource by handle ("probe" statements of the property-set
// sources); another kind of file is refused.
class LightProbeSourceSets : public layouttest::StoredLayoutTest {};

TEST_F(LightProbeSourceSets, NameTheirProbesByHandle) {
    PropertySet set;
    std::string error;
    ASSERT_TRUE(ApplyPropertySetStatement("probe LightEnv Probe Data = harbour.probe", set, &error)) << error;
    const Handle<LightProbeData>* probes = set.GetKeyValue<Handle<LightProbeData>>(Symbol("LightEnv Probe Data"), false);
    ASSERT_NE(probes, nullptr);
    EXPECT_EQ(probes->GetObjectName(), Symbol("harbour.probe"));
    EXPECT_FALSE(ApplyPropertySetStatement("probe LightEnv Probe Data = harbour.prop", set, &error));
    EXPECT_EQ(error, "probe: a .probe resource name expected");
}

}  // namespace light_probe_source_test
