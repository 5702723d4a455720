// Light probe resources: the current layout's cell checks and version refusal, the probe
// records, and the two older layouts read through their schemas and converted (version 0's
// arrays, version 1's counted raw blocks), from bytes written by hand; and the light sampled at
// a point from the cell around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaStream.h"
#include "scene/lighting/LightProbeData.h"
#include "core/text/SymbolTable.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace light_probe_data_test {

using namespace layouttest;

namespace {

constexpr uint32_t kVersion0Crc = 0x0BADF00D;
constexpr uint32_t kVersion1Crc = 0x0BADF001;

std::map<std::string, Bytes> gSchemaFiles;

Ptr<MetaStreamStorage> OpenSchema(const String& name) {
    auto found = gSchemaFiles.find(name.c_str());
    return found != gSchemaFiles.end() ? metatest::MakeStorage(found->second) : nullptr;
}

template <class T>
uint64_t CrcOf() {
    return GetTypeDescription<T>()->mHash.GetCRC();
}

template <class T>
void AddCurrent(ByteWriter& out) {
    out.U64(CrcOf<T>()).U32(GetTypeDescription<T>()->GetSerializedVersionInfo()->mVersionCrc);
}

// A stream whose version table holds LightProbeData at `probeVersion` and every other type
// of the probe layouts at its current version.
Bytes Stream(const Bytes& main, uint32_t probeVersion) {
    ByteWriter out;
    out.Text("6VSM").U32(static_cast<uint32_t>(main.size())).U32(0).U32(0).I32(11);
    out.U64(CrcOf<LightProbeData>()).U32(probeVersion);
    AddCurrent<String>(out);
    AddCurrent<int>(out);
    AddCurrent<float>(out);
    AddCurrent<Vector3>(out);
    AddCurrent<Matrix4>(out);
    AddCurrent<LightProbeData::Tetrahedra>(out);
    AddCurrent<LightProbeData::ProbeSH>(out);
    AddCurrent<DCArray<LightProbeData::Tetrahedra>>(out);
    AddCurrent<DCArray<LightProbeData::ProbeSH>>(out);
    AddCurrent<DCArray<Vector3>>(out);
    return out.Append(main).Get();
}

struct SchemaMember {
    const char* mpName;
    uint64_t mTypeCrc;
    bool mbBlocked;
};

// The schema file of an older LightProbeData layout.
void AddSchema(uint32_t version, std::initializer_list<SchemaMember> members) {
    ByteWriter main;
    main.I32(-1).U32(1).U64(CrcOf<LightProbeData>()).U32(version).I32(64).U8('1').I32(int32_t(members.size()));
    for (const SchemaMember& m : members)
        main.Str(m.mpName).U64(m.mTypeCrc).I32(4).U8(m.mbBlocked ? '1' : '0').U32(0);
    ByteWriter file;
    file.Text("6VSM").U32(static_cast<uint32_t>(main.Get().size())).U32(0).U32(0).I32(0).Append(main.Get());
    gSchemaFiles[SerializedVersionInfo::GetFileName(CrcOf<LightProbeData>(), version, false).c_str()] = file.Get();
}

ByteWriter& I16(ByteWriter& out, int16_t v) { return out.Raw(&v, 2); }

// One version-0 cell: points, neighbours, then the matrix row by row.
void LegacyCell(ByteWriter& out, const int32_t (&points)[4], const int32_t (&neighbours)[4], float matrixBase) {
    out.I32(20);
    for (int32_t p : points)
        out.I32(p);
    out.I32(20);
    for (int32_t n : neighbours)
        out.I32(n);
    for (int k = 0; k < 16; ++k)
        out.F32(matrixBase + float(k));
}

// A version-0 probe resource of `probes` probes and `cells` cells; probe 0's red coefficients
// are 40, -0.5, 0.25 and then 0, the others (j, -j, 0...) per channel; cell c names points
// c % probes ... and for odd c is a hull cell (fourth point -2).
Bytes Version0Main(int32_t probes, int32_t cells, int32_t vertices, int32_t badPoint = -100) {
    ByteWriter out;
    out.I32(9).Str("p").I32(0);
    out.I32(8 + 104 * cells).I32(cells);
    for (int32_t c = 0; c < cells; ++c) {
        int32_t points[4] = {c % probes, (c + 1) % probes, (c + 2) % probes, c % 2 == 1 ? -2 : (c + 3) % probes};
        if (c == 0 && badPoint != -100)
            points[1] = badPoint;
        LegacyCell(out, points, {-1, (c + 1) % cells, -1, c}, 100.0f * float(c));
    }
    for (int pass = 0; pass < 2; ++pass) {  // points, then hull rays
        out.I32(8 + 12 * vertices).I32(vertices);
        for (int32_t j = 0; j < vertices; ++j)
            out.F32(float(j)).F32(float(pass)).F32(-float(j));
    }
    out.I32(8 + 120 * probes).I32(probes);
    for (int32_t j = 0; j < probes; ++j)
        for (int channel = 0; channel < 3; ++channel) {
            out.I32(40);
            for (int i = 0; i < 9; ++i) {
                float value = i == 0 ? float(j) : (i == 1 ? -float(j) : 0.0f);
                if (j == 0 && channel == 0)
                    value = i == 0 ? 40.0f : (i == 1 ? -0.5f : (i == 2 ? 0.25f : 0.0f));
                out.F32(value);
            }
        }
    return out.Get();
}

int16_t Coefficient(const LightProbeData& probes, int32_t probe, int channel, int i) {
    int16_t value;
    std::memcpy(&value, probes.mProbeData.GetData() + 56 * probe + 18 * channel + 2 * i, 2);
    return value;
}

class LightProbeDataLayout : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterIntrinsicSerialize();
        gSchemaFiles.clear();
        SerializedVersionInfo::SetFileOpener(&OpenSchema);
        const uint64_t string = CrcOf<String>(), integer = CrcOf<int>();
        AddSchema(kVersion0Crc, {{"mName", string, true},
                                 {"mVersion", integer, false},
                                 {"mTetrahedra", CrcOf<DCArray<LightProbeData::Tetrahedra>>(), true},
                                 {"mVertices", CrcOf<DCArray<Vector3>>(), true},
                                 {"mHullRays", CrcOf<DCArray<Vector3>>(), true},
                                 {"mProbeSH", CrcOf<DCArray<LightProbeData::ProbeSH>>(), true}});
        AddSchema(kVersion1Crc, {{"mName", string, true},
                                 {"mVersion", integer, false},
                                 {"mTetrahedraCount", integer, false},
                                 {"mProbeCount", integer, false}});
    }
    void TearDown() override { SerializedVersionInfo::SetFileOpener(nullptr); }
};

