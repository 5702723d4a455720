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
    // The two cells and a hull cell outside each of the six faces they do not share.
    EXPECT_EQ(probes.mTetrahedralMeshData.mTetrahedraCount, 8);
    EXPECT_EQ(probes.mTetrahedralMeshData.mVertexCount, 5);

    std::vector<uint8_t> mesh;
    // Cell 0: offsets from probe 3 are the axes themselves, so the rows are the identity's.
    // Across the face opposite its fourth point lies cell 1, across the others hull cells 2-4.
    Floats(mesh, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    Words(mesh, {2, 3, 4, 1});
    mesh.insert(mesh.end(), {0, 0, 1, 0, 2, 0, 3, 0});
    // Cell 1: the offsets from probe 4 are (0, -1, -1), (-1, 0, -1) and (-1, -1, 0), whose
    // inverse has 0.5 on its diagonal and -0.5 elsewhere.
    Floats(mesh, {0.5f, -0.5f, -0.5f, 0, -0.5f, 0.5f, -0.5f, 0, -0.5f, -0.5f, 0.5f, 0});
    Words(mesh, {5, 6, 7, 0});
    mesh.insert(mesh.end(), {0, 0, 1, 0, 2, 0, 4, 0});
    const std::vector<uint8_t> raw = Bytes(probes.mTetrahedralMeshData.mRaw);
    ASSERT_EQ(raw.size(), 8u * 72 + 5u * 24);
    EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + 144), mesh);
    // Hull cell 2 lies outside face (1, 2, 3), the plane x = 0, wound so that its normal points
    // away from cell 0; it leads back to cell 0 across its fourth face.
    std::vector<uint8_t> hull(raw.begin() + 2 * 72 + 48, raw.begin() + 3 * 72);
    int32_t back = 0;
    std::memcpy(&back, hull.data() + 12, 4);
    EXPECT_EQ(back, 0);
    uint16_t corners[4];
    std::memcpy(corners, hull.data() + 16, 8);
    EXPECT_GE(corners[3], 0xFFFE);
    std::vector<uint8_t> positions;
    Floats(positions, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 8 * 72, raw.begin() + 8 * 72 + 60), positions);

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
    // Beyond the hull (x < 0) the walk ends in a hull cell on the three probes of the face it
    // lies out from, whose weights are all there is.
    probes.ComputeSample(Vector3(-0.5f, 0.2f, 0.2f), sample);
    ASSERT_GE(sample.mTetrahedron, 2);
    EXPECT_GE(sample.mWeights[0], 0.0f);
    EXPECT_GE(sample.mWeights[1], 0.0f);
    EXPECT_GE(sample.mWeights[2], 0.0f);
    EXPECT_EQ(sample.mWeights[3], 0.0f);
    EXPECT_NEAR(sample.mWeights[0] + sample.mWeights[1] + sample.mWeights[2], 1.0f, 1e-4f);
    probes.mTetrahedralMeshData.GetCellPoints(sample.mTetrahedron, corners);
    EXPECT_EQ(corners[0] + corners[1] + corners[2], 1 + 2 + 3);
    EXPECT_EQ(sample.mCoefficients[0][0], 0.0f) << "probe 0 lies on the far side";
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
