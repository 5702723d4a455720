/*
 * Keeps a light-probe mesh and its probe values as raw byte blocks, finds the cell around a point,
 * and reads or writes it all through the meta system. The stored counts fix the size of each raw
 * block, so the member pass comes first and the block after it. FindTetrahedron walks from cell to
 * cell inside the mesh block, using the hull root solvers and TriangleWeights for cells on the
 * outside. Both serialize operations end in SerializeRawBlock, which sizes and fills a ProbeBlock.
 */
#include "scene/LightProbeData.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "core/console/ErrorMacros.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "core/text/SymbolTable.h"

namespace {

constexpr std::align_val_t kProbeAlignment{32};

}  // namespace

// Assignment frees the current block first, so the members must already hold their empty values
// when this body runs.
ProbeBlock::ProbeBlock(const ProbeBlock& other) {
    *this = other;
}

ProbeBlock& ProbeBlock::operator=(const ProbeBlock& other) {
    // The self test is needed because Allocate frees the old bytes, which would then be the source
    // too. An empty source leaves this block empty, and so does a failed allocation: the former
    // contents are not kept.
    if (this != &other && Allocate(other.mSize) && mSize > 0)
        std::memcpy(mpData, other.mpData, mSize);
    return *this;
}

bool ProbeBlock::Allocate(uint64_t size) {
    Free();
    if (size == 0)
        return true;
    // The alignment given here must be the one given to operator delete in Free. With nothrow a
    // failure comes back as null, and the block stays empty.
    mpData = static_cast<unsigned char*>(::operator new(size, kProbeAlignment, std::nothrow));
    if (mpData == nullptr)
        return false;
    std::memset(mpData, 0, size);
    // Set only once the memory exists, so a nonzero mSize implies a non-null mpData.
    mSize = size;
    return true;
}

void ProbeBlock::Free() {
    if (mpData != nullptr)
        ::operator delete(mpData, kProbeAlignment);
    // Resetting both fields makes a second Free do nothing.
    mpData = nullptr;
    mSize = 0;
}

bool ProbeBlock::operator==(const ProbeBlock& other) const {
    // Equal sizes are established first, and two empty blocks compare equal without handing their
    // null pointers to memcmp.
    return mSize == other.mSize && (mSize == 0 || std::memcmp(mpData, other.mpData, mSize) == 0);
}

uint64_t TetrahedralMeshData::GetRawSize() const {
    if (mTetrahedraCount < 0 || mVertexCount < 0)
        return 0;
    // Widened before multiplying: 100 million cells of 72 bytes are 7.2 billion bytes, beyond 32
    // bits. Negative counts were turned away above because the cast would make them huge.
    return static_cast<uint64_t>(mTetrahedraCount) * kTetrahedronBytes +
           static_cast<uint64_t>(mVertexCount) * kVertexBytes;
}

