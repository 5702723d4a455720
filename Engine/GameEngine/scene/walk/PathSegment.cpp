/*
 * Implements a straight and a Hermite curve path segment: positions by distance, closest points,
 * ray hits and reflection descriptions. The straight segment recomputes its length whenever an end
 * is set. The curve only marks itself dirty, and the next length, position or closest-point query
 * rebuilds its coefficients and arc-length table. That table turns distance into curve parameter,
 * and its samples are also the corners of the polyline that closest-point queries walk. Reading
 * from a stream refreshes or invalidates this derived state, and a resolve step lets segments held
 * as PathBase be handled as their own class.
 */
#include "scene/walk/PathSegment.h"

#include <algorithm>
#include <cmath>

#include "core/math/shapes/Geometry.h"
#include "core/math/vectors/Quaternion.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// A gap must be strictly below this to count as a hit, for straight and curved segments alike.
constexpr float kHitDistance = 0.1f;
// A multiple of the direction passed in, so the ray is 1000 units long only when that direction
// has unit length.
constexpr float kRayLength = 1000.0f;

// q moved back by `offset` given in the frame whose +Z runs along `direction`.
Vector3 RemoveLocalOffset(const Vector3& q, const Vector3& direction, const Vector3& offset) {
    // With a direction along +X, an offset of (0, 0, 2) turns into (2, 0, 0), so q = (5, 0, 0)
    // comes back as (3, 0, 0).
    Quaternion rotation;
    rotation.SetDirection(direction.Normalized());
    return q - rotation * offset;
}

}  // namespace

// ---- PathBase ------------------------------------------------------------------------------

bool PathBase::HitTest(const Vector3& origin, const Vector3& direction, float* pDistance, Vector3* pPoint) const {
    // The ray is tested as a finite segment against the straight line from start to end. The
    // distance reported is the gap between the two, not how far along the ray the hit lies.
    Vector3 onPath, onRay;
    ClosestPointsOfSegments(GetStart(), GetEnd(), origin, origin + direction * kRayLength, &onPath, &onRay);
    const float distance = (onPath - onRay).Length();
    // Written as a negation so that a distance that is not a number is a miss too. The outputs are
    // written only on a hit.
    if (!(distance < kHitDistance))
        return false;
    if (pDistance != nullptr)
        *pDistance = distance;
    if (pPoint != nullptr)
        *pPoint = onPath;
    return true;
}

// ---- PathSegment ---------------------------------------------------------------------------

Vector3 PathSegment::GetPosAtDistance(float distance) const {
    // On a segment of length 4, distance 1 gives t = 0.25. With length 0, distance 0 gives 0/0,
    // which the check below turns into the start, since clamp would let it through; a positive
    // distance gives infinity, which clamps to the end.
    float t = distance / mLength;
    if (std::isnan(t))
        t = 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return mStart + (mEnd - mStart) * t;
}

void PathSegment::SetStart(const Vector3& point) {
    mStart = point;
    Update();
}

void PathSegment::SetEnd(const Vector3& point) {
    mEnd = point;
    Update();
}

// A linked segment ends in the direction in which the next one starts, so the direction agrees
// across the joint. The last segment uses its own.
Vector3 PathSegment::GetEndDir() const { return mpNext != nullptr ? mpNext->GetStartDir() : GetStartDir(); }

// The offset is taken off q first, and pDistance is measured from that moved point rather than
// from q. Any output may be null.
void PathSegment::GetClosestPoint(Vector3* pOut, const Vector3& q, float* pDistance, float* pDistanceAlong,
                                  const Vector3& offset) const {
    const Vector3 moved = RemoveLocalOffset(q, mEnd - mStart, offset);
    const Vector3 point = ClosestPointOnSegment(mStart, mEnd, moved);
    if (pOut != nullptr)
        *pOut = point;
    if (pDistance != nullptr)
        *pDistance = (moved - point).Length();
    if (pDistanceAlong != nullptr)
        *pDistanceAlong = (point - mStart).Length();
}

// Has to run after every change to either end, because GetPosAtDistance divides by the stored
// length.
void PathSegment::Update() { mLength = (mEnd - mStart).Length(); }

// ---- HermiteCurvePathSegment ---------------------------------------------------------------

