#pragma once
// Path segments: the pieces of a walk path. PathBase is their abstract base and list hook
// (the owning WalkPath links them through mpPrev and mpNext); PathSegment is a straight piece,
// as the walk-box path search makes them; HermiteCurvePathSegment is a cubic Hermite curve
// with an arc-length table, so that positions are found by the distance travelled.
//
// Stored layouts, in member order:
//   PathSegment               Baseclass_PathBase, mStart, mEnd (Vector3), mStartNodeId,
//                             mEndNodeId (uint32)
//   HermiteCurvePathSegment   Baseclass_PathBase, mStart, mEnd, mStartDir, mEndDir (Vector3),
//                             mStartNodeId, mEndNodeId (uint32)
// The node identifiers are carried unchanged.
#include <cstdint>

#include "containers/KeyframedSamples.h"
#include "core/math/transforms/TransformSpline.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class PathBase {
public:
    PathBase() = default;
    // A copy is not linked into any list.
    PathBase(const PathBase&) : PathBase() {}
    PathBase& operator=(const PathBase&) { return *this; }
    virtual ~PathBase() = default;

    virtual Vector3 GetStart() const = 0;
    virtual Vector3 GetEnd() const = 0;
    virtual float GetLength() const = 0;
    // The point `distance` along the segment, clamped to its ends.
    virtual Vector3 GetPosAtDistance(float distance) const = 0;
    virtual void SetStart(const Vector3& point) = 0;
    virtual void SetEnd(const Vector3& point) = 0;
    virtual Vector3 GetStartDir() const = 0;
    virtual void SetStartDir(const Vector3& direction) = 0;
    virtual Vector3 GetEndDir() const = 0;
    virtual void SetEndDir(const Vector3& direction) = 0;
    // The point of the segment nearest q (after q is moved back by `offset`, an offset given
    // in the segment's frame: +Z along the segment), its distance from q and the distance along
    // the segment at which it lies.
    virtual void GetClosestPoint(Vector3* pOut, const Vector3& q, float* pDistance, float* pDistanceAlong,
                                 const Vector3& offset) const = 0;
    // Whether the ray passes within 0.1 of the segment; then the distance and the point of the
    // segment are written, else nothing is.
    virtual bool HitTest(const Vector3& origin, const Vector3& direction, float* pDistance, Vector3* pPoint) const;
    virtual void Update() {}
    virtual MetaClassDescription* GetMetaClassDescription() const = 0;
    void* GetObject() { return this; }

    PathBase* mpPrev = nullptr;
    PathBase* mpNext = nullptr;
};

class PathSegment : public PathBase {
public:
    Vector3 GetStart() const override { return mStart; }
    Vector3 GetEnd() const override { return mEnd; }
    float GetLength() const override { return mLength; }
    Vector3 GetPosAtDistance(float distance) const override;
    void SetStart(const Vector3& point) override;
    void SetEnd(const Vector3& point) override;
    // End minus start, not normalised.
    Vector3 GetStartDir() const override { return mEnd - mStart; }
    void SetStartDir(const Vector3&) override {}
    // The next segment's start direction, or this one's at the end of the list.
    Vector3 GetEndDir() const override;
    void SetEndDir(const Vector3&) override {}
    void GetClosestPoint(Vector3* pOut, const Vector3& q, float* pDistance, float* pDistanceAlong,
                         const Vector3& offset) const override;
    void Update() override;
    MetaClassDescription* GetMetaClassDescription() const override;

    void SetTri(int32_t tri) { mTri = tri; }
    int32_t GetTri() const { return mTri; }
    bool HasTri() const { return mTri != -1; }

    float mLength = 0.0f;
    Vector3 mStart;
    Vector3 mEnd;
    uint32_t mStartNodeId = 0;
    uint32_t mEndNodeId = 0;
    int32_t mTri = -1;  // walk-box triangle the segment runs in; not stored
};

class HermiteCurvePathSegment : public PathBase {
public:
    Vector3 GetStart() const override { return mStart; }
    Vector3 GetEnd() const override { return mEnd; }
    float GetLength() const override;
    Vector3 GetPosAtDistance(float distance) const override;
    void SetStart(const Vector3& point) override;
    void SetEnd(const Vector3& point) override;
    Vector3 GetStartDir() const override { return mStartDir; }
    void SetStartDir(const Vector3& direction) override;
    Vector3 GetEndDir() const override { return mEndDir; }
    void SetEndDir(const Vector3& direction) override;
    void GetClosestPoint(Vector3* pOut, const Vector3& q, float* pDistance, float* pDistanceAlong,
                         const Vector3& offset) const override;
    bool HitTest(const Vector3& origin, const Vector3& direction, float* pDistance, Vector3* pPoint) const override;
    // Rebuilds the coefficients and the arc-length table when marked dirty.
    void Update() override { Rebuild(); }
    MetaClassDescription* GetMetaClassDescription() const override;
    void MarkDirty() { mbDirty = true; }

    // The curve at parameter t, clamped to [0, 1].
    Vector3 Evaluate(float t) const;
    const KeyframedSampleTrack<float>& GetArcLengthTable() const {
        Rebuild();
        return mArcLengthTable;
    }

    Vector3 mStart;
    Vector3 mEnd;
    Vector3 mStartDir;
    Vector3 mEndDir;
    uint32_t mStartNodeId = 0;
    uint32_t mEndNodeId = 0;

private:
    // The length of the curve between ta and tb; appends a table sample at the end of every
    // piece that is not split further.
    float ComputeArcLength(float ta, float tb, int depth, float base) const;
    void Rebuild() const;

    // Derived from the points and tangents on first use after a change.
    mutable float mLength = 0.0f;
    mutable Vector3Spline mCoefficients;  // terms of t^3, t^2, t, 1
    // The keys of a KeyframedValue<float>, without the animated-value interface that lives
    // above the scene layer.
    mutable KeyframedSampleTrack<float> mArcLengthTable;
    mutable bool mbDirty = true;
};

KV_META_CLASS_NAME(PathBase)
KV_META_CLASS_NAME(PathSegment)
KV_META_CLASS_NAME(HermiteCurvePathSegment)
KV_META_DECLARE_TYPE(PathBase)
KV_META_DECLARE_TYPE(PathSegment)
KV_META_DECLARE_TYPE(HermiteCurvePathSegment)
