#include "scene/walk/WalkBoxesPathFinder.h"

#include <algorithm>
#include <bit>

#include "core/math/shapes/Geometry.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/walk/WalkBoxesSearchElement.h"
#include "scene/walk/WalkPath.h"

namespace {

struct FinderElement {
    int32_t mParent;
    int32_t mFromTri;
    int32_t mToTri;
    int32_t mEdge;
    float mCost;
    float mRemaining;
    Vector3 mCrossing;
};

struct HeapEntry {
    float mTotal;
    int32_t mNode;
};

// The smaller total on top of the heap.
struct LargerTotal {
    bool operator()(const HeapEntry& a, const HeapEntry& b) const { return a.mTotal > b.mTotal; }
};

// Totals are sums of lengths: zero has one sign, and equal totals have equal bits.
uint32_t TotalBits(float total) { return std::bit_cast<uint32_t>(total + 0.0f); }

uint32_t HashTotal(uint32_t bits, uint32_t mask) {
    // Totals of one query share their upper bits: the bits are mixed through.
    bits ^= bits >> 16;
    bits *= 0x7FEB352Du;
    bits ^= bits >> 15;
    bits *= 0x846CA68Bu;
    bits ^= bits >> 16;
    return bits & mask;
}

}  // namespace

// Kept per thread between queries. Stamps say what belongs to the running query, so that
// little is cleared per query: an edge's portal is the query's when its stamp is; a slot of the totals' table holds a total when its stamp is the query's and is
// a tombstone when it is one more.
struct WalkBoxesPathFinder::Buffers {
    std::vector<FinderElement> mNodes;
    std::vector<HeapEntry> mHeap;
    std::vector<uint32_t> mSlotBits;
    std::vector<uint32_t> mSlotStamps;
    std::vector<uint32_t> mPortalStamps;
    std::vector<Vector3> mPortals;  // start and end per edge
    uint32_t mStamp = 0;
    uint32_t mSlotMask = 0;
    uint32_t mSlotsUsed = 0;  // totals and tombstones in the table
};

WalkBoxesPathFinder::Buffers& WalkBoxesPathFinder::GetThreadBuffers() {
    thread_local Buffers tBuffers;
    return tBuffers;
}

bool WalkBoxesPathFinder::Search(WalkBoxes& boxes, const Vector3& start, const Vector3& goal, int32_t startTri,
                                 int32_t goalTri, float radius, WalkPath& path, bool retry) {
    int32_t fallbackTri = -1;
    Buffers& buffers = GetThreadBuffers();
    const bool found =
        WalkBoxesPathFinder(boxes, buffers).Run(start, goal, startTri, goalTri, radius, path, &fallbackTri);
    // A long search can make hundreds of thousands of elements: what grew past a modest size
    // is given back rather than kept by the thread.
    constexpr size_t kKeptElements = 16384;
    if (buffers.mNodes.capacity() > kKeptElements) {
        std::vector<FinderElement>().swap(buffers.mNodes);
        std::vector<HeapEntry>().swap(buffers.mHeap);
    }
    if (buffers.mSlotBits.size() > 4 * kKeptElements) {
        std::vector<uint32_t>().swap(buffers.mSlotBits);
        std::vector<uint32_t>().swap(buffers.mSlotStamps);
    }
    if (found)
        return true;
    if (fallbackTri < 0 || retry)
        return false;
    Vector3 target = goal;
    boxes.GetPosOnTri(fallbackTri, goal, radius, &target, false);
    return boxes.FindPathBy(false, start, target, radius, path, true);
}

