/*
 * Locates the cell of a packed triangulation that holds a 2D point by walking from neighbour to
 * neighbour, and describes the type for serialization. Queries first check the counts against the
 * size of the raw block, because the offsets into it are computed from those counts. Three weights
 * steer the walk: when none is negative the cell is accepted, otherwise they rank the neighbours
 * to try next. Finite triangles and hull cells compute their weights differently but share that
 * rule.
 */
#include "animation/blending/DelaunayTriangleSet.h"

#include <cmath>
#include <cstring>
#include <set>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

uint64_t DelaunayTriangleSet::GetRawSize() const {
    if (mTriCount < 0 || mVertexCount < 0)
        return 0;
    // Widened before multiplying, so large counts do not wrap in 32 bits. For example, 4 cells and
    // 3 vertices take 4 * 20 + 3 * 16 = 128 bytes.
    return static_cast<uint64_t>(mTriCount) * kTriangleBytes + static_cast<uint64_t>(mVertexCount) * kVertexBytes;
}

void DelaunayTriangleSet::Clear() {
    mRaw.Free();
    mTriCount = 0;
    mVertexCount = 0;
    mBuildState = 0;
}

namespace {

// The fields take 18 bytes and alignment pads them to 20, which must stay equal to kTriangleBytes
// because cells are copied out by sizeof.
struct TriangleCell {
    int32_t mNeighbours[3];
    uint16_t mPoints[3];
};

struct Point2 {
    float x, y;
};

// Barycentric weights of p in the triangle a, b, c by the dot-product method; false when the
// triangle has no area.
void Barycentric2(Point2 p, Point2 a, Point2 b, Point2 c, float (&w)[3]) {
    const float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
    const float dx = p.x - a.x, dy = p.y - a.y;
    const float d11 = e1x * e1x + e1y * e1y, d22 = e2x * e2x + e2y * e2y, d12 = e1x * e2x + e1y * e2y;
    const float d1 = dx * e1x + dy * e1y, d2 = dx * e2x + dy * e2y;
    // This is the squared cross product of the two edges, so the weights do not depend on the
    // winding. For a (0,0), b (1,0), c (0,1) and p (0.25,0.5) they come out as 0.25, 0.25 and 0.5.
    const float denominator = d11 * d22 - d12 * d12;
    w[1] = (d1 * d22 - d2 * d12) / denominator;
    w[2] = (d2 * d11 - d1 * d12) / denominator;
    w[0] = 1.0f - w[1] - w[2];
}

// The parameter s where the ray from `origin` along `ray` meets the line through p along
// `direction`; false when they are parallel or either parameter is below -1e-6.
bool RayMeetsLine(Point2 origin, Point2 ray, Point2 p, Point2 direction, float* pS) {
    // origin + s ray = p + u direction
    const float det = ray.x * (-direction.y) - ray.y * (-direction.x);
    if (det > -1e-6f && det < 1e-6f)
        return false;
    const float rx = p.x - origin.x, ry = p.y - origin.y;
    // Cramer's rule on the two unknowns s and u. A negative u means the crossing lies behind p,
    // and the small tolerance still accepts a p that sits on the ray itself.
    const float s = (rx * (-direction.y) - ry * (-direction.x)) / det;
    const float u = (ray.x * ry - ray.y * rx) / det;
    if (s < -1e-6f || u < -1e-6f)
        return false;
    *pS = s;
    return true;
}

}  // namespace

void DelaunayTriangleSet::GetCellPoints(int32_t cell, uint16_t (&points)[3]) const {
    if (cell < 0 || cell >= mTriCount || mRaw.GetData() == nullptr || GetRawSize() > mRaw.GetSize())
        return;
    TriangleCell c;
    std::memcpy(&c, mRaw.GetData() + static_cast<uint64_t>(cell) * kTriangleBytes, sizeof(c));
    std::memcpy(points, c.mPoints, sizeof(points));
}

