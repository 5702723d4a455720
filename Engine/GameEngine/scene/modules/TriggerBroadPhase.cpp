#include "scene/modules/TriggerBroadPhase.h"

#include <algorithm>
#include <cmath>

#include "scene/modules/Selectable.h"
#include "scene/world/Agent.h"

namespace {

// Cells per axis either side of the origin that a key can tell apart (21 bits an axis).
constexpr int64_t kTriggerGridReach = (int64_t(1) << 20) - 1;
// A volume wider than this many cells is answered to every query instead of filling cells.
constexpr double kTriggerGridWidestVolume = 4.0;
// A query over more cells than this takes every selectable instead.
constexpr int64_t kTriggerGridWidestQuery = 4096;

uint64_t TriggerCellKey(int64_t x, int64_t y, int64_t z) {
    const auto axis = [](int64_t cell) { return uint64_t(cell + kTriggerGridReach + 1); };
    return (axis(x) << 42) | (axis(y) << 21) | axis(z);
}

uint32_t TriggerCellHash(uint64_t key) {
    return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32);
}

// The box test compares the distance between the placements in single precision: the sphere
// is widened a little so that every pair it lets through is found here.
double TriggerSphereMargin(const Vector3& place, float radius) {
    const double far = std::max({std::fabs(double(place.x)), std::fabs(double(place.y)), std::fabs(double(place.z))});
    return double(radius) * 1e-4 + far * 1e-5 + 1e-6;
}

}  // namespace

TriggerBroadPhase& TriggerBroadPhase::Get() {
    static TriggerBroadPhase sPhase;
    return sPhase;
}

void TriggerBroadPhase::Open() {
    mbOpen = true;
    mbBuilt = false;
}

void TriggerBroadPhase::Close() {
    mbOpen = false;
    mbBuilt = false;
    mSelectables.clear();
}

void TriggerBroadPhase::Build() {
    mbBuilt = true;
    mSelectables.clear();
    mSpheres.clear();
    mEverywhere.clear();
    for (Selectable* selectable = Selectable::GetFirst(); selectable != nullptr; selectable = selectable->GetNext()) {
        selectable->mTriggerPassPlace = int32_t(mSelectables.size());
        mSelectables.push_back(selectable);
        Sphere sphere;
        const Agent* agent = selectable->GetAgent();
        if (agent != nullptr && agent->GetNode() != nullptr) {
            const Vector3& place = agent->GetNode()->GetWorldTransform().mTrans;
            const float radius = selectable->GetBoundingBox().GetCornerRadius();
            sphere = {double(place.x), double(place.y), double(place.z),
                      double(radius) + TriggerSphereMargin(place, radius), true, !agent->IsHidden()};
        }
        mSpheres.push_back(sphere);
    }
    mStamps.assign(mSelectables.size(), mStampValue);
    ChooseCellSize();
    FillGrid();
    IndexCells();
}

void TriggerBroadPhase::ChooseCellSize() {
    // A cell a half again as wide as the typical volume, which then covers one or two cells
    // an axis; the size only changes the speed.
    std::vector<double> widths;
    widths.reserve(mSpheres.size());
    for (const Sphere& sphere : mSpheres)
        if (sphere.mbCandidate && std::isfinite(sphere.r) && sphere.r > 0.0)
            widths.push_back(2.0 * sphere.r);
    mCellSize = 1.0;
    if (widths.empty())
        return;
    auto middle = widths.begin() + std::ptrdiff_t(widths.size() / 2);
    std::nth_element(widths.begin(), middle, widths.end());
    mCellSize = 1.5 * *middle;
}

bool TriggerBroadPhase::CoverCells(const Sphere& sphere, CellRange& range) const {
    // The cells are shifted by half a cell, so that volumes resting on a plane through the
    // origin (a floor at height 0) do not all straddle a cell boundary.
    const double centre[3] = {sphere.x, sphere.y, sphere.z};
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = std::floor((centre[axis] - sphere.r) / mCellSize + 0.5);
        const double hi = std::floor((centre[axis] + sphere.r) / mCellSize + 0.5);
        // Also false for places or radii that are not finite.
        if (!(lo >= -double(kTriggerGridReach) && hi <= double(kTriggerGridReach)))
            return false;
        range.lo[axis] = int64_t(lo);
        range.hi[axis] = int64_t(hi);
    }
    return true;
}

