/*
 * Loads, converts, checks and samples light probe data: a tetrahedral mesh packed as raw bytes,
 * and one record of 16-bit colour coefficients for each mesh vertex. Reading starts with the
 * member pass, which diverts members of older layouts into a bundle. The raw blocks are then
 * filled from the stream or the bundle, and the cell indices are checked against the counts. The
 * blocks carry no sizes of their own, so the counts must be known before a block is sized or read.
 * Sampling walks from cell to cell toward the point, blends the corner probes and leaves the cell
 * in the sample as the next start.
 */
#include "scene/lighting/LightProbeData.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/console/ErrorMacros.h"
#include "core/math/numbers/NumericHelpers.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "core/text/SymbolTable.h"

namespace {

// Allocate and Free must pass the same alignment: memory from an aligned operator new may only go
// back through the matching aligned operator delete.
constexpr std::align_val_t kProbeAlignment{32};

}  // namespace

// The assignment frees the old block first, so mpData has to be null before this body runs.
ProbeBlock::ProbeBlock(const ProbeBlock& other) {
    *this = other;
}

ProbeBlock& ProbeBlock::operator=(const ProbeBlock& other) {
    // Assigning a block to itself must stop here, because Allocate would free the bytes about to
    // be copied. When the allocation fails the target is left empty rather than with its old
    // contents.
    if (this != &other && Allocate(other.mSize) && mSize > 0)
        std::memcpy(mpData, other.mpData, mSize);
    return *this;
}

// Drops the old contents before anything else, so a failed call leaves an empty block. Size 0
// succeeds with a null pointer.
bool ProbeBlock::Allocate(uint64_t size) {
    Free();
    if (size == 0)
        return true;
    mpData = static_cast<unsigned char*>(::operator new(size, kProbeAlignment, std::nothrow));
    if (mpData == nullptr)
        return false;
    std::memset(mpData, 0, size);
    // Set only once the memory exists, so a non-zero size implies a non-null pointer.
    mSize = size;
    return true;
}

void ProbeBlock::Free() {
    if (mpData != nullptr)
        ::operator delete(mpData, kProbeAlignment);
    // Resetting both members lets Free run again harmlessly, as Allocate does on an empty block.
    mpData = nullptr;
    mSize = 0;
}

bool ProbeBlock::operator==(const ProbeBlock& other) const {
    // Empty blocks compare equal without reaching memcmp, which must not be given their null
    // pointers.
    return mSize == other.mSize && (mSize == 0 || std::memcmp(mpData, other.mpData, mSize) == 0);
}

// A negative count gives 0, the same as an empty mesh. The counts are widened before multiplying,
// so large ones do not overflow 32 bits.
uint64_t TetrahedralMeshData::GetRawSize() const {
    if (mTetrahedraCount < 0 || mVertexCount < 0)
        return 0;
    return static_cast<uint64_t>(mTetrahedraCount) * kTetrahedronBytes +
           static_cast<uint64_t>(mVertexCount) * kVertexBytes;
}