int32_t DelaunayTriangleSet::FindTriangle(float x, float y, float (&weights)[3], int32_t start, bool* pInside) const {
    if (pInside != nullptr)
        *pInside = true;
    const int32_t count = mTriCount;
    if (count <= 0 || mRaw.GetData() == nullptr || GetRawSize() > mRaw.GetSize())
        return 0;
    const unsigned char* cells = mRaw.GetData();
    const unsigned char* points = cells + static_cast<uint64_t>(count) * kTriangleBytes;
    // The rays follow the points as a second array, 8 bytes per entry, so one vertex index serves
    // both.
    const unsigned char* rays = points + static_cast<uint64_t>(mVertexCount) * 8;
    const auto read = [](const unsigned char* base, int32_t index) {
        Point2 out;
        std::memcpy(&out, base + static_cast<uint64_t>(index) * 8, sizeof(out));
        return out;
    };
    const Point2 p{x, y};
    int32_t current = start < 0 || start >= count ? 0 : start;
    int32_t previous = current;
    std::set<int32_t> visited;
    // Bounded by the cell count, so neighbour links that form a loop cannot keep the walk going
    // for ever.
    for (int32_t step = 0; step < count; ++step) {
        visited.insert(current);
        TriangleCell cell;
        std::memcpy(&cell, cells + static_cast<uint64_t>(current) * kTriangleBytes, sizeof(cell));
        bool badPoint = false;
        // The first two indices must name real points; the third may instead be 0xFFFE or 0xFFFF,
        // which marks a hull cell. This must precede the reads below, which use the indices as
        // offsets.
        for (int i = 0; i < 3; ++i)
            badPoint = badPoint || (cell.mPoints[i] >= mVertexCount && !(i == 2 && cell.mPoints[i] >= 0xFFFE));
        if (badPoint)
            return current;  // stored data naming no point: the walk ends here
        float w[3] = {0.0f, 0.0f, 0.0f};
        if (cell.mPoints[2] < 0xFFFE) {
            Barycentric2(p, read(points, cell.mPoints[0]), read(points, cell.mPoints[1]), read(points, cell.mPoints[2]), w);
            if (!(w[0] < 0.0f) && !(w[1] < 0.0f) && !(w[2] < 0.0f)) {
                std::memcpy(weights, w, sizeof(w));
                return current;
            }
        } else {
            if (pInside != nullptr)
                *pInside = false;
            const Point2 a = read(points, cell.mPoints[0]);
            const Point2 b = read(points, cell.mPoints[1]);
            // Tells which side of the hull edge p is on. With a (0,0) and b (1,0) the sum is -p.y,
            // so a point with positive y is on the triangulated side and gets -1 as third weight,
            // which sends the walk across the edge.
            if ((p.x - a.x) * (b.y - a.y) + (p.y - a.y) * (a.x - b.x) < 0.0f) {
                w[0] = 0.0f, w[1] = 0.0f, w[2] = -1.0f;
            } else {
                // The line through p along the edge, followed from p towards each end: the
                // point lies between the two hull rays when both are met ahead of it. (Along
                // one direction for both, the ray behind p could never be met.)
                const Point2 towardA{a.x - b.x, a.y - b.y};
                const Point2 towardB{b.x - a.x, b.y - a.y};
                float s = 0.0f, r = 0.0f;
                if (RayMeetsLine(a, read(rays, cell.mPoints[0]), p, towardA, &s) &&
                    RayMeetsLine(b, read(rays, cell.mPoints[1]), p, towardB, &r)) {
                    const Point2 ra = read(rays, cell.mPoints[0]), rb = read(rays, cell.mPoints[1]);
                    const Point2 A{a.x + s * ra.x, a.y + s * ra.y};
                    const Point2 B{b.x + r * rb.x, b.y + r * rb.y};
                    const float along = std::hypot(A.x - B.x, A.y - B.y);
                    // Each weight is the distance to the opposite end, as a share of the whole.
                    // With a (0,0), b (1,0), both rays (0,-1) and p (0.25,-2), A is (0,-2) and B
                    // is (1,-2), giving weights 0.75 and 0.25.
                    w[0] = along > 0.0f ? std::hypot(p.x - B.x, p.y - B.y) / along : 0.0f;
                    w[1] = 1.0f - w[0];
                    w[2] = 0.0f;
                } else {
                    w[0] = 0.0f, w[1] = 0.0f, w[2] = -1.0f;
                }
            }
            if (!(w[0] < 0.0f) && !(w[1] < 0.0f) && !(w[2] < 0.0f)) {
                std::memcpy(weights, w, sizeof(w));
                return current;
            }
        }
        // Stored for a rejected cell too, so a walk that stops below still leaves the caller the
        // weights of the last cell examined.
        std::memcpy(weights, w, sizeof(w));
        int order[3];
        // Neighbour i lies across the edge opposite point i, so the smallest weight names the
        // first choice and the others follow in cyclic order. Weights (0.5, 0.8, -0.3) give the
        // order 2, 0, 1, as does the hull result (0, 0, -1).
        if (w[0] < w[1] && w[0] < w[2])
            order[0] = 0, order[1] = 1, order[2] = 2;
        else if (!(w[2] > w[1]))
            order[0] = 2, order[1] = 0, order[2] = 1;
        else
            order[0] = 1, order[1] = 2, order[2] = 0;
        // The last choice is taken without consulting the visited set, so it may lead back to a
        // cell already seen.
        int32_t next = cell.mNeighbours[order[2]];
        for (int k = 0; k < 2; ++k) {
            if (!visited.contains(cell.mNeighbours[order[k]])) {
                next = cell.mNeighbours[order[k]];
                break;
            }
        }
        // Stepping straight back would bounce between two cells, so the walk settles here. The
        // first step is exempt because previous then still equals the starting cell.
        if (next == previous && step > 0)
            return current;
        if (next < 0 || next >= count)
            return next;  // a neighbour outside the cells: the caller refuses it
        previous = current;
        current = next;
    }
    return current;
}

namespace {

// 74: the member pass, then the raw block for the counts.
int TriangleSetSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& set = *static_cast<DelaunayTriangleSet*>(pObj);
    // The fields go by address so that the shared routine can work on this object's own counts and
    // block. The initializer is positional and must follow the field order of PackedMeshFields.
    const PackedMeshFields fields{&set.mTriCount, &set.mVertexCount, &set.mBuildState, &set.mRaw,
                                  DelaunayTriangleSet::kTriangleBytes, DelaunayTriangleSet::kVertexBytes,
                                  "triangle set data", "a triangle set", "triangles"};
    return SerializePackedMesh(pObj, pClassDesc, pMember, pUserData, fields);
}

void DescribeTriangleSet(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sSerialize;
    desc->mpLifecycle = &MetaStandardLifecycle<DelaunayTriangleSet>::kTable;
    MetaAddOperation(desc, sSerialize, eMetaOperation_Serialize, &TriangleSetSerialize);
    MetaMemberList members(desc);
    // Just the two counts are listed as members; the block goes through the serialize operation
    // above, since its length depends on them.
    members.Add(sMembers[0], "mTriCount", KV_META_OFFSET_OF(DelaunayTriangleSet, mTriCount), GetTypeDescription<int>());
    members.Add(sMembers[1], "mVertexCount", KV_META_OFFSET_OF(DelaunayTriangleSet, mVertexCount),
                GetTypeDescription<int>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DelaunayTriangleSet>::Get() {
    return MetaBuildDescription<DelaunayTriangleSet>(&DescribeTriangleSet);
}