void WalkBoxesPathFinder::Reset(int32_t triCount) {
    Buffers& b = mBuffers;
    b.mNodes.clear();
    b.mHeap.clear();
    const size_t edges = 3 * static_cast<size_t>(triCount);
    b.mStamp += 2;
    if (b.mPortalStamps.size() < edges || b.mSlotBits.empty() || b.mStamp < 2) {
        // Grown (or the stamps wrapped): the stamps start afresh.
        const size_t size = std::max(b.mPortalStamps.size(), edges);
        b.mPortalStamps.assign(size, 0);
        b.mPortals.resize(2 * size);
        const size_t slots = std::max<size_t>(b.mSlotBits.size(), 1024);
        b.mSlotBits.assign(slots, 0);
        b.mSlotStamps.assign(slots, 0);
        b.mStamp = 2;
    }
    b.mSlotMask = static_cast<uint32_t>(b.mSlotBits.size() - 1);
    b.mSlotsUsed = 0;
}

bool WalkBoxesPathFinder::InsertTotal(uint32_t bits) {
    Buffers& b = mBuffers;
    if (2 * (b.mSlotsUsed + 1) > b.mSlotBits.size())
        GrowTotals();
    uint32_t slot = HashTotal(bits, b.mSlotMask);
    int64_t tombstone = -1;
    for (;; slot = (slot + 1) & b.mSlotMask) {
        const uint32_t stamp = b.mSlotStamps[slot];
        if (stamp == b.mStamp) {
            if (b.mSlotBits[slot] == bits)
                return false;
        } else if (stamp == b.mStamp + 1) {
            if (tombstone < 0)
                tombstone = slot;
        } else {
            break;
        }
    }
    if (tombstone >= 0) {
        slot = static_cast<uint32_t>(tombstone);
    } else {
        ++b.mSlotsUsed;
    }
    b.mSlotBits[slot] = bits;
    b.mSlotStamps[slot] = b.mStamp;
    return true;
}

void WalkBoxesPathFinder::EraseTotal(uint32_t bits) {
    Buffers& b = mBuffers;
    for (uint32_t slot = HashTotal(bits, b.mSlotMask);; slot = (slot + 1) & b.mSlotMask) {
        const uint32_t stamp = b.mSlotStamps[slot];
        if (stamp == b.mStamp && b.mSlotBits[slot] == bits) {
            b.mSlotStamps[slot] = b.mStamp + 1;
            return;
        }
        if (stamp != b.mStamp && stamp != b.mStamp + 1)
            return;
    }
}

void WalkBoxesPathFinder::GrowTotals() {
    // The queued totals carried over into a table at least four times their number, the
    // tombstones left behind.
    Buffers& b = mBuffers;
    std::vector<uint32_t> totals;
    for (size_t i = 0; i < b.mSlotBits.size(); ++i) {
        if (b.mSlotStamps[i] == b.mStamp)
            totals.push_back(b.mSlotBits[i]);
    }
    size_t size = b.mSlotBits.size();
    while (size < 4 * (totals.size() + 1))
        size *= 2;
    b.mSlotBits.assign(size, 0);
    b.mSlotStamps.assign(size, 0);
    b.mSlotMask = static_cast<uint32_t>(size - 1);
    b.mSlotsUsed = 0;
    for (uint32_t bits : totals) {
        uint32_t slot = HashTotal(bits, b.mSlotMask);
        while (b.mSlotStamps[slot] == b.mStamp)
            slot = (slot + 1) & b.mSlotMask;
        b.mSlotBits[slot] = bits;
        b.mSlotStamps[slot] = b.mStamp;
        ++b.mSlotsUsed;
    }
}

const Vector3* WalkBoxesPathFinder::GetPortal(int32_t tri, int edge, float radius) {
    Buffers& b = mBuffers;
    const size_t slot = 3 * static_cast<size_t>(tri) + edge;
    Vector3* portal = &b.mPortals[2 * slot];
    if (b.mPortalStamps[slot] != b.mStamp) {
        mBoxes.GetEdgePortal(tri, edge, radius, &portal[0], &portal[1]);
        b.mPortalStamps[slot] = b.mStamp;
    }
    return portal;
}