// A valid current resource of two cells and five probes.
LightProbeData CurrentProbes() {
    LightProbeData probes;
    probes.mName = "q";
    TetrahedralMeshData& mesh = probes.mTetrahedralMeshData;
    mesh.mTetrahedraCount = 2;
    mesh.mVertexCount = 5;
    EXPECT_TRUE(mesh.mRaw.Allocate(mesh.GetRawSize()));
    EXPECT_TRUE(probes.AllocateProbeSH(5));
    const int32_t neighbours[2][4] = {{-1, -1, -1, 1}, {-1, -1, -1, 0}};
    const uint16_t points[2][4] = {{0, 1, 2, 3}, {1, 2, 4, 0xFFFF}};
    for (int cell = 0; cell < 2; ++cell) {
        std::memcpy(mesh.mRaw.GetData() + 72 * cell + 48, neighbours[cell], 16);
        std::memcpy(mesh.mRaw.GetData() + 72 * cell + 64, points[cell], 8);
    }
    return probes;
}

}  // namespace

TEST(LightProbeData, ProbeRecordsPackBySixteenBits) {
    LightProbeData::ProbeSH probe;
    const float red[9] = {40.0f, -0.5f, 32.0f, -32.0f, -40.0f, 1.0f, 0.0f, -1e-9f, 16.0f};
    for (int i = 0; i < 9; ++i) {
        probe.mRed[i] = red[i];
        probe.mGreen[i] = float(i);
        probe.mBlue[i] = -float(i) * 0.5f;
    }
    unsigned char record[56];
    std::memset(record, 0xCC, sizeof(record));
    LightProbeData::PackProbeSH(record, probe);
    ByteWriter expected;
    for (int16_t v : {32767, -511, 32767, -32767, -32767, 1023, 0, 0, 16383})
        I16(expected, v);
    for (int i = 0; i < 9; ++i)
        I16(expected, static_cast<int16_t>(float(i) / 32.0f * 32767.0f));
    for (int i = 0; i < 9; ++i)
        I16(expected, static_cast<int16_t>(-float(i) * 0.5f / 32.0f * 32767.0f));
    I16(expected, 0);
    EXPECT_EQ(Bytes(record, record + 56), expected.Get());
}