namespace {

// One 72-byte tetrahedral cell: three matrix rows, the neighbours across the faces opposite
// each point, the four point indices.
struct TetrahedronCell {
    // In an inner cell the first three columns turn an offset from the fourth point into weights.
    // In a hull cell each row, with its fourth column added, yields one coefficient of the
    // polynomial solved for t.
    float mRows[3][4];
    int32_t mNeighbours[4];
    // A fourth index of 0xFFFE or 0xFFFF is no point but marks a hull cell, solved by the
    // quadratic or the cubic respectively.
    uint16_t mPoints[4];
};
// Cells are copied straight out of the raw block, so the struct must match the stored size: 48
// bytes of rows, 16 of neighbours, 8 of points.
static_assert(sizeof(TetrahedronCell) == TetrahedralMeshData::kTetrahedronBytes);

constexpr float kNoRoot = 3.4028235e38f;

// The smallest of `roots` not below -1e-6; kNoRoot when none qualifies.
float SmallestRootFrom(const float* roots, int count) {
    float best = kNoRoot;
    // The finite test drops the results of a division by zero. With k0 = 0, k1 = -2, k2 = 4 the
    // quadratic offers infinity and 2, and 2 is taken.
    for (int i = 0; i < count; ++i)
        if (std::isfinite(roots[i]) && roots[i] >= -1e-6f && roots[i] < best)
            best = roots[i];
    return best;
}

// k0 t^2 + k1 t + k2 = 0 in the stable form; 0 without two distinct real roots.
float HullQuadraticRoot(float k0, float k1, float k2) {
    const float discriminant = k1 * k1 - 4.0f * k0 * k2;
    // Written as a negation so that a NaN discriminant also returns 0.
    if (!(discriminant > 0.0f))
        return 0.0f;
    const float sign = k1 > 0.0f ? 1.0f : (k1 < 0.0f ? -1.0f : 0.0f);
    // The root carries the sign of k1, so the two terms add up rather than cancel. For t^2 - 3t +
    // 2 the discriminant is 1 and q is 2, giving the roots 2 and 1, of which 1 is returned.
    const float q = -(k1 + sign * std::sqrt(discriminant)) / 2.0f;
    const float roots[2] = {q / k0, k2 / q};
    return SmallestRootFrom(roots, 2);
}

// t^3 + k0 t^2 + k1 t + k2 = 0 (Cardano, the trigonometric form for three real roots, a
// discriminant of magnitude below 1e-6 taken as zero); a qualifying root below 0 becomes 0.
float HullCubicRoot(float k0, float k1, float k2) {
    const double a = k0, b = k1, c = k2;
    // Substituting t = s - a/3 removes the squared term and leaves s^3 + p s + q = 0; `shift`
    // converts each s back to t.
    const double p = b - a * a / 3.0;
    const double q = 2.0 * a * a * a / 27.0 - a * b / 3.0 + c;
    const double discriminant = q * q / 4.0 + p * p * p / 27.0;
    const double shift = -a / 3.0;
    float roots[3];
    int count = 0;
    if (std::fabs(discriminant) < 1e-6) {
        // A repeated root: t^3 - 6t^2 + 9t - 4 has p = -3, q = -2 and u = 1, so with a shift of 2
        // the candidates are 4 and 1.
        const double u = std::cbrt(-q / 2.0);
        roots[count++] = static_cast<float>(2.0 * u + shift);
        roots[count++] = static_cast<float>(-u + shift);
    } else if (discriminant > 0.0) {
        const double root = std::sqrt(discriminant);
        roots[count++] = static_cast<float>(std::cbrt(-q / 2.0 + root) + std::cbrt(-q / 2.0 - root) + shift);
    } else {
        // A negative discriminant requires p < 0, so r is real and not zero. For the roots 1, 2
        // and 3, p is -1, q is 0 and phi is pi/2, and the loop yields 3, 1 and 2.
        const double r = std::sqrt(-p / 3.0);
        // Rounding can carry the quotient just past 1 or -1, where acos would return NaN.
        const double phi = std::acos(std::clamp(-q / (2.0 * r * r * r), -1.0, 1.0));
        for (int k = 0; k < 3; ++k)
            roots[count++] = static_cast<float>(2.0 * r * std::cos((phi + 2.0 * std::numbers::pi * k) / 3.0) + shift);
    }
    return std::max(SmallestRootFrom(roots, count), 0.0f);
}

// Barycentric weights of p in the triangle a, b, c by the dot-product method.
void TriangleWeights(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, float (&w)[4]) {
    const Vector3 e1 = b - a, e2 = c - a, d = p - a;
    const float d11 = Vector3::Dot(e1, e1), d22 = Vector3::Dot(e2, e2), d12 = Vector3::Dot(e1, e2);
    const float d1 = Vector3::Dot(d, e1), d2 = Vector3::Dot(d, e2);
    // This is the squared length of the cross product of the edges, so the triangle must have an
    // area.
    const float denominator = d11 * d22 - d12 * d12;
    w[1] = (d1 * d22 - d2 * d12) / denominator;
    w[2] = (d2 * d11 - d1 * d12) / denominator;
    // The weights sum to 1, and a point off the plane gets those of its projection. With a at the
    // origin, b = (1,0,0), c = (0,1,0) and p = (0.25,0.5,3) they are 0.25, 0.25 and 0.5.
    w[0] = 1.0f - w[1] - w[2];
    w[3] = 0.0f;
}

}  // namespace

void TetrahedralMeshData::GetCellPoints(int32_t cell, uint16_t (&points)[4]) const {
    // On these refusals `points` keeps what the caller put there.
    if (cell < 0 || cell >= mTetrahedraCount || mRaw.GetData() == nullptr || GetRawSize() > mRaw.GetSize())
        return;
    TetrahedronCell c;
    std::memcpy(&c, mRaw.GetData() + static_cast<uint64_t>(cell) * kTetrahedronBytes, sizeof(c));
    // For a hull cell the fourth entry is the marker, so it must not be used as a vertex index.
    std::memcpy(points, c.mPoints, sizeof(points));
}