namespace {

constexpr int kMinSplitDepth = 5;    // every curve is cut into at least 32 pieces
constexpr int kMaxSplitDepth = 25;   // and never finer than 2^25
constexpr float kFlatness = 0.005f;  // midpoint deviation per chord length that still counts as flat

}  // namespace

// Uses the coefficients as they stand, so callers run Rebuild first. The parameter t goes from 0
// at the start to 1 at the end.
Vector3 HermiteCurvePathSegment::Evaluate(float t) const {
    return mCoefficients.Evaluate(t);
}

float HermiteCurvePathSegment::GetLength() const {
    Rebuild();
    return mLength;
}

// The table converts distance into t, because equal steps of t do not in general cover equal
// lengths of a Hermite curve.
Vector3 HermiteCurvePathSegment::GetPosAtDistance(float distance) const {
    Rebuild();
    return Evaluate(mArcLengthTable.ComputeValue(distance));
}

// Like the other setters, this only marks the curve, so changing both ends and both directions
// costs a single rebuild at the next query.
void HermiteCurvePathSegment::SetStart(const Vector3& point) {
    mStart = point;
    mbDirty = true;
}

void HermiteCurvePathSegment::SetEnd(const Vector3& point) {
    mEnd = point;
    mbDirty = true;
}

void HermiteCurvePathSegment::SetStartDir(const Vector3& direction) {
    mStartDir = direction;
    mbDirty = true;
}

void HermiteCurvePathSegment::SetEndDir(const Vector3& direction) {
    mEndDir = direction;
    mbDirty = true;
}

// Refreshes the cached coefficients, table and length from within const queries. Queries on an
// unchanged curve return at once.
void HermiteCurvePathSegment::Rebuild() const {
    if (!mbDirty)
        return;
    mbDirty = false;
    // Has to come before the arc length is measured, which evaluates the curve through these
    // coefficients.
    mCoefficients.SetupHermite(mStart, mEnd, mStartDir, mEndDir);

    mArcLengthTable.ClearSamples();
    // The recursion appends only the end of each piece, so the start of the curve needs a sample
    // of its own.
    KeyframedSampleTrack<float>::Sample first;
    first.mTangentMode = eTangentKnot;
    mArcLengthTable.AppendSample(first);
    mLength = ComputeArcLength(0.0f, 1.0f, 0, 0.0f);
    mArcLengthTable.SortSamples();
    mArcLengthTable.PrepareSamples();
}

// Measures the curve between ta and tb as a sum of chords and appends one sample per unsplit
// piece. `base` is the length of everything before ta. With base 10 and halves of length 3 and 5,
// samples end at 13 and 18 and the call returns 8.
float HermiteCurvePathSegment::ComputeArcLength(float ta, float tb, int depth, float base) const {
    const Vector3 a = Evaluate(ta);
    const Vector3 b = Evaluate(tb);
    const float middle = (ta + tb) * 0.5f;
    // The first five levels split without a flatness test: an S-shaped curve can pass through the
    // middle of its chord and would look flat.
    bool split = depth < kMinSplitDepth;
    const float chord = (b - a).Length();
    if (!split && depth < kMaxSplitDepth) {
        // A zero chord gives a ratio that is not a number: such a piece is not split.
        const float deviation = (Evaluate(middle) - (a + b) * 0.5f).Length();
        // The deviation is relative to the chord: 0.02 over a chord of 2 gives 0.01 and splits,
        // while 0.004 gives 0.002 and does not.
        split = deviation / chord > kFlatness;
    }
    if (split) {
        // The left half goes first because its length is the right half's starting distance, which
        // also appends the samples in order of distance.
        const float left = ComputeArcLength(ta, middle, depth + 1, base);
        const float right = ComputeArcLength(middle, tb, depth + 1, base + left);
        return left + right;
    }
    KeyframedSampleTrack<float>::Sample sample;
    // The track is keyed by distance instead of time: mTime holds the length up to the end of this
    // piece, mValue the curve parameter there.
    sample.mTime = base + chord;
    sample.mValue = tb;
    sample.mTangentMode = eTangentKnot;
    mArcLengthTable.AppendSample(sample);
    return chord;
}