namespace {

// One 72-byte tetrahedral cell: three matrix rows, the neighbours across the faces opposite
// each point, the four point indices.
struct TetrahedronCell {
    // Used in two ways. In an inner cell the first three columns turn the offset from the fourth
    // point into three weights; in a hull cell each whole row yields one polynomial coefficient
    // for the point.
    float mRows[3][4];
    // Entry i is the cell reached by leaving through the face opposite point i; -1 means there is
    // none.
    int32_t mNeighbours[4];
    // The fourth entry is 0xFFFE or 0xFFFF in a hull cell, which has only three real points; the
    // marker also selects the quadratic or the cubic.
    uint16_t mPoints[4];
};
// Cells are copied whole to and from the raw block, so the struct may hold no padding: 48 + 16 + 8
// = 72 bytes.
static_assert(sizeof(TetrahedronCell) == TetrahedralMeshData::kTetrahedronBytes);

// The largest finite float, so that a smaller finite root replaces it in the search.
constexpr float kNoRoot = 3.4028235e38f;

// The smallest of `roots` not below -1e-6; kNoRoot when none qualifies.
float SmallestRootFrom(const float* roots, int count) {
    float best = kNoRoot;
    // The tolerance keeps a root that rounding pushed just below 0: of -2, -5e-7 and 3 the answer
    // is -5e-7. NaN and infinite roots are passed over.
    for (int i = 0; i < count; ++i)
        if (std::isfinite(roots[i]) && roots[i] >= -1e-6f && roots[i] < best)
            best = roots[i];
    return best;
}

// The smallest root of k0 t^2 + k1 t + k2 = 0 not below -1e-6; 0 without two distinct real
// roots.
float HullQuadraticRoot(float k0, float k1, float k2) {
    float roots[2];
    if (!SolveQuadratic(k0, k1, k2, roots[0], roots[1]))
        return 0.0f;
    // A root between -1e-6 and 0 is returned as it is, whereas the cubic case raises it to 0.
    return SmallestRootFrom(roots, 2);
}

// The smallest root of t^3 + k0 t^2 + k1 t + k2 = 0 not below -1e-6; a qualifying root
// below 0 becomes 0.
float HullCubicRoot(float k0, float k1, float k2) {
    float roots[3];
    // The solver takes its coefficients from the constant term upward, hence the reversed order
    // and the leading 1. Only the first `count` roots are looked at afterwards.
    const int32_t count = SolveCubic(k2, k1, k0, 1.0f, roots[0], roots[1], roots[2]);
    return std::max(SmallestRootFrom(roots, count), 0.0f);
}

// Barycentric weights of p in the triangle a, b, c by the dot-product method.
void TriangleWeights(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, float (&w)[4]) {
    // Solves d = w1 e1 + w2 e2 by Cramer's rule, so a point off the plane gets the weights of its
    // projection. With a at the origin, b = (2,0,0), c = (0,2,0) and p = (0.5,1,7): d1 = 1, d2 =
    // 2, the denominator is 16, and the weights are 0.25, 0.25 and 0.5.
    const Vector3 e1 = b - a, e2 = c - a, d = p - a;
    const float d11 = Vector3::Dot(e1, e1), d22 = Vector3::Dot(e2, e2), d12 = Vector3::Dot(e1, e2);
    const float d1 = Vector3::Dot(d, e1), d2 = Vector3::Dot(d, e2);
    const float denominator = d11 * d22 - d12 * d12;
    w[1] = (d1 * d22 - d2 * d12) / denominator;
    w[2] = (d2 * d11 - d1 * d12) / denominator;
    w[0] = 1.0f - w[1] - w[2];
    // A hull cell has no fourth point. Zero passes the caller's inside test and is never the
    // smallest weight when another one is negative.
    w[3] = 0.0f;
}

}  // namespace

// Leaves `points` untouched when the cell is out of range or the block is shorter than the counts
// demand, so callers preset the array to values they can recognise.
void TetrahedralMeshData::GetCellPoints(int32_t cell, uint16_t (&points)[4]) const {
    if (cell < 0 || cell >= mTetrahedraCount || mRaw.GetData() == nullptr || GetRawSize() > mRaw.GetSize())
        return;
    TetrahedronCell c;
    std::memcpy(&c, mRaw.GetData() + static_cast<uint64_t>(cell) * kTetrahedronBytes, sizeof(c));
    std::memcpy(points, c.mPoints, sizeof(points));
}