// Walks from `start` towards the point: each step weighs the point in the current cell and, if a
// weight is negative, crosses the face opposite the corner with the lowest one. The result can lie
// outside the cell range, so it must be checked before use. Without usable data it is 0 and
// `weights` is left alone.
int32_t TetrahedralMeshData::FindTetrahedron(const Vector3& point, float (&weights)[4], int32_t start) const {
    const int32_t count = mTetrahedraCount;
    if (count <= 0 || mVertexCount < 0 || mRaw.GetData() == nullptr || GetRawSize() > mRaw.GetSize())
        return 0;
    const unsigned char* cells = mRaw.GetData();
    // The cells are followed by all positions, then by all rays, 12 bytes each. With 10 cells and
    // 4 vertices the positions start at byte 720 and the rays at byte 768.
    const unsigned char* points = cells + static_cast<uint64_t>(count) * kTetrahedronBytes;
    const unsigned char* rays = points + static_cast<uint64_t>(mVertexCount) * 12;
    const auto read = [](const unsigned char* base, uint16_t index) {
        Vector3 out;
        std::memcpy(&out.x, base + static_cast<uint64_t>(index) * 12, 4);
        std::memcpy(&out.y, base + static_cast<uint64_t>(index) * 12 + 4, 4);
        std::memcpy(&out.z, base + static_cast<uint64_t>(index) * 12 + 8, 4);
        return out;
    };
    const auto row = [&point](const float (&r)[4]) { return point.x * r[0] + point.y * r[1] + point.z * r[2]; };
    int32_t current = start < 0 || start >= count ? 0 : start;
    int32_t previous = current;
    int32_t next = current;
    // The mesh has only `count` cells, so a longer walk would be revisiting one; the bound stops
    // it circling forever.
    for (int32_t step = 0; step < count; ++step) {
        TetrahedronCell cell;
        std::memcpy(&cell, cells + static_cast<uint64_t>(current) * kTetrahedronBytes, sizeof(cell));
        const bool hull = cell.mPoints[3] >= 0xFFFE;
        for (int i = 0; i < (hull ? 3 : 4); ++i)
            if (cell.mPoints[i] >= mVertexCount)
                return current;  // stored data naming no point: the walk ends here
        float w[4];
        if (!hull) {
            // Offsets are taken from the fourth point, so a query exactly there gives the weights
            // 0, 0, 0, 1.
            const Vector3 d = point - read(points, cell.mPoints[3]);
            for (int i = 0; i < 3; ++i)
                w[i] = d.x * cell.mRows[i][0] + d.y * cell.mRows[i][1] + d.z * cell.mRows[i][2];
            w[3] = 1.0f - w[0] - w[1] - w[2];
        } else {
            const Vector3 a = read(points, cell.mPoints[0]);
            const Vector3 b = read(points, cell.mPoints[1]);
            const Vector3 c = read(points, cell.mPoints[2]);
            // The point is behind the hull triangle, on the negative side of its normal. The
            // made-up weights have their minimum at index 3, which sends the walk through the
            // fourth neighbour.
            if (Vector3::Dot(point - a, Vector3::Cross(b - a, c - a)) < 0.0f) {
                w[0] = 0.0f, w[1] = 0.0f, w[2] = 0.0f, w[3] = -1.0f;
            } else {
                const float k0 = row(cell.mRows[0]) + cell.mRows[0][3];
                const float k1 = row(cell.mRows[1]) + cell.mRows[1][3];
                const float k2 = row(cell.mRows[2]) + cell.mRows[2][3];
                // t is how far the three corners are moved along their rays before the point is
                // weighed in the triangle they then form.
                const float t = cell.mPoints[3] == 0xFFFE ? HullQuadraticRoot(k0, k1, k2) : HullCubicRoot(k0, k1, k2);
                TriangleWeights(point, a + read(rays, cell.mPoints[0]) * t, b + read(rays, cell.mPoints[1]) * t,
                                c + read(rays, cell.mPoints[2]) * t, w);
            }
        }
        // Copied before any test, so each return below leaves the weights of the last cell
        // evaluated.
        std::memcpy(weights, w, sizeof(w));
        // Negated comparisons let a NaN weight end the walk instead of steering it.
        if (!(w[0] < 0.0f) && !(w[1] < 0.0f) && !(w[2] < 0.0f) && !(w[3] < 0.0f))
            return current;
        // Picks the lowest weight, a tie going to the higher index. Weights of -0.2, 0.5, -0.4 and
        // 1.1 choose face 2.
        int face = 3;
        if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
            face = 0;
        else if (w[1] < w[2] && w[1] < w[3])
            face = 1;
        else if (w[2] < w[3])
            face = 2;
        next = cell.mNeighbours[face];
        // Two neighbours can each point to the other when the point lies near their shared face;
        // the current cell is then accepted despite a negative weight.
        if (next == previous)
            return current;  // the walk would go straight back
        if (next < 0 || next >= count)
            return next;  // a neighbour outside the cells: the caller refuses it
        previous = current;
        current = next;
    }
    return next;
}