// Tries each chord between neighbouring samples and keeps the nearest point, so the result lies on
// the polyline that approximates the curve.
void HermiteCurvePathSegment::GetClosestPoint(Vector3* pOut, const Vector3& q, float* pDistance,
                                              float* pDistanceAlong, const Vector3& offset) const {
    Rebuild();
    const int count = mArcLengthTable.GetNumSamples();
    if (count < 2) {
        if (pOut != nullptr)
            *pOut = Vector3();
        return;
    }
    float best = 1000000.0f;
    Vector3 bestPoint;
    float along = 0.0f;
    for (int i = 0; i + 1 < count; ++i) {
        const auto& from = mArcLengthTable.GetSample(i);
        const Vector3 a = Evaluate(from.mValue);
        const Vector3 b = Evaluate(mArcLengthTable.GetSample(i + 1).mValue);
        // The offset is relative to the path's direction, which differs from chord to chord, so q
        // is moved afresh for each one.
        const Vector3 moved = RemoveLocalOffset(q, b - a, offset);
        const Vector3 n = ClosestPointOnSegment(a, b, moved);
        const float distance = (moved - n).Length();
        // Strictly less, so on a tie, such as a joint shared by two chords, the earlier chord is
        // kept.
        if (distance < best) {
            best = distance;
            bestPoint = n;
            // Length up to the chord's start plus the way along the chord: 12 and 1.5 give 13.5.
            along = from.mTime + (n - a).Length();
        }
    }
    if (pOut != nullptr)
        *pOut = bestPoint;
    if (pDistance != nullptr)
        *pDistance = best;
    if (pDistanceAlong != nullptr)
        *pDistanceAlong = along;
}

bool HermiteCurvePathSegment::HitTest(const Vector3& origin, const Vector3& direction, float* pDistance,
                                      Vector3* pPoint) const {
    // Directions that differ by less than about 1e-6 take the straight test between the two ends.
    // Otherwise the ray is cut with the plane through the start, the end and the halfway point,
    // and the curve is searched near that cut.
    if ((GetStartDir() - GetEndDir()).LengthSquared() < 1e-12f)
        return PathBase::HitTest(origin, direction, pDistance, pPoint);
    const Vector3 s = mStart;
    const Vector3 e = mEnd;
    // Halfway by length, not at t = 0.5. These calls also rebuild a dirty curve.
    const Vector3 m = GetPosAtDistance(GetLength() * 0.5f);
    const Vector3 n = Vector3::Cross(e - s, m - s).Normalized();
    const float along = Vector3::Dot(direction, n);
    // The ray runs parallel to the plane, and the division below would be by zero.
    if (along == 0.0f)
        return false;
    // For a plane at height 0 with n = (0, 1, 0), an origin at height 5 and a direction of (0, -1,
    // 0), this is -5 / -1, so p lies 5 directions along the ray.
    const Vector3 p = origin + direction * (Vector3::Dot(n, s - origin) / along);
    Vector3 point;
    float distance = 0.0f;
    GetClosestPoint(&point, p, &distance, nullptr, Vector3());
    if (!(distance < kHitDistance))
        return false;
    if (pDistance != nullptr)
        *pDistance = distance;
    if (pPoint != nullptr)
        *pPoint = point;
    return true;
}

// ---- Descriptions ------------------------------------------------------------------------

MetaClassDescription* PathSegment::GetMetaClassDescription() const { return GetTypeDescription<PathSegment>(); }
MetaClassDescription* HermiteCurvePathSegment::GetMetaClassDescription() const {
    return GetTypeDescription<HermiteCurvePathSegment>();
}

namespace {

// 74 of PathSegment: the member pass, then the length from the points read.
int PathSegmentSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // The members have to be read before Update, which takes the length from the new points.
    // Writing changes nothing, so the length is left alone.
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (static_cast<MetaStream*>(pUserData)->IsReading())
        static_cast<PathSegment*>(pObj)->Update();
    return result;
}

// 74 of HermiteCurvePathSegment: the member pass; points read mark the curve for rebuilding.
int HermiteSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    // The points were stored directly, past the setters that would have marked the curve.
    if (static_cast<MetaStream*>(pUserData)->IsReading())
        static_cast<HermiteCurvePathSegment*>(pObj)->MarkDirty();
    return result;
}