// Walks through neighbouring cells: each step computes the point's weights in the current cell
// and, if one is negative, crosses the face with the smallest weight. The answer can be a
// neighbour value outside the cells, such as -1, so the caller must range-check it. `weights`
// receives those of the last cell evaluated.
int32_t TetrahedralMeshData::FindTetrahedron(const Vector3& point, float (&weights)[4], int32_t start) const {
    const int32_t count = mTetrahedraCount;
    // Without usable data the answer is 0 and `weights` keeps what the caller put there.
    if (count <= 0 || mVertexCount < 0 || mRaw.GetData() == nullptr || GetRawSize() > mRaw.GetSize())
        return 0;
    const unsigned char* cells = mRaw.GetData();
    // The block holds all cells, then all points, then all hull rays. With 2 cells and 5 vertices
    // the points start at byte 144 and the rays at byte 204.
    const unsigned char* points = cells + static_cast<uint64_t>(count) * kTetrahedronBytes;
    const unsigned char* rays = points + static_cast<uint64_t>(mVertexCount) * 12;
    const auto read = [](const unsigned char* base, uint16_t index) {
        Vector3 out;
        std::memcpy(&out.x, base + static_cast<uint64_t>(index) * 12, 4);
        std::memcpy(&out.y, base + static_cast<uint64_t>(index) * 12 + 4, 4);
        std::memcpy(&out.z, base + static_cast<uint64_t>(index) * 12 + 8, 4);
        return out;
    };
    // Covers only the x, y and z columns; the constant in the fourth column is added where the row
    // is used.
    const auto row = [&point](const float (&r)[4]) { return point.x * r[0] + point.y * r[1] + point.z * r[2]; };
    int32_t current = start < 0 || start >= count ? 0 : start;
    // Starting with previous equal to current makes a first cell that names itself as neighbour
    // end the walk at once.
    int32_t previous = current;
    int32_t next = current;
    // The step limit ends walks that circle through three or more cells, which the test against
    // `previous` does not catch.
    for (int32_t step = 0; step < count; ++step) {
        TetrahedronCell cell;
        std::memcpy(&cell, cells + static_cast<uint64_t>(current) * kTetrahedronBytes, sizeof(cell));
        const bool hull = cell.mPoints[3] >= 0xFFFE;
        // The fourth entry of a hull cell is a marker and not an index, so only three entries are
        // tested there.
        for (int i = 0; i < (hull ? 3 : 4); ++i)
            if (cell.mPoints[i] >= mVertexCount)
                return current;  // stored data naming no point: the walk ends here
        float w[4];
        if (!hull) {
            // The matrix works on the offset from the fourth point, and the weights sum to 1,
            // which gives the last one: 0.5, 0.25 and 0.5 leave -0.25, so the point lies beyond
            // face 3.
            const Vector3 d = point - read(points, cell.mPoints[3]);
            for (int i = 0; i < 3; ++i)
                w[i] = d.x * cell.mRows[i][0] + d.y * cell.mRows[i][1] + d.z * cell.mRows[i][2];
            w[3] = 1.0f - w[0] - w[1] - w[2];
        } else {
            const Vector3 a = read(points, cell.mPoints[0]);
            const Vector3 b = read(points, cell.mPoints[1]);
            const Vector3 c = read(points, cell.mPoints[2]);
            // A point behind the hull triangle, against its normal, does not belong to the outer
            // cell. The weight of -1 makes face 3 the smallest, so the walk leaves through the
            // triangle itself.
            if (Vector3::Dot(point - a, Vector3::Cross(b - a, c - a)) < 0.0f) {
                w[0] = 0.0f, w[1] = 0.0f, w[2] = 0.0f, w[3] = -1.0f;
            } else {
                // The coefficients of the polynomial in t, each linear in the point's position
                // plus a constant.
                const float k0 = row(cell.mRows[0]) + cell.mRows[0][3];
                const float k1 = row(cell.mRows[1]) + cell.mRows[1][3];
                const float k2 = row(cell.mRows[2]) + cell.mRows[2][3];
                const float t = cell.mPoints[3] == 0xFFFE ? HullQuadraticRoot(k0, k1, k2) : HullCubicRoot(k0, k1, k2);
                // Moving each corner by t along its ray brings the triangle out to the point, and
                // the weights are taken in that moved triangle.
                TriangleWeights(point, a + read(rays, cell.mPoints[0]) * t, b + read(rays, cell.mPoints[1]) * t,
                                c + read(rays, cell.mPoints[2]) * t, w);
            }
        }
        std::memcpy(weights, w, sizeof(w));
        // Phrased as "not below 0" so that a NaN weight also counts as inside and ends the walk
        // here.
        if (!(w[0] < 0.0f) && !(w[1] < 0.0f) && !(w[2] < 0.0f) && !(w[3] < 0.0f))
            return current;
        // Picks the smallest weight; the strict comparisons give a tie to the higher index. For
        // 0.5, -0.3, 0.8 and 0 that is face 1; for -0.2, -0.2, 0.9 and 0.5 it is face 1 as well.
        int face = 3;
        if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
            face = 0;
        else if (w[1] < w[2] && w[1] < w[3])
            face = 1;
        else if (w[2] < w[3])
            face = 2;
        next = cell.mNeighbours[face];
        // Two cells that each send the point to the other disagree only about their shared face,
        // so the current one is accepted although a weight may be slightly negative; ComputeSample
        // clamps it.
        if (next == previous)
            return current;  // the walk would go straight back
        if (next < 0 || next >= count)
            return next;  // a neighbour outside the cells: the caller refuses it
        previous = current;
        current = next;
    }
    return next;
}

