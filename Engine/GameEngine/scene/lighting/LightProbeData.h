#pragma once
// Light probes ("probe"): a scene's baked lighting samples at the vertices of a tetrahedral
// mesh: the stored form, and the sample at a point (the cell around it found by the mesh's
// walk, its corner probes blended with the point's weights).
//
// Stored layouts, in member order, each followed by a raw block written with SerializeBytes:
//   LightProbeData       mName (String), mVersion (int32, written as 2), mTetrahedralMeshData;
//                        then 56 bytes of probe data per mesh vertex
//   TetrahedralMeshData  mTetrahedraCount, mVertexCount (int32); then the tetrahedra (72 bytes
//                        each), one 12-byte record per vertex and a second 12-byte record per
//                        vertex
// Reading checks the counts against the bytes that follow before it allocates a block.
//
// Older probe resources are read and converted (their type's old layout comes from its schema):
//   version 1  mName, mVersion, mTetrahedraCount, mProbeCount (int32); then the mesh's raw
//              block for those counts and the probe block
//   version 0  mName, mVersion and the arrays mTetrahedra (DCArray<LightProbeData::Tetrahedra>),
//              mVertices, mHullRays (DCArray<Vector3>), mProbeSH (DCArray<LightProbeData::ProbeSH>)
// A probe record (56 bytes) holds nine int16 coefficients of red, then green, then blue, and an
// int16 0; a coefficient x is stored as clamp(x / 32, -1, 1) x 32767 truncated.
// Probe data that names cells or points beyond its counts, or a version above 2, is refused.
#include <cstddef>
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/SArray.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/String.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class MetaStream;

// A raw block of bytes, 32-byte aligned; copies copy the bytes.
class ProbeBlock {
public:
    ProbeBlock() = default;
    ProbeBlock(const ProbeBlock& other);
    ProbeBlock& operator=(const ProbeBlock& other);
    ~ProbeBlock() { Free(); }

    // Replaces the block by `size` zeroed bytes; false, with an empty block, without memory.
    bool Allocate(uint64_t size);
    void Free();
    unsigned char* GetData() const { return mpData; }
    uint64_t GetSize() const { return mSize; }
    bool operator==(const ProbeBlock& other) const;

private:
    unsigned char* mpData = nullptr;
    uint64_t mSize = 0;
};

// Writes `block` whole, or reads `size` bytes into it after checking them against what the
// stream has left (`what` names the data in the message). 1, 0 (truncated or a failed read)
// or 3 (no memory).
int SerializeRawBlock(MetaStream* stream, ProbeBlock& block, uint64_t size, const char* what);

// A mesh packed in one raw block: two counts (members of its description), the block, whose
// size is the counts times their record sizes, and a build state that is not stored.
struct PackedMeshFields {
    const int32_t* mpFirstCount;
    const int32_t* mpSecondCount;
    int32_t* mpBuildState;
    ProbeBlock* mpRaw;
    uint64_t mFirstBytes;
    uint64_t mSecondBytes;
    const char* mpWhat;       // names the block in messages: "tetrahedral mesh data"
    const char* mpMeshName;   // and the mesh: "a tetrahedral mesh"
    const char* mpFirstName;  // and what the first count counts: "tetrahedra"
};

class MetaClassDescription;
struct MetaMemberRecord;

// Operation 74 of such a mesh: the member pass (the counts), then the block. Writing resets
// the build state; reading refuses negative counts and checks the block's size against the
// bytes that follow before it allocates. The member pass's result, or the block's failure.
int SerializePackedMesh(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData,
                        const PackedMeshFields& fields);

class TetrahedralMeshData {
public:
    static constexpr uint64_t kTetrahedronBytes = 72;
    static constexpr uint64_t kVertexBytes = 24;  // two 12-byte records per vertex

    // The raw block's size for the current counts, in 64 bits; 0 for negative counts.
    uint64_t GetRawSize() const;

    // The walk from cell `start` (0 when outside the cells) to the cell holding `point`: each
    // cell's four weights are tested and the walk crosses the face opposite the smallest,
    // never straight back to the cell it came from, at most once per cell count. An inner
    // cell's weights come from its three rows; a hull cell's from the triangle its three
    // points reach along their hull rays where the point's plane crosses them (the fourth
    // weight 0), or (0, 0, 0, -1) on the inner side of its face. The last cell's weights go
    // to `weights`. A neighbour outside the cells ends the walk and is answered as it is; a
    // cell naming a point outside the points ends it there. 0, weights untouched, without
    // cells.
    int32_t FindTetrahedron(const Vector3& point, float (&weights)[4], int32_t start) const;
    // The four point indices of cell `cell` (the fourth 0xFFFE or 0xFFFF in a hull cell); left
    // as they are for an index outside the cells.
    void GetCellPoints(int32_t cell, uint16_t (&points)[4]) const;