// Any segment reached through a PathBase (or one of its classes) resolves to the complete
// segment and its own description, so that a list of mixed segments is written, copied and
// deleted class by class.
void ResolvePathSegment(void** ppObj, MetaClassDescription** ppClassDesc) {
    // A cast from void* adjusts nothing, so the pointer has to address the segment's PathBase
    // part. A null object leaves both arguments as they were.
    auto* segment = static_cast<PathBase*>(*ppObj);
    if (segment == nullptr)
        return;
    *ppClassDesc = segment->GetMetaClassDescription();
    *ppObj = segment->GetObject();
}

// PathBase is abstract: nothing is made or copied through it, and delete reaches the
// segment's own destructor. There is no destroy entry: storage that the copy entry was given
// holds no segment (a script's copy of a segment's base part), so destroying it in place would
// run a destructor on nothing.
struct PathBaseLifecycle {
    static void* Create() { return nullptr; }
    static void Delete(void* pObj) { delete static_cast<PathBase*>(pObj); }
    static void Construct(void*) {}
    static void CopyConstruct(void*, const void*) {}
    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Construct, &CopyConstruct, nullptr, &ResolvePathSegment};
};

// The standard lifecycle of a concrete segment class, with the resolve entry added. Unlike
// PathBase, these classes can be created, copied and destroyed in place.
template <class T>
struct PathSegmentLifecycle {
    using Standard = MetaStandardLifecycle<T>;
    static constexpr MetaLifecycleTable kTable{&Standard::Create,        &Standard::Delete,  &Standard::Construct,
                                               &Standard::CopyConstruct, &Standard::Destroy, &ResolvePathSegment};
};

void DescribePathBase(MetaClassDescription* desc) {
    desc->AddFlags(kMetaClass_Marker100000);
    desc->mpLifecycle = &PathBaseLifecycle::kTable;
}

void DescribePathSegment(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[5];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &PathSegmentLifecycle<PathSegment>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &PathSegmentSerialize);
    // The length is not listed as a member, so it is not stored; PathSegmentSerialize recomputes
    // it after reading.
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_PathBase", MetaBaseClassOffset<PathSegment, PathBase>(),
                GetTypeDescription<PathBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mStart", KV_META_OFFSET_OF(PathSegment, mStart), GetTypeDescription<Vector3>());
    members.Add(sMembers[2], "mEnd", KV_META_OFFSET_OF(PathSegment, mEnd), GetTypeDescription<Vector3>());
    members.Add(sMembers[3], "mStartNodeId", KV_META_OFFSET_OF(PathSegment, mStartNodeId),
                GetTypeDescription<uint32_t>());
    members.Add(sMembers[4], "mEndNodeId", KV_META_OFFSET_OF(PathSegment, mEndNodeId), GetTypeDescription<uint32_t>());
}

void DescribeHermite(MetaClassDescription* desc) {
    using Curve = HermiteCurvePathSegment;
    static MetaMemberRecord sMembers[7];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &PathSegmentLifecycle<Curve>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &HermiteSerialize);
    // Only the defining points, directions and node ids are listed. The coefficients, arc-length
    // table and length are derived again by Rebuild.
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_PathBase", MetaBaseClassOffset<Curve, PathBase>(),
                GetTypeDescription<PathBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mStart", KV_META_OFFSET_OF(Curve, mStart), GetTypeDescription<Vector3>());
    members.Add(sMembers[2], "mEnd", KV_META_OFFSET_OF(Curve, mEnd), GetTypeDescription<Vector3>());
    members.Add(sMembers[3], "mStartDir", KV_META_OFFSET_OF(Curve, mStartDir), GetTypeDescription<Vector3>());
    members.Add(sMembers[4], "mEndDir", KV_META_OFFSET_OF(Curve, mEndDir), GetTypeDescription<Vector3>());
    members.Add(sMembers[5], "mStartNodeId", KV_META_OFFSET_OF(Curve, mStartNodeId), GetTypeDescription<uint32_t>());
    members.Add(sMembers[6], "mEndNodeId", KV_META_OFFSET_OF(Curve, mEndNodeId), GetTypeDescription<uint32_t>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PathBase>::Get() { return MetaBuildDescription<PathBase>(&DescribePathBase); }
MetaClassDescription* MetaTypeDescriptor<PathSegment>::Get() {
    return MetaBuildDescription<PathSegment>(&DescribePathSegment);
}
MetaClassDescription* MetaTypeDescriptor<HermiteCurvePathSegment>::Get() {
    return MetaBuildDescription<HermiteCurvePathSegment>(&DescribeHermite);
}