// Writing uses the block's own size and ignores `size`; reading replaces the block with `size`
// bytes from the stream.
int SerializeRawBlock(MetaStream* stream, ProbeBlock& block, uint64_t size, const char* what) {
    if (stream->IsWriting()) {
        if (block.GetSize() > 0)
            stream->SerializeBytes(block.GetData(), static_cast<uint32_t>(block.GetSize()));
        return eMetaOp_Succeed;
    }
    // Tested before allocating, so a damaged count cannot ask for more memory than the stream
    // could fill. The 32-bit limit comes from the length cast for SerializeBytes.
    KV_FAIL_COND_V_MSG(size > stream->GetBytesLeft() || size > UINT32_MAX, eMetaOp_Fail,
                       "Meta stream '%s': %llu bytes of %s announced, but only %llu bytes follow",
                       SymbolTable::NameOf(stream->GetName()).c_str(), static_cast<unsigned long long>(size), what,
                       static_cast<unsigned long long>(stream->GetBytesLeft()));
    if (!block.Allocate(size))
        return eMetaOp_OutOfMemory;
    // An empty block has no buffer to read into, so the stream is not called for it.
    if (size > 0 && !stream->SerializeBytes(block.GetData(), static_cast<uint32_t>(size)))
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

int SerializePackedMesh(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData,
                        const PackedMeshFields& fields) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWriting())
        *fields.mpBuildState = 0;
    // The member pass has to come first: on reading it fills the counts that give the raw block
    // its size.
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    const int32_t first = *fields.mpFirstCount;
    const int32_t second = *fields.mpSecondCount;
    // A negative count must be refused before the cast below, which would turn it into a huge
    // unsigned value.
    KV_FAIL_COND_V_MSG(first < 0 || second < 0, eMetaOp_Fail, "Meta stream '%s': %s with %d %s and %d vertices",
                       SymbolTable::NameOf(stream->GetName()).c_str(), fields.mpMeshName, first, fields.mpFirstName,
                       second);
    const uint64_t size = static_cast<uint64_t>(first) * fields.mFirstBytes + static_cast<uint64_t>(second) * fields.mSecondBytes;
    const int raw = SerializeRawBlock(stream, *fields.mpRaw, size, fields.mpWhat);
    return raw != eMetaOp_Succeed ? raw : result;
}

namespace {

// Mesh 74: the member pass, then the raw block for the counts.
int MeshSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& mesh = *static_cast<TetrahedralMeshData*>(pObj);
    // The counts go in as pointers because the member pass inside SerializePackedMesh has yet to
    // fill them.
    const PackedMeshFields fields{&mesh.mTetrahedraCount,     &mesh.mVertexCount,
                                  &mesh.mBuildState,          &mesh.mRaw,
                                  TetrahedralMeshData::kTetrahedronBytes, TetrahedralMeshData::kVertexBytes,
                                  "tetrahedral mesh data", "a tetrahedral mesh", "tetrahedra"};
    return SerializePackedMesh(pObj, pClassDesc, pMember, pUserData, fields);
}

// Probe 74: written as version 2; the member pass with the legacy members going to a bundle,
// then the probe block (version 2) or the conversion of an older layout, and the cell checks.
int ProbeSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& probes = *static_cast<LightProbeData*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Set before the member pass, which writes the version out along with the other members.
    if (stream->IsWriting())
        probes.mVersion = LightProbeData::kCurrentVersion;
    LightProbeData::LegacyBundle bundle;
    stream->PushMissingMemberHandler(&LightProbeData::ReadLegacyMember, &bundle);
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    // Removed before the result is looked at, so the failing path does not leave the stream with a
    // pointer to the local bundle.
    stream->PopMissingMemberHandler();
    if (result != eMetaOp_Succeed)
        return result;
    if (stream->IsWriting())
        return SerializeRawBlock(stream, probes.mProbeData, probes.mProbeData.GetSize(), "probe data");
    KV_FAIL_COND_V_MSG(probes.mVersion < 0 || probes.mVersion > LightProbeData::kCurrentVersion, eMetaOp_Fail,
                       "Meta stream '%s': light probe data of version %d, which this engine cannot read",
                       SymbolTable::NameOf(stream->GetName()).c_str(), probes.mVersion);
    int read;
    if (probes.mVersion < LightProbeData::kCurrentVersion) {
        read = probes.ConvertLegacy(stream, bundle);
    } else {
        // There is one probe record per mesh vertex, so the size comes from the mesh that the
        // member pass has just read.
        const uint64_t vertices = static_cast<uint64_t>(probes.mTetrahedralMeshData.mVertexCount);
        read = SerializeRawBlock(stream, probes.mProbeData, vertices * LightProbeData::kProbeBytes, "probe data");
    }
    if (read != eMetaOp_Succeed)
        return read;
    // Runs after both branches, so converted cells are held to the same index rules as current
    // ones.
    return probes.ValidateCells(stream) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int ProbeSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    static_cast<LightProbeData*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// The records and the operation entry are static because the description refers to them after this