void TriggerBroadPhase::FillGrid() {
    mEntries.clear();
    for (int32_t place = 0; place < int32_t(mSpheres.size()); ++place) {
        const Sphere& sphere = mSpheres[size_t(place)];
        if (!sphere.mbCandidate)
            continue;  // the box test finds no overlap for it
        CellRange range;
        if (!(2.0 * sphere.r <= kTriggerGridWidestVolume * mCellSize) || !CoverCells(sphere, range)) {
            mEverywhere.push_back(place);
            continue;
        }
        for (int64_t x = range.lo[0]; x <= range.hi[0]; ++x)
            for (int64_t y = range.lo[1]; y <= range.hi[1]; ++y)
                for (int64_t z = range.lo[2]; z <= range.hi[2]; ++z)
                    mEntries.emplace_back(TriggerCellKey(x, y, z), place);
    }
    std::sort(mEntries.begin(), mEntries.end());
}

void TriggerBroadPhase::IndexCells() {
    size_t cells = 0;
    for (size_t i = 0; i < mEntries.size(); ++i)
        cells += i == 0 || mEntries[i].first != mEntries[i - 1].first ? 1 : 0;
    uint32_t size = 16;
    while (size < cells * 2)
        size *= 2;
    mSlots.assign(size, Slot());
    mSlotMask = size - 1;
    for (size_t begin = 0; begin < mEntries.size();) {
        size_t end = begin + 1;
        while (end < mEntries.size() && mEntries[end].first == mEntries[begin].first)
            ++end;
        uint32_t at = TriggerCellHash(mEntries[begin].first) & mSlotMask;
        while (mSlots[at].mbUsed)
            at = (at + 1) & mSlotMask;
        mSlots[at] = {mEntries[begin].first, uint32_t(begin), uint32_t(end), true};
        begin = end;
    }
}

const TriggerBroadPhase::Slot* TriggerBroadPhase::FindCell(uint64_t key) const {
    for (uint32_t at = TriggerCellHash(key) & mSlotMask; mSlots[at].mbUsed; at = (at + 1) & mSlotMask)
        if (mSlots[at].mKey == key)
            return &mSlots[at];
    return nullptr;
}

void TriggerBroadPhase::Take(int32_t place) {
    if (mStamps[size_t(place)] == mStampValue)
        return;
    mStamps[size_t(place)] = mStampValue;
    mTaken.push_back(place);
}

void TriggerBroadPhase::GatherAll() {
    for (int32_t place = 0; place < int32_t(mSelectables.size()); ++place)
        Take(place);
}

void TriggerBroadPhase::GatherNear(const CellRange& range) {
    for (int64_t x = range.lo[0]; x <= range.hi[0]; ++x)
        for (int64_t y = range.lo[1]; y <= range.hi[1]; ++y)
            for (int64_t z = range.lo[2]; z <= range.hi[2]; ++z)
                if (const Slot* slot = FindCell(TriggerCellKey(x, y, z)))
                    for (uint32_t entry = slot->mBegin; entry < slot->mEnd; ++entry)
                        Take(mEntries[entry].second);
    for (int32_t place : mEverywhere)
        Take(place);
}

const std::vector<Selectable*>& TriggerBroadPhase::Gather(const Selectable& own, const List<Ptr<Selectable>>& inside) {
    if (!mbBuilt)
        Build();
    ++mStampValue;
    if (mStampValue == 0) {  // wrapped: no stamp may look taken
        std::fill(mStamps.begin(), mStamps.end(), 0u);
        mStampValue = 1;
    }
    mTaken.clear();
    const int32_t ownPlace = own.mTriggerPassPlace;
    const bool listed = ownPlace >= 0 && size_t(ownPlace) < mSelectables.size() && mSelectables[size_t(ownPlace)] == &own;
    if (!listed) {
        // Not on the list (a copy made during the pass): its place is read here.
        const Agent* agent = own.GetAgent();
        if (agent != nullptr && agent->GetNode() != nullptr)
            GatherAll();
    } else if (const Sphere& sphere = mSpheres[size_t(ownPlace)]; sphere.mbPlaced) {
        CellRange range;
        const bool fits = CoverCells(sphere, range);
        int64_t cells = 1;
        for (int axis = 0; fits && axis < 3 && cells <= kTriggerGridWidestQuery; ++axis)
            cells *= range.hi[axis] - range.lo[axis] + 1;
        if (fits && cells <= kTriggerGridWidestQuery)
            GatherNear(range);
        else
            GatherAll();
    }
    for (const Ptr<Selectable>& member : inside) {
        const int32_t place = member->mTriggerPassPlace;
        if (place >= 0 && size_t(place) < mSelectables.size() && mSelectables[size_t(place)] == member.Get())
            Take(place);
    }
    std::sort(mTaken.begin(), mTaken.end());
    mAnswer.clear();
    for (int32_t place : mTaken)
        mAnswer.push_back(mSelectables[size_t(place)]);
    return mAnswer;
}