// Writing uses the size the block has and ignores `size`; reading trusts `size`, which callers
// derive from counts already read.
int SerializeRawBlock(MetaStream* stream, ProbeBlock& block, uint64_t size, const char* what) {
    if (stream->IsWriting()) {
        if (block.GetSize() > 0)
            stream->SerializeBytes(block.GetData(), static_cast<uint32_t>(block.GetSize()));
        return eMetaOp_Succeed;
    }
    // Tested before allocating, so a corrupt count cannot request a huge block. The 32-bit limit
    // comes from the length passed to SerializeBytes.
    KV_FAIL_COND_V_MSG(size > stream->GetBytesLeft() || size > UINT32_MAX, eMetaOp_Fail,
                       "Meta stream '%s': %llu bytes of %s announced, but only %llu bytes follow",
                       SymbolTable::NameOf(stream->GetName()).c_str(), static_cast<unsigned long long>(size), what,
                       static_cast<unsigned long long>(stream->GetBytesLeft()));
    if (!block.Allocate(size))
        return eMetaOp_OutOfMemory;
    if (size > 0 && !stream->SerializeBytes(block.GetData(), static_cast<uint32_t>(size)))
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

int SerializePackedMesh(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData,
                        const PackedMeshFields& fields) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Writing resets the build state in the object itself, not in a copy.
    if (stream->IsWriting())
        *fields.mpBuildState = 0;
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // Valid only after the member pass, which fills the counts when reading.
    const int32_t first = *fields.mpFirstCount;
    const int32_t second = *fields.mpSecondCount;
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
    // These are the counts and record sizes GetRawSize uses, so a block read here has the length
    // the cell lookups require.
    const PackedMeshFields fields{&mesh.mTetrahedraCount,     &mesh.mVertexCount,
                                  &mesh.mBuildState,          &mesh.mRaw,
                                  TetrahedralMeshData::kTetrahedronBytes, TetrahedralMeshData::kVertexBytes,
                                  "tetrahedral mesh data", "a tetrahedral mesh", "tetrahedra"};
    return SerializePackedMesh(pObj, pClassDesc, pMember, pUserData, fields);
}

// Probe 74: written as version 2; the member pass, then the probe block (version 2 and later).
int ProbeSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& probes = *static_cast<LightProbeData*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWriting())
        probes.mVersion = LightProbeData::kCurrentVersion;
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // An object read into again may still hold probes from before, hence the Free.
    if (!stream->IsWriting() && probes.mVersion < LightProbeData::kCurrentVersion) {
        // Probe data of the older layout carries no probe block.
        probes.mProbeData.Free();
        return eMetaOp_Succeed;
    }
    // The mesh is one of the members, so its vertex count is known only after the pass above; the
    // block has one record per vertex.
    const uint64_t vertices = static_cast<uint64_t>(probes.mTetrahedralMeshData.mVertexCount);
    return SerializeRawBlock(stream, probes.mProbeData, vertices * LightProbeData::kProbeBytes, "probe data");
}

// For this operation the user data is a String, not a stream.
int ProbeSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    static_cast<LightProbeData*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

void DescribeMesh(MetaClassDescription* desc) {
    // Only the two counts are described; MeshSerialize handles the raw block and the build state
    // itself.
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

}  // namespace

MetaClassDescription* MetaTypeDescriptor<TetrahedralMeshData>::Get() {
    return MetaBuildDescription<TetrahedralMeshData>(&DescribeMesh);
}
MetaClassDescription* MetaTypeDescriptor<LightProbeData>::Get() {
    return MetaBuildDescription<LightProbeData>(&DescribeProbes);
}