// function returns. The raw block is not listed as a member; MeshSerialize handles it after the
// member pass.
void DescribeMesh(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<TetrahedralMeshData>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &MeshSerialize);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mTetrahedraCount", KV_META_OFFSET_OF(TetrahedralMeshData, mTetrahedraCount),
                GetTypeDescription<int>());
    members.Add(sMembers[1], "mVertexCount", KV_META_OFFSET_OF(TetrahedralMeshData, mVertexCount),
                GetTypeDescription<int>());
}

void DescribeProbes(MetaClassDescription* desc) {
    // The array sizes have to match the number of entries added below.
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<LightProbeData>::kTable;
    desc->mpExt = "probe";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &ProbeSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SetName, &ProbeSetName);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(LightProbeData, mName), GetTypeDescription<String>());
    members.Add(sMembers[1], "mVersion", KV_META_OFFSET_OF(LightProbeData, mVersion), GetTypeDescription<int>());
    members.Add(sMembers[2], "mTetrahedralMeshData", KV_META_OFFSET_OF(LightProbeData, mTetrahedralMeshData),
                GetTypeDescription<TetrahedralMeshData>());
}

// Describes the unpacked cell of the version 0 layout, which ReadLegacyMember reads and
// ConvertLegacy packs.
void DescribeTetrahedra(MetaClassDescription* desc) {
    using Tetrahedra = LightProbeData::Tetrahedra;
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<Tetrahedra>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mPointIndex", KV_META_OFFSET_OF(Tetrahedra, mPointIndex),
                GetTypeDescription<SArray<int32_t, 4>>());
    members.Add(sMembers[1], "mNeighbourIndex", KV_META_OFFSET_OF(Tetrahedra, mNeighbourIndex),
                GetTypeDescription<SArray<int32_t, 4>>());
    members.Add(sMembers[2], "mMatrix", KV_META_OFFSET_OF(Tetrahedra, mMatrix), GetTypeDescription<Matrix4>());
}