TEST_F(LightProbeDataLayout, VersionZeroArraysConvertIntoBlocks) {
    LightProbeData probes;
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(Stream(Version0Main(5, 12, 5), kVersion0Crc)),
                                     eMetaStream_Read, MetaStreamOpenParams{}));
    ASSERT_EQ(Meta_SerializeFull(&stream, &probes, GetTypeDescription<LightProbeData>()), eMetaOp_Succeed);
    EXPECT_NE(stream.GetFlags() & eMetaStreamFlag_Converted, 0u);
    stream.Close();
    EXPECT_EQ(probes.mName, String("p"));
    EXPECT_EQ(probes.mVersion, 0);
    const TetrahedralMeshData& mesh = probes.mTetrahedralMeshData;
    EXPECT_EQ(mesh.mVertexCount, 5);
    EXPECT_EQ(mesh.mTetrahedraCount, 12);
    EXPECT_EQ(probes.mProbeData.GetSize(), 280u);
    EXPECT_EQ(mesh.mRaw.GetSize(), 12u * 72 + 5 * 24);
    // 40 saturates, -0.5 truncates towards zero.
    EXPECT_EQ(Coefficient(probes, 0, 0, 0), 32767);
    EXPECT_EQ(Coefficient(probes, 0, 0, 1), -511);
    EXPECT_EQ(Coefficient(probes, 0, 0, 2), 255);
    EXPECT_EQ(Coefficient(probes, 3, 2, 1), static_cast<int16_t>(-3.0f / 32.0f * 32767.0f));
    // Cell 1: row i is column i of the matrix, the hull marker -2 becomes 0xFFFE.
    const unsigned char* cell = mesh.mRaw.GetData() + 72;
    float row0[4];
    std::memcpy(row0, cell, 16);
    EXPECT_EQ(row0[0], 100.0f);
    EXPECT_EQ(row0[1], 104.0f);
    EXPECT_EQ(row0[3], 112.0f);
    int32_t neighbours[4];
    std::memcpy(neighbours, cell + 48, 16);
    EXPECT_EQ(neighbours[1], 2);
    EXPECT_EQ(neighbours[3], 1);
    uint16_t points[4];
    std::memcpy(points, cell + 64, 8);
    EXPECT_EQ(points[0], 1);
    EXPECT_EQ(points[3], 0xFFFE);
    uint16_t cellPoints[4];
    mesh.GetCellPoints(1, cellPoints);
    EXPECT_EQ(cellPoints[2], 3);
    // Points then hull rays follow the cells.
    float point3[3], ray3[3];
    std::memcpy(point3, mesh.mRaw.GetData() + 12 * 72 + 3 * 12, 12);
    std::memcpy(ray3, mesh.mRaw.GetData() + 12 * 72 + 5 * 12 + 3 * 12, 12);
    EXPECT_EQ(point3[0], 3.0f);
    EXPECT_EQ(point3[1], 0.0f);
    EXPECT_EQ(ray3[1], 1.0f);

    // Written back as version 2, and read back the same.
    const StreamImage image = WriteImage(probes);
    EXPECT_EQ(probes.mVersion, 2);
    LightProbeData again;
    ASSERT_EQ(ReadBytes(again, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(again.mVersion, 2);
    EXPECT_EQ(again.mTetrahedralMeshData.mRaw, mesh.mRaw);
    EXPECT_EQ(again.mProbeData, probes.mProbeData);
}

TEST_F(LightProbeDataLayout, DamagedVersionZeroDataIsRefused) {
    { // A 32-bit point index that does not fit 16 bits; the stream is named as it is known.
        const bool made = !SymbolTable::Exists() && SymbolTable::Create();
        SymbolTable::RegisterName("memory.test");
        ConsoleCapture console;
        LightProbeData probes;
        EXPECT_EQ(ReadBytes(probes, Stream(Version0Main(5, 3, 5, 70000), kVersion0Crc)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("Meta stream 'memory.test': light probe cell 0 names point 70000, which 16 bits "
                                     "cannot hold"));
        if (made)
            SymbolTable::Destroy();
    }
    { // Fewer points than probes: no read past the points.
        ConsoleCapture console;
        LightProbeData probes;
        EXPECT_EQ(ReadBytes(probes, Stream(Version0Main(5, 3, 4), kVersion0Crc)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("with 5 probes but 4 points"));
    }
    { // A point index that fits 16 bits but lies beyond the probes.
        ConsoleCapture console;
        LightProbeData probes;
        EXPECT_EQ(ReadBytes(probes, Stream(Version0Main(5, 3, 5, 9), kVersion0Crc)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("light probe cell 0 names point 9"));
    }
}

TEST_F(LightProbeDataLayout, VersionOneReadsCountedBlocks) {
    const LightProbeData current = CurrentProbes();
    Bytes mesh(current.mTetrahedralMeshData.mRaw.GetData(), current.mTetrahedralMeshData.mRaw.GetData() + 264);
    Bytes probeBlock(280, 0);
    probeBlock[0] = 0x34;
    probeBlock[279] = 0x12;
    const auto main = [&](int32_t cells, int32_t probes) {
        return ByteWriter().I32(9).Str("v").I32(1).I32(cells).I32(probes).Append(mesh).Append(probeBlock).Get();
    };
    LightProbeData probes;
    ASSERT_EQ(ReadBytes(probes, Stream(main(2, 5), kVersion1Crc)), eMetaOp_Succeed);
    EXPECT_EQ(probes.mVersion, 1);
    EXPECT_EQ(probes.mTetrahedralMeshData.mTetrahedraCount, 2);
    EXPECT_EQ(probes.mTetrahedralMeshData.mVertexCount, 5);
    EXPECT_EQ(probes.mTetrahedralMeshData.mRaw, current.mTetrahedralMeshData.mRaw);
    ASSERT_EQ(probes.mProbeData.GetSize(), 280u);
    EXPECT_EQ(probes.mProbeData.GetData()[279], 0x12);

    { // Counts far beyond the data (72 per cell and 24 per probe pass 32 bits): refused before
      // any block is allocated.
        ConsoleCapture console;
        LightProbeData bad;
        EXPECT_EQ(ReadBytes(bad, Stream(main(0x7FFFFFFF, 0x7FFFFFFF), kVersion1Crc)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("bytes of light probe data announced"));
        EXPECT_EQ(bad.mTetrahedralMeshData.mRaw.GetSize(), 0u);
        EXPECT_EQ(bad.mProbeData.GetSize(), 0u);
    }
    { // Negative counts.
        ConsoleCapture console;
        LightProbeData bad;
        EXPECT_EQ(ReadBytes(bad, Stream(main(-1, 5), kVersion1Crc)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("with -1 cells and 5 probes"));
    }
}

TEST_F(LightProbeDataLayout, CurrentDataWithBadCellsOrVersionsIsRefused) {
    LightProbeData probes = CurrentProbes();
    const StreamImage image = WriteImage(probes);
    // mName (9 bytes), mVersion, the mesh's block size and counts, then the raw block.
    const size_t version = 9, raw = 9 + 4 + 12;
    {
        LightProbeData read;
        ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    }
    const struct {
        const char* mpWhat;
        size_t mOffset;
        int32_t mValue;
        int mBytes;
        const char* mpMessage;
    } rows[] = {
        {"a point beyond the probes", raw + 64 + 2, 5, 2, "cell 0 names point 5"},
        {"a hull marker on an inner point", raw + 72 + 64, 0xFFFE, 2, "cell 1 names point 65534"},
        {"a neighbour beyond the cells", raw + 48 + 4, 2, 4, "neighbour 2 of 5 points and 2 cells"},
        {"a neighbour below -1", raw + 72 + 48, -2, 4, "neighbour -2"},
        {"version 3", version, 3, 4, "light probe data of version 3"},
        {"version -1", version, -1, 4, "light probe data of version -1"},
    };
    // The messages name the stream as it is known, not by its Symbol's number.
    const bool made = !SymbolTable::Exists() && SymbolTable::Create();
    SymbolTable::RegisterName("memory.test");
    for (const auto& row : rows) {
        Bytes main = image.mMain;
        std::memcpy(main.data() + row.mOffset, &row.mValue, size_t(row.mBytes));
        ConsoleCapture console;
        LightProbeData bad;
        EXPECT_EQ(ReadBytes(bad, image.With(main)), eMetaOp_Fail) << row.mpWhat;
        EXPECT_TRUE(console.Contains(row.mpMessage)) << row.mpWhat;
        EXPECT_TRUE(console.Contains("Meta stream 'memory.test': light probe")) << row.mpWhat;
    }
    if (made)
        SymbolTable::Destroy();

    // No probes: an empty probe block.
    LightProbeData empty;
    empty.mName = "e";
    const StreamImage emptyImage = WriteImage(empty);
    LightProbeData read;
    ASSERT_EQ(ReadBytes(read, emptyImage.With(emptyImage.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mProbeData.GetSize(), 0u);
    EXPECT_EQ(read.mTetrahedralMeshData.mVertexCount, 0);
}

}  // namespace light_probe_data_test

namespace light_probe_sample_test {

// One inner cell over points 0 (1, 0, 0), 1 (0, 1, 0), 2 (0, 0, 1), 3 (0, 0, 0) whose weights
// are x, y, z and 1 - x - y - z, and across its face x = 0 a hull cell over points 3, 2, 1
// with rays along -x (the plane at parameter t is x = -t). With `selfBound` the inner cell is
// the only one and every face leads back to it, so a point outside it keeps its negative
// weights. Probe p's coefficient k of colour c holds 100 p + 10 c + k.
LightProbeData SampleProbes(bool selfBound = false) {
    struct CellBytes {
        float mRows[3][4];
        int32_t mNeighbours[4];
        uint16_t mPoints[4];
    };
    const CellBytes cells[2] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
         {selfBound ? 0 : 1, selfBound ? 0 : -1, selfBound ? 0 : -2, selfBound ? 0 : -3},
         {0, 1, 2, 3}},
        {{{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}}, {-4, -5, -6, 0}, {3, 2, 1, 0xFFFE}},
    };
    const float points[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const float rays[12] = {0, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0};
    LightProbeData data;
    TetrahedralMeshData& mesh = data.mTetrahedralMeshData;
    mesh.mTetrahedraCount = selfBound ? 1 : 2;
    mesh.mVertexCount = 4;
    EXPECT_TRUE(mesh.mRaw.Allocate(mesh.GetRawSize()));
    unsigned char* raw = mesh.mRaw.GetData();
    for (int i = 0; i < mesh.mTetrahedraCount; ++i)
        std::memcpy(raw + 72 * i, &cells[i], 72);
    const uint64_t pointsAt = 72 * static_cast<uint64_t>(mesh.mTetrahedraCount);
    std::memcpy(raw + pointsAt, points, sizeof(points));
    std::memcpy(raw + pointsAt + 48, rays, sizeof(rays));
    EXPECT_TRUE(data.mProbeData.Allocate(4 * LightProbeData::kProbeBytes));
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 9; ++k) {
                const int16_t value = static_cast<int16_t>(100 * p + 10 * c + k);
                std::memcpy(data.mProbeData.GetData() + 56 * p + 18 * c + 2 * k, &value, 2);
            }
    return data;
}

// What probes `corners` give with `weights` (negative ones as 0), as the blend adds them.
float Expected(const int (&corners)[4], const float (&weights)[4], int count, int colour, int k) {
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += static_cast<float>(100 * corners[i] + 10 * colour + k) *
               (std::max(weights[i], 0.0f) * LightProbeData::kCoefficientScale);
    return sum;
}

}  // namespace light_probe_sample_test

TEST(LightProbeData, SamplesBlendTheCellsProbesWithTheirWeights) {
    using namespace light_probe_sample_test;
    const LightProbeData data = SampleProbes();
    struct Case {
        const char* mpWhat;
        Vector3 mPoint;
        int32_t mCell;
        int mCorners[4];
        int mCount;
        float mWeights[4];
    };
    const Case kCases[] = {
        {"at probe 0", {1, 0, 0}, 0, {0, 1, 2, 3}, 4, {1, 0, 0, 0}},
        {"inside", {0.1f, 0.2f, 0.3f}, 0, {0, 1, 2, 3}, 4, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"beyond the hull: three probes", {-2, 0.25f, 0.25f}, 1, {3, 2, 1, 0}, 3, {0.5f, 0.25f, 0.25f, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mpWhat);
        LightProbeSample sample;
        data.ComputeSample(c.mPoint, sample);
        ASSERT_EQ(sample.mTetrahedron, c.mCell);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(sample.mWeights[i], c.mWeights[i], 1e-6f);
        for (int k = 0; k < 9; ++k) {
            for (int colour = 0; colour < 3; ++colour)
                EXPECT_NEAR(sample.mCoefficients[k][colour], Expected(c.mCorners, sample.mWeights, c.mCount, colour, k),
                            1e-5f);
            EXPECT_EQ(sample.mCoefficients[k][3], 0.0f);
        }
    }
    {  // Outside every cell: nothing blended, the last weights and cell kept.
        LightProbeSample sample;
        data.ComputeSample(Vector3(0.1f, 0.2f, 0.3f), sample);
        data.ComputeSample(Vector3(2, 2, 2), sample);
        EXPECT_EQ(sample.mTetrahedron, 0);
        EXPECT_NEAR(sample.mWeights[3], 0.4f, 1e-6f);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(sample.mCoefficients[k][0], 0.0f);
    }
    {  // Slightly outside the only cell: its negative weights count as 0, and are stored as found.
        const LightProbeData bound = SampleProbes(true);
        LightProbeSample sample;
        bound.ComputeSample(Vector3(1.1f, -0.05f, 0.0f), sample);
        ASSERT_EQ(sample.mTetrahedron, 0);
        EXPECT_NEAR(sample.mWeights[1], -0.05f, 1e-6f);
        const int corners[4] = {0, 1, 2, 3};
        EXPECT_NEAR(sample.mCoefficients[4][2], Expected(corners, sample.mWeights, 4, 2, 4), 1e-5f);
        EXPECT_NEAR(sample.mCoefficients[4][2], 1.1f * 24.0f * LightProbeData::kCoefficientScale, 1e-5f);
    }
}

TEST(LightProbeData, CoefficientsDecodeByTheStoredScale) {
    unsigned char record[56] = {};
    const int16_t red = 32767, green = -32768, blue = 3;
    std::memcpy(record + 2 * 4, &red, 2);
    std::memcpy(record + 18 + 2 * 4, &green, 2);
    std::memcpy(record + 36 + 2 * 4, &blue, 2);
    float out[4];
    LightProbeData::DecodeProbeCoefficient(record, out, 4);
    EXPECT_EQ(out[0], 32.0f);
    EXPECT_NEAR(out[1], -32.000977f, 1e-5f);
    EXPECT_NEAR(out[2], 3.0f * 32.0f / 32767.0f, 1e-9f);
    EXPECT_EQ(out[3], 1.0f);

    // New data is empty and of version 0 until it is read (a write stores the current one).
    const LightProbeData fresh;
    EXPECT_EQ(fresh.mVersion, 0);
    EXPECT_TRUE(fresh.mName.empty());
    EXPECT_EQ(fresh.mProbeData.GetSize(), 0u);

    LightProbeData data = light_probe_sample_test::SampleProbes();
    data.mName = "cove";
    data.mVersion = 2;
    data.Clear();
    EXPECT_EQ(data.mTetrahedralMeshData.mTetrahedraCount, 0);
    EXPECT_EQ(data.mProbeData.GetSize(), 0u);
    EXPECT_STREQ(data.mName.c_str(), "cove");
    EXPECT_EQ(data.mVersion, 2);  // name and version stay
    LightProbeSample sample;
    data.ComputeSample(Vector3(0.1f, 0.2f, 0.3f), sample);  // no cells: nothing, no crash
    EXPECT_EQ(sample.mCoefficients[0][0], 0.0f);
}