void WalkBoxesPathFinder::Push(int32_t parent, int32_t fromTri, int32_t toTri, int edge, float radius,
                               const Vector3& from, const Vector3& goal, float cost) {
    // The crossing as WalkBoxes::GetEdgeCrossing finds it, the portal kept for the query.
    const Vector3* portal = GetPortal(fromTri, edge, radius);
    Vector3 crossing;
    ClosestPointsOfSegments(portal[0], portal[1], from, goal, &crossing, nullptr);
    cost += (crossing - from).Length();
    const float remaining = (crossing - goal).Length();
    const float total = cost + remaining;
    if (!InsertTotal(TotalBits(total)))
        return;
    Buffers& b = mBuffers;
    b.mNodes.push_back({parent, fromTri, toTri, edge, cost, remaining, crossing});
    b.mHeap.push_back({total, static_cast<int32_t>(b.mNodes.size() - 1)});
    std::push_heap(b.mHeap.begin(), b.mHeap.end(), LargerTotal());
}

bool WalkBoxesPathFinder::Run(const Vector3& start, const Vector3& goal, int32_t startTri, int32_t goalTri,
                              float radius, WalkPath& path, int32_t* pFallbackTri) {
    Buffers& b = mBuffers;
    auto& tris = mBoxes.mTris;
    Reset(tris.GetSize());

    const WalkBoxes::Tri& first = tris[startTri];
    for (int i = 0; i < 3; ++i) {
        const WalkBoxes::Edge& edge = first.mEdgeInfo[i];
        if ((edge.mEdgeFlags & WalkBoxes::kEdgeShared) == 0 || tris[edge.mEdgeDest].IsExcluded())
            continue;
        // A start crossing's cost is its distance from the start.
        Push(-1, startTri, startTri, i, radius, start, goal, 0.0f);
    }

    float smallestRemaining = 9999999.0f;
    int32_t fallbackTri = -1;
    while (!b.mHeap.empty()) {
        std::pop_heap(b.mHeap.begin(), b.mHeap.end(), LargerTotal());
        const HeapEntry top = b.mHeap.back();
        b.mHeap.pop_back();
        EraseTotal(TotalBits(top.mTotal));
        const FinderElement node = b.mNodes[top.mNode];
        tris[node.mFromTri].mFlags.Set(WalkBoxes::kTriVisited);
        if (node.mRemaining < smallestRemaining)
            smallestRemaining = node.mRemaining;
        if (node.mRemaining == smallestRemaining)
            fallbackTri = node.mToTri;

        const int32_t entered = tris[node.mFromTri].mEdgeInfo[node.mEdge].mEdgeDest;
        if (entered == goalTri) {
            // The route as the revisiting search's elements, linked from the goal back.
            std::vector<SearchElement> route;
            for (int32_t i = top.mNode; i >= 0; i = b.mNodes[i].mParent)
                route.emplace_back();
            int32_t i = top.mNode;
            for (size_t k = 0; k < route.size(); ++k, i = b.mNodes[i].mParent) {
                const FinderElement& n = b.mNodes[i];
                SearchElement& element = route[k];
                element.mFromTri = n.mFromTri;
                element.mToTri = n.mToTri;
                element.mEdge = n.mEdge;
                element.mCost = n.mCost;
                element.mRemaining = n.mRemaining;
                element.mCrossing = n.mCrossing;
                element.mpParent = k + 1 < route.size() ? &route[k + 1] : nullptr;
            }
            mBoxes.BuildPathSegments(&route[0], start, goal, 0.0f, path);
            return true;
        }
        const WalkBoxes::Tri& tri = tris[entered];
        if (tri.IsExcluded())
            continue;
        for (int i = 0; i < 3; ++i) {
            const WalkBoxes::Edge& edge = tri.mEdgeInfo[i];
            if ((edge.mEdgeFlags & WalkBoxes::kEdgeShared) == 0 ||
                tris[edge.mEdgeDest].mFlags.Test(WalkBoxes::kTriVisited | WalkBoxes::kTriDisabled |
                                                 WalkBoxes::kTriDegenerate))
                continue;
            Push(top.mNode, entered, edge.mEdgeDest, i, radius, node.mCrossing, goal, node.mCost);
        }
    }
    *pFallbackTri = fallbackTri;
    return false;
}