void DescribeProbeSH(MetaClassDescription* desc) {
    using ProbeSH = LightProbeData::ProbeSH;
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<ProbeSH>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mRed", KV_META_OFFSET_OF(ProbeSH, mRed), GetTypeDescription<SArray<float, 9>>());
    members.Add(sMembers[1], "mGreen", KV_META_OFFSET_OF(ProbeSH, mGreen), GetTypeDescription<SArray<float, 9>>());
    members.Add(sMembers[2], "mBlue", KV_META_OFFSET_OF(ProbeSH, mBlue), GetTypeDescription<SArray<float, 9>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<TetrahedralMeshData>::Get() {
    return MetaBuildDescription<TetrahedralMeshData>(&DescribeMesh);
}
MetaClassDescription* MetaTypeDescriptor<LightProbeData>::Get() {
    return MetaBuildDescription<LightProbeData>(&DescribeProbes);
}
MetaClassDescription* MetaTypeDescriptor<LightProbeData::Tetrahedra>::Get() {
    return MetaBuildDescription<LightProbeData::Tetrahedra>(&DescribeTetrahedra);
}
MetaClassDescription* MetaTypeDescriptor<LightProbeData::ProbeSH>::Get() {
    return MetaBuildDescription<LightProbeData::ProbeSH>(&DescribeProbeSH);
}

// ---- Older layouts ------------------------------------------------------------------------

bool LightProbeData::ReadLegacyMember(MetaStream* stream, const SerializedVersionInfo::MemberDesc& member,
                                      void* pBundle) {
    // Returns true when the member was known and read into the bundle. An unknown name or a failed
    // read gives false.
    auto& bundle = *static_cast<LegacyBundle*>(pBundle);
    // Takes the type description from the bundle field it is given, so changing a field's type
    // changes how it is read.
    const auto read = [stream](auto& value) {
        using T = std::remove_reference_t<decltype(value)>;
        return Meta_SerializeFull(stream, &value, GetTypeDescription<T>()) == eMetaOp_Succeed;
    };
    if (member.mName == "mTetrahedra")
        return read(bundle.mTetrahedra);
    if (member.mName == "mVertices")
        return read(bundle.mVertices);
    if (member.mName == "mHullRays")
        return read(bundle.mHullRays);
    if (member.mName == "mProbeSH")
        return read(bundle.mProbeSH);
    if (member.mName == "mTetrahedraCount")
        return stream->SerializeInt32(&bundle.mTetrahedraCount);
    if (member.mName == "mProbeCount")
        return stream->SerializeInt32(&bundle.mProbeCount);
    return false;
}

// Room for `count` zeroed probe records; false for a negative count or when memory runs out.
bool LightProbeData::AllocateProbeSH(int32_t count) {
    if (count < 0)
        return false;
    return mProbeData.Allocate(static_cast<uint64_t>(count) * kProbeBytes);
}

// A record stores nine 16-bit values of red, then green, then blue, 18 bytes per channel. Values
// are scaled from the range -32 to 32 and clamped: 16 becomes 0.5 and is stored as 16383, while
// 100 is stored as 32767.
void LightProbeData::PackProbeSH(unsigned char* pOutRecord, const ProbeSH& probe) {
    const SArray<float, 9>* channels[3] = {&probe.mRed, &probe.mGreen, &probe.mBlue};
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 9; ++i) {
            // NaN packs as 0.
            const float scaled = std::clamp((*channels[channel])[i] / 32.0f, -1.0f, 1.0f);
            // std::clamp lets NaN through, and converting NaN to an integer is undefined, so it is
            // tested before the cast.
            const int16_t packed = std::isnan(scaled) ? 0 : static_cast<int16_t>(scaled * 32767.0f);
            std::memcpy(pOutRecord + 18 * channel + 2 * i, &packed, 2);
        }
    // The 27 values end at byte 54; the last two bytes are zeroed so that equal probes give equal
    // records.
    std::memset(pOutRecord + 54, 0, 2);
}

namespace {

// A legacy point index as the 16 bits a cell stores: -2 and -1 are the hull markers 0xFFFE and
// 0xFFFF; false for any other index that does not fit below them.
bool NarrowPointIndex(int32_t index, uint16_t& pOut) {
    if (index == -2 || index == -1) {
        pOut = static_cast<uint16_t>(index);
        return true;
    }
    // The largest ordinary index is 65533, since 65534 and 65535 would be read back as hull
    // markers.
    if (index < 0 || index >= 0xFFFE)
        return false;
    pOut = static_cast<uint16_t>(index);
    return true;
}

void PutProbeVector(unsigned char* out, const Vector3& v) {
    std::memcpy(out, &v.x, 4);
    std::memcpy(out + 4, &v.y, 4);
    std::memcpy(out + 8, &v.z, 4);
}

}  // namespace

// Turns an older layout into the current pair of blocks. Version 0 kept separate arrays, which are
// packed here; the later one already has packed blocks following in the stream and only keeps its
// counts in the bundle.
int LightProbeData::ConvertLegacy(MetaStream* stream, LegacyBundle& bundle) {
    TetrahedralMeshData& mesh = mTetrahedralMeshData;
    const String nameText = SymbolTable::NameOf(stream->GetName());
    const char* name = nameText.c_str();
    if (mVersion == 0) {
        const int32_t probes = bundle.mProbeSH.GetSize();
        const int32_t cells = bundle.mTetrahedra.GetSize();
        // The probe count becomes the vertex count, so each probe needs a point and a ray; surplus
        // points and rays are dropped.
        KV_FAIL_COND_V_MSG(bundle.mVertices.GetSize() < probes || bundle.mHullRays.GetSize() < probes, eMetaOp_Fail,
                           "Meta stream '%s': light probe data with %d probes but %d points and %d hull rays", name,
                           probes, bundle.mVertices.GetSize(), bundle.mHullRays.GetSize());
        mesh.mVertexCount = probes;
        mesh.mTetrahedraCount = cells;
        // GetRawSize reads the mesh counts, so they have to be assigned before this line.
        if (!AllocateProbeSH(probes) || !mesh.mRaw.Allocate(mesh.GetRawSize()))
            return eMetaOp_OutOfMemory;
        unsigned char* out = mesh.mRaw.GetData();
        for (int32_t c = 0; c < cells; ++c) {
            const Tetrahedra& t = bundle.mTetrahedra[c];
            TetrahedronCell cell;
            // The legacy matrix is indexed the other way round, so its first three columns become
            // the cell's rows.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 4; ++j)
                    cell.mRows[i][j] = t.mMatrix[j][i];
            for (int i = 0; i < 4; ++i) {
                cell.mNeighbours[i] = t.mNeighbourIndex[i];
                KV_FAIL_COND_V_MSG(!NarrowPointIndex(t.mPointIndex[i], cell.mPoints[i]), eMetaOp_Fail,
                                   "Meta stream '%s': light probe cell %d names point %d, which 16 bits cannot hold",
                                   name, c, t.mPointIndex[i]);
            }
            std::memcpy(out + static_cast<uint64_t>(c) * TetrahedralMeshData::kTetrahedronBytes, &cell, sizeof(cell));
        }
        // Points and rays go in the order and at the offsets that FindTetrahedron computes when it
        // reads them.
        unsigned char* points = out + static_cast<uint64_t>(cells) * TetrahedralMeshData::kTetrahedronBytes;
        unsigned char* rays = points + static_cast<uint64_t>(probes) * 12;
        for (int32_t j = 0; j < probes; ++j) {
            PackProbeSH(mProbeData.GetData() + static_cast<uint64_t>(j) * kProbeBytes, bundle.mProbeSH[j]);
            PutProbeVector(points + static_cast<uint64_t>(j) * 12, bundle.mVertices[j]);
            PutProbeVector(rays + static_cast<uint64_t>(j) * 12, bundle.mHullRays[j]);
        }
    } else {
        KV_FAIL_COND_V_MSG(bundle.mTetrahedraCount < 0 || bundle.mProbeCount < 0, eMetaOp_Fail,
                           "Meta stream '%s': light probe data with %d cells and %d probes", name,
                           bundle.mTetrahedraCount, bundle.mProbeCount);
        mesh.mTetrahedraCount = bundle.mTetrahedraCount;
        mesh.mVertexCount = bundle.mProbeCount;
        const uint64_t meshBytes = mesh.GetRawSize();
        const uint64_t probeBytes = static_cast<uint64_t>(bundle.mProbeCount) * kProbeBytes;
        // Both blocks are checked against what follows before either is allocated.
        KV_FAIL_COND_V_MSG(meshBytes + probeBytes > stream->GetBytesLeft(), eMetaOp_Fail,
                           "Meta stream '%s': %llu bytes of light probe data announced, but only %llu bytes follow",
                           name, static_cast<unsigned long long>(meshBytes + probeBytes),
                           static_cast<unsigned long long>(stream->GetBytesLeft()));
        const int meshRead = SerializeRawBlock(stream, mesh.mRaw, meshBytes, "tetrahedral mesh data");
        if (meshRead != eMetaOp_Succeed)
            return meshRead;
        const int probeRead = SerializeRawBlock(stream, mProbeData, probeBytes, "probe data");
        if (probeRead != eMetaOp_Succeed)
            return probeRead;
    }
    // Reached only when the conversion succeeded; the flag marks the stream as having delivered
    // converted data.
    stream->AddFlags(eMetaStreamFlag_Converted);
    return eMetaOp_Succeed;
}

bool LightProbeData::ValidateCells(MetaStream* stream) const {
    const TetrahedralMeshData& mesh = mTetrahedralMeshData;
    const int32_t cells = mesh.mTetrahedraCount;
    const int32_t points = mesh.mVertexCount;
    if (cells <= 0)
        return true;
    // Must precede the loop, which copies cells out of the block by count alone.
    KV_FAIL_COND_V_MSG(mesh.mRaw.GetSize() < mesh.GetRawSize(), false,
                       "Meta stream '%s': light probe mesh block smaller than its counts",
                       SymbolTable::NameOf(stream->GetName()).c_str());
    for (int32_t c = 0; c < cells; ++c) {
        TetrahedronCell cell;
        std::memcpy(&cell, mesh.mRaw.GetData() + static_cast<uint64_t>(c) * TetrahedralMeshData::kTetrahedronBytes,
                    sizeof(cell));
        // A hull cell's fourth entry is exempt from the point test. A neighbour may be -1 for
        // none, so with 10 cells the accepted values run from -1 to 9.
        const bool hull = cell.mPoints[3] >= 0xFFFE;
        for (int i = 0; i < 4; ++i) {
            const bool pointOk = (hull && i == 3) || cell.mPoints[i] < points;
            const bool neighbourOk = cell.mNeighbours[i] >= -1 && cell.mNeighbours[i] < cells;
            KV_FAIL_COND_V_MSG(!pointOk || !neighbourOk, false,
                               "Meta stream '%s': light probe cell %d names point %u and neighbour %d of %d points "
                               "and %d cells",
                               SymbolTable::NameOf(stream->GetName()).c_str(), c, cell.mPoints[i], cell.mNeighbours[i], points, cells);
        }
    }
    return true;
}

// ---- Sampling ------------------------------------------------------------------------------

void LightProbeData::Clear() {
    // The name and the version stay; only the mesh and the probes go.
    mTetrahedralMeshData.mTetrahedraCount = 0;
    mTetrahedralMeshData.mVertexCount = 0;
    mTetrahedralMeshData.mRaw.Free();
    mTetrahedralMeshData.mBuildState = 0;
    mProbeData.Free();
}

// Reads coefficient k, from 0 to 8, of each channel: for k = 2 the values lie at bytes 4, 22 and
// 40. The fourth output is fixed at 1.
void LightProbeData::DecodeProbeCoefficient(const unsigned char* pRecord, float (&out)[4], int32_t k) {
    int16_t values[3];
    for (int channel = 0; channel < 3; ++channel)
        std::memcpy(&values[channel], pRecord + 18 * channel + 2 * k, 2);
    out[0] = static_cast<float>(values[0]) * kCoefficientScale;
    out[1] = static_cast<float>(values[1]) * kCoefficientScale;
    out[2] = static_cast<float>(values[2]) * kCoefficientScale;
    out[3] = 1.0f;
}

void LightProbeData::ComputeSample(const Vector3& point, LightProbeSample& sample) const {
    const TetrahedralMeshData& mesh = mTetrahedralMeshData;
    // The last cell found is the first guess, which keeps the walk short for a point that moves
    // little. A stale index from a larger mesh falls back to 0.
    const int32_t start =
        sample.mTetrahedron >= 0 && sample.mTetrahedron < mesh.mTetrahedraCount ? sample.mTetrahedron : 0;
    // Seeded from the sample because the search may return without writing any weights.
    float weights[4] = {sample.mWeights[0], sample.mWeights[1], sample.mWeights[2], sample.mWeights[3]};
    const int32_t cell = mesh.FindTetrahedron(point, weights, start);
    // Cleared before the cell is checked, so a point with no cell gets zero coefficients while the
    // sample's old cell and weights remain.
    std::memset(sample.mCoefficients, 0, sizeof(sample.mCoefficients));
    if (cell < 0 || cell >= mesh.mTetrahedraCount)
        return;
    // Preset to markers, so a refused GetCellPoints call is not mistaken for four real corners.
    uint16_t corners[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    mesh.GetCellPoints(cell, corners);
    const int32_t cornerCount = corners[3] < 0xFFFE ? 4 : 3;
    const uint64_t probeCount = mProbeData.GetSize() / kProbeBytes;
    for (int32_t i = 0; i < cornerCount; ++i) {
        // A corner naming no stored probe adds nothing (damaged data is refused when read).
        if (corners[i] >= probeCount)
            continue;
        // Negative weights, left by the walk's early exits, count as 0. Folding the decoding scale
        // into the weight here saves a multiplication for each value.
        const float w = std::max(weights[i], 0.0f) * kCoefficientScale;
        const unsigned char* record = mProbeData.GetData() + static_cast<uint64_t>(corners[i]) * kProbeBytes;
        for (int k = 0; k < 9; ++k)
            for (int channel = 0; channel < 3; ++channel) {
                int16_t value;
                std::memcpy(&value, record + 18 * channel + 2 * k, 2);
                // The sample is indexed by coefficient and then channel, the reverse of the order
                // in the record.
                sample.mCoefficients[k][channel] += static_cast<float>(value) * w;
            }
    }
    std::memcpy(sample.mWeights, weights, sizeof(weights));
    sample.mTetrahedron = cell;
}