    int32_t mTetrahedraCount = 0;
    int32_t mVertexCount = 0;
    ProbeBlock mRaw;
    int32_t mBuildState = 0;  // not stored; reset when written
};

// The light at a point, as a render object keeps it between samples: nine spherical-harmonic
// coefficient vectors (red, green, blue, and a fourth component left 0), the point's weights in
// its cell and the cell, where the next sample's walk starts.
struct LightProbeSample {
    float mCoefficients[9][4] = {};
    float mWeights[4] = {};
    int32_t mTetrahedron = 0;
};

class LightProbeData {
public:
    static constexpr int32_t kCurrentVersion = 2;
    static constexpr uint64_t kProbeBytes = 56;
    // A stored coefficient v stands for v x kCoefficientScale (32767 stands for 32).
    static constexpr float kCoefficientScale = 32.0f / 32767.0f;

    // A cell of the oldest layout: its points (-2 and -1 mark a hull cell's fourth point), its
    // neighbours and its weight matrix (identity by default).
    struct alignas(16) Tetrahedra {
        SArray<int32_t, 4> mPointIndex;
        SArray<int32_t, 4> mNeighbourIndex;
        Matrix4 mMatrix;
    };
    // A probe of the oldest layout: nine coefficients a colour channel.
    struct ProbeSH {
        SArray<float, 9> mRed;
        SArray<float, 9> mGreen;
        SArray<float, 9> mBlue;
    };
    // What the members of older layouts read into.
    struct LegacyBundle {
        DCArray<Tetrahedra> mTetrahedra;
        DCArray<Vector3> mVertices;
        DCArray<Vector3> mHullRays;
        DCArray<ProbeSH> mProbeSH;
        int32_t mTetrahedraCount = 0;
        int32_t mProbeCount = 0;
    };

    // The stream's handler for members the type no longer declares, with the bundle as user
    // data: "mTetrahedra", "mVertices", "mHullRays" and "mProbeSH" read into the bundle's
    // arrays, "mTetrahedraCount" and "mProbeCount" into its counts. True when the member was
    // one of these and read.
    static bool ReadLegacyMember(MetaStream* stream, const SerializedVersionInfo::MemberDesc& member, void* pBundle);
    // Builds the mesh and probe blocks of version 0 from the bundle, or reads the raw blocks of
    // version 1 for the bundle's counts; marks the stream converted. 1, 0 for damaged data
    // (with a console line) or 3 without memory.
    int ConvertLegacy(MetaStream* stream, LegacyBundle& bundle);
    // Replaces the probe block by `count` zeroed records; false without memory.
    bool AllocateProbeSH(int32_t count);
    // The 56-byte record of `probe`.
    static void PackProbeSH(unsigned char* pOutRecord, const ProbeSH& probe);
    // Whether every cell names points and neighbours within the counts (a hull cell's fourth
    // point 0xFFFE or 0xFFFF, a neighbour -1 for none); a console line names the first that
    // does not.
    bool ValidateCells(MetaStream* stream) const;

    // Empties the mesh and the probes; name and version stay.
    void Clear();
    // The light at `point` into `sample`: the cell is found from the sample's cell, the nine
    // coefficient vectors are cleared, and the cell's probes (three in a hull cell) are added
    // with their weights, a negative weight counting as 0. Outside every cell the coefficients
    // stay 0 and the weights and cell are kept; else the weights (as found) and cell are stored.
    void ComputeSample(const Vector3& point, LightProbeSample& sample) const;
    // Coefficient `k` (0 to 8) of a 56-byte probe record: (red, green, blue) scaled, and 1.
    static void DecodeProbeCoefficient(const unsigned char* pRecord, float (&out)[4], int32_t k);

    String mName;
    int32_t mVersion = 0;  // until read; writing stores kCurrentVersion
    TetrahedralMeshData mTetrahedralMeshData;
    ProbeBlock mProbeData;
};

KV_META_CLASS_NAME(TetrahedralMeshData)
KV_META_CLASS_NAME(LightProbeData)
KV_META_STRUCT_NAME(LightProbeData::Tetrahedra)
KV_META_STRUCT_NAME(LightProbeData::ProbeSH)
KV_META_DECLARE_TYPE(TetrahedralMeshData)
KV_META_DECLARE_TYPE(LightProbeData)
KV_META_DECLARE_TYPE(LightProbeData::Tetrahedra)
KV_META_DECLARE_TYPE(LightProbeData::ProbeSH)
