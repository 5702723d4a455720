/*
 * Turns plain value records into the float layouts of shader constant blocks and returns nothing
 * but the bytes it writes there, keeping no state between calls. The camera, object, simple and
 * particle fills copy by byte offset through the Put helpers; the post, brush and scene fills
 * treat the block as floats and write by word index through Words. Matrices follow the row-vector
 * convention, so products read left to right and translation sits in row 3. Tone curves are first
 * solved into rational coefficients by FilmicCurve::Build and then stored. Several layouts have
 * gaps that no fill writes, which is why the block's earlier contents matter.
 */
#include "render/params/ParameterBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/world/Camera.h"

namespace parameterblocks {

constexpr float kPi = 3.14159265358979323846f;

// `byteOffset` counts bytes but `count` counts floats. Copying with memcpy means the destination
// needs no float alignment.
void Put(void* block, size_t byteOffset, const float* values, size_t count) {
    std::memcpy(static_cast<uint8_t*>(block) + byteOffset, values, count * 4);
}

// The length of the list decides how many bytes are written: two values at 144 end at 152, where
// the next member starts. Adding a value to a call therefore overwrites its neighbour.
void Put(void* block, size_t byteOffset, std::initializer_list<float> values) {
    Put(block, byteOffset, values.begin(), values.size());
}

// Copies the integer's bits unchanged; passing the value through the float overloads would store a
// different bit pattern.
void PutInt(void* block, size_t byteOffset, int32_t value) {
    std::memcpy(static_cast<uint8_t*>(block) + byteOffset, &value, 4);
}

// Takes 64 bytes, hence the steps of 64 between neighbouring matrices in the camera block.
void PutMatrix(void* block, size_t byteOffset, const Matrix4& m) { Put(block, byteOffset, m.Data(), 16); }

// The first three columns of `m`, each written as a row of four.
void PutTransposed3x4(void* block, size_t byteOffset, const Matrix4& m) {
    // Column c lands at byteOffset + 16c with the translation m[3][c] as its fourth float. The
    // fourth column is dropped, so this suits affine matrices, where it is (0, 0, 0, 1).
    for (int c = 0; c < 3; ++c)
        Put(block, byteOffset + size_t(c) * 16, {m[0][c], m[1][c], m[2][c], m[3][c]});
}

// Zero and negative sizes give 0, so an unset size yields a zero scale instead of infinity.
float Reciprocal(float value) { return value > 0.0f ? 1.0f / value : 0.0f; }

// `value` kept away from zero, its sign kept.
float NonZero(float value) {
    // For example -1e-9 becomes -1e-6 and 0 becomes +1e-6, which bounds a reciprocal of the result
    // at about one million in magnitude.
    if (std::fabs(value) >= 1e-6f)
        return value;
    return value < 0.0f ? -1e-6f : 1e-6f;
}

// Words of "BufferPost" (offsets in 32-bit words).
struct Words {
    // The block seen as floats, not owned. Word n is byte 4n, so word 20 is byte 80; unlike Put,
    // access through this pointer needs a float-aligned block.
    float* mp;
    void Set(int32_t offset, std::initializer_list<float> values) {
        std::copy(values.begin(), values.end(), mp + offset);
    }
};

// Stores the toe and the step from toe to shoulder, not the shoulder itself: toe + difference
// gives the shoulder back, and toe + 0 · difference leaves the toe. Both halves must come from the
// same curve.
void PutCurvePair(Words& w, int32_t toeOffset, int32_t shoulderOffset, const FilmicCurve& curve) {
    for (int k = 0; k < 4; ++k) {
        w.mp[toeOffset + k] = curve.mToe[k];
        w.mp[shoulderOffset + k] = curve.mShoulder[k] - curve.mToe[k];
    }
}

// Builds one curve per channel and stores them interleaved: word k · 4 + channel holds coefficient
// k, so each group of four words carries one coefficient for the three channels. The fourth word
// of each group, and the one after the three cutoffs, is left untouched.
void PutRgbCurves(Words& w, int32_t toeOffset, int32_t shoulderOffset, int32_t cutoffOffset, const float black[3],
                  const float white[3], const float pivot[3], const float shoulder[3], const float toe[3],
                  const bool signs[3]) {
    for (int channel = 0; channel < 3; ++channel) {
        const FilmicCurve curve =
            FilmicCurve::Build(black[channel], white[channel], pivot[channel], shoulder[channel], toe[channel], signs[channel]);
        for (int k = 0; k < 4; ++k) {
            w.mp[toeOffset + k * 4 + channel] = curve.mToe[k];
            w.mp[shoulderOffset + k * 4 + channel] = curve.mShoulder[k] - curve.mToe[k];
        }
        w.mp[cutoffOffset + channel] = curve.mCutoff;
    }
}

}  // namespace parameterblocks

// Solves the two curve pieces into coefficients of x by expanding the formulas below. With black
// 0, white 1, pivot 0.1, shoulder 0, toe 1 and no sign, the toe is (2, 0, 10, 1), the shoulder is
// (1, 0, 0, 1) and the cutoff is 0.1. At x = 0.1 the toe gives 0.2 / 2 = 0.1 and the shoulder
// gives 0.1, so they join.
FilmicCurve FilmicCurve::Build(float black, float white, float pivot, float shoulder, float toe, bool sign) {
    // The sign chooses which side of the pivot the toe strength bends; with the strengths
    // given here both pieces already meet at the pivot, so it only swaps the two strengths.
    if (sign)
        std::swap(shoulder, toe);
    FilmicCurve curve;
    const float s = 1.0f / parameterblocks::NonZero(white - black);
    // Both p and 1 - p are divisors below; the clamp keeps either from reaching 0 for a pivot at
    // the end of the range.
    const float p = std::clamp(pivot, 0.001f, 0.999f);
    // With strengths of 0 or more, the toe's denominator 1 + t·u/p cannot reach 0 for u from 0 up
    // to p, nor the shoulder's for v from 0 to 1 - p. A strength of 0 makes its piece a straight
    // line.
    const float t = std::max(toe, 0.0f), h = std::max(shoulder, 0.0f);
    // Toe: y = u(1 + t) / (1 + t·u/p) with u = (x − black)·s.
    curve.mToe[0] = (1.0f + t) * s;
    curve.mToe[1] = -(1.0f + t) * black * s;
    curve.mToe[2] = t * s / p;
    curve.mToe[3] = 1.0f - t * black * s / p;
    // Shoulder, the toe mirrored about (1, 1): y = 1 − v(1 + h) / (1 + h·v/(1 − p)), v = 1 − u.
    const float q = h / (1.0f - p);
    // With v = 1 + black·s - x·s, the shoulder's numerator becomes 1 + a·v and its denominator 1 +
    // q·v; the four coefficients are those two lines split into x and constant parts.
    const float a = q - 1.0f - h;
    curve.mShoulder[0] = -a * s;
    curve.mShoulder[1] = 1.0f + a * (1.0f + black * s);
    curve.mShoulder[2] = -q * s;
    curve.mShoulder[3] = 1.0f + q * (1.0f + black * s);
    // The pivot mapped back from the 0 to 1 range into input units, by solving (x - black)·s = p.
    curve.mCutoff = black + p / s;
    return curve;
}

// The cutoff itself belongs to the shoulder. A zero denominator gives 0, and the result is held to
// 0..1, so input below black or above white cannot leave that range.
float FilmicCurve::Evaluate(float x) const {
    const float* c = x < mCutoff ? mToe : mShoulder;
    const float d = x * c[2] + c[3];
    return std::clamp(d != 0.0f ? (x * c[0] + c[1]) / d : 0.0f, 0.0f, 1.0f);
}

// Reads the camera into the record, overwriting only the members assigned here; the others keep
// what the caller put there.
void FillCameraViewRecord(CameraViewRecord* record, Camera& camera, bool flipY) {
    const Matrix4& world = camera.GetWorldMatrix();
    record->mView = camera.GetViewMatrix();
    if (flipY) {
        // A default Matrix4 is the identity, so only y changes sign. Multiplying on the right
        // applies the mirror after the view transform, in view space, and leaves the camera
        // position alone.
        Matrix4 flip;
        flip[1][1] = -1.0f;
        record->mView = record->mView * flip;
    }
    record->mPreviousView = camera.GetPrevViewMatrix();
    record->mProjection = camera.GetProjectionMatrix();
    // Row 3 of the world matrix is its translation, hence the camera's position.
    record->mPosition[0] = world[3][0];
    record->mPosition[1] = world[3][1];
    record->mPosition[2] = world[3][2];
    record->mNearClip = camera.GetNearClip();
    record->mFarClip = camera.GetFarClip();
    record->mAspectRatio = camera.GetAspectRatio();
    record->mExposure = camera.GetExposure();
    camera.GetFieldOfView(&record->mHFOV, &record->mVFOV);
}

// Derives the block from the record alone, apart from the game size. The offsets are packed back
// to back, so a member that changes size shifts those after it.
void BufferCamera_Fill(void* block, const CameraViewRecord& r, int32_t gameWidth, int32_t gameHeight) {
    using namespace parameterblocks;
    const float W = float(r.mTargetWidth), H = float(r.mTargetHeight);
    const float w = r.mTargetWidth > 0 ? 1.0f / W : 0.0f, h = r.mTargetHeight > 0 ? 1.0f / H : 0.0f;
    // The width and height of the view at distance 1: a 90 degree angle gives 2 · tan(45°) = 2.
    const float tx = 2.0f * std::tan(r.mHFOV * 0.5f), ty = 2.0f * std::tan(r.mVFOV * 0.5f);
    const Matrix4 viewProjection = r.mView * r.mProjection;
    const Matrix4 inverseView = MatrixInverse(r.mView);
    PutMatrix(block, 0, viewProjection);
    // The view matrix's third column; its dot product with (x, y, z, 1) is a world point's
    // view-space z.
    Put(block, 64, {r.mView[0][2], r.mView[1][2], r.mView[2][2], r.mView[3][2]});
    Put(block, 80, {tx, ty, r.mNearClip, r.mFarClip});
    Put(block, 96, r.mPosition, 3);
    // Fills the float left after the three of the position. The product tx · w · far is the width
    // one target pixel covers at the far distance.
    Put(block, 108, {200.0f * tx * w * r.mFarClip});
    // The viewport as fractions of the target: x = 640 in a 1280 wide target is stored as 0.5. The
    // pixel values go in unscaled at 624.
    Put(block, 112, {r.mViewport[0] * w, r.mViewport[1] * h, r.mViewport[2] * w, r.mViewport[3] * h});
    Put(block, 128, {w, h, w, -h});
    Put(block, 144, {Reciprocal(float(gameWidth)), Reciprocal(float(gameHeight))});
    const float fx = tx * r.mFarClip * 800.0f, fy = ty * r.mFarClip * 800.0f;
    Put(block, 152, {fx > 0.0f ? 1.0f / fx : 0.0f, fy > 0.0f ? 1.0f / fy : 0.0f});
    PutMatrix(block, 160, r.mProjection);
    PutMatrix(block, 224, r.mView);
    PutMatrix(block, 288, inverseView);
    PutMatrix(block, 352, MatrixInverse(viewProjection));
    // Combines the previous view with the current projection, so a projection that changed between
    // frames does not show in this matrix.
    PutMatrix(block, 416, r.mPreviousView * r.mProjection);
    // Carries a point from current view space to world space and on into the previous view space.
    PutMatrix(block, 480, inverseView * r.mPreviousView);
    const float range = r.mFarClip - r.mNearClip;
    // Equal near and far clips give 0 here, which zeroes both depth terms instead of making them
    // infinite.
    const float F = range != 0.0f ? 1.0f / range : 0.0f;
    // The record holds an exponent: 1 stores a factor of 2 and a reciprocal of 0.5. A very
    // negative exponent can underflow to 0, which the reciprocal then guards against.
    const float exposure = std::exp2(r.mExposure);
    Put(block, 544, {F * r.mFarClip, -F * r.mNearClip, exposure, exposure != 0.0f ? 1.0f / exposure : 0.0f});
    for (uint32_t i = 0; i < 4; ++i) {
        // An unused slot gets (0, 0, 0, 1), whose dot product with any (x, y, z, 1) is 1, a
        // constant positive distance. Counts above 4 are cut off by the loop.
        const Vector4 plane = i < r.mClipPlaneCount ? r.mClipPlanes[i] : Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        Put(block, 560 + i * 16, {plane.x, plane.y, plane.z, plane.w});
    }
    Put(block, 624, r.mViewport, 4);
    Put(block, 640, {W / 1280.0f, H / 720.0f, r.mAspectRatio});
}

// Writes the current and previous world matrices as three rows each, then the material values.
// Bytes 164 to 175 are not written.
void BufferObject_Fill(void* block, const Matrix4& world, const ObjectRecord& r) {
    using namespace parameterblocks;
    PutTransposed3x4(block, 0, world);
    PutTransposed3x4(block, 48, r.mPreviousWorldA * r.mPreviousWorldB);
    // Packs a scale and a flag into one float: the scale, limited to 0..1, takes the lower half
    // and the flag adds 0.5. A scale of 0.6 gives 0.3, or 0.8 with the flag.
    const float brushScale = std::min(std::max(r.mBrushScale * 0.5f, 0.0f), 0.5f) + (r.mbBrushFlag ? 0.5f : 0.0f);
    Put(block, 96,
        {r.mAlpha, r.mMaterialTime, std::max(r.mReceiveShadowsIntensity, 0.0f), r.mbReceiveShadowsDoubleSided ? 1.0f : 0.0f,
         r.mBrushNearDetail * 10.0f, r.mBrushFarDetail * 10.0f, brushScale, r.mbBrushByVertexOff ? 0.0f : 1.0f});
    Put(block, 128, {r.mDiffuseColor[0], r.mDiffuseColor[1], r.mDiffuseColor[2], r.mRimBumpDepth});
    float reflection[3];
    for (int c = 0; c < 3; ++c)
        reflection[c] = std::sqrt(std::max(r.mReflectionStrength * r.mReflectionColor[c], 0.0f)) * r.mReflectionScale;
    Put(block, 144, reflection, 3);
    // Finds the smallest count from 1 to 31 whose power of two reaches the size: 256 gives 8, 300
    // gives 9, and 0 or less stays at 1.
    int32_t mips = 1;
    while (mips < 31 && (int64_t(1) << mips) < int64_t(r.mReflectionMipSize))
        ++mips;
    Put(block, 156, {float(mips), r.mReflectionIntensityShadow});
    PutInt(block, 176, r.mStencilRef);
    PutInt(block, 180, r.mStencilMask);
}

// Writes the members in offset order up to byte 99, leaving bytes 60 to 63 alone. The index is
// stored as an integer, unlike the rest.
void BufferSimple_Fill(void* block, const SimpleDrawRecord& s) {
    using namespace parameterblocks;
    Put(block, 0, {s.mColor.r, s.mColor.g, s.mColor.b, s.mColor.a});
    Put(block, 16, s.mClipPlane, 4);
    Put(block, 32, s.mTextureMatrix0, 4);
    Put(block, 48, {s.mTextureMatrix1[0], s.mTextureMatrix1[1], s.mSmoothness});
    // The half angle stops just short of π/2, so the cosine stored below stays positive.
    const float a = std::clamp(s.mConeAngle * 0.5f, 0.0f, 1.5707954f);
    // Text draws pass no segment count: the term they never read is 0 instead of a division by 0.
    const float segments = s.mSegmentCount > 0 ? 1.0f / std::cos(kPi / float(s.mSegmentCount)) : 0.0f;
    // The first term, 1 / cos(π / n), is how far the corners of a regular n-sided polygon lie out
    // when its sides touch a unit circle: about 1.155 for 6 segments.
    Put(block, 64, {segments, std::sin(a), std::cos(a), s.mExtra});
    Put(block, 80, {s.mCopyOffset[0], s.mCopyOffset[1], s.mCopySize[0], s.mCopySize[1]});
    PutInt(block, 96, s.mIndex);
}

// Relies on the record's defaults for everything but colour and clip plane: an identity texture
// matrix, no offset and index 0. `clipPlane` must hold four floats.
void BufferSimple_FillColor(void* block, const Color& color, const float clipPlane[4]) {
    SimpleDrawRecord record;
    record.mColor = color;
    std::copy(clipPlane, clipPlane + 4, record.mClipPlane);
    BufferSimple_Fill(block, record);
}

// The result has the order (m00, m01, m10, m11, t0, t1). With min 0.25, max 0.75, scale 2 and
// offset 0.1, u maps to 1.0u + 0.6: 0 goes to 0.6 and 1 to 1.6. The offset is added after scaling.
void TextureTransform_FromRect(float out[6], const float min[2], const float max[2], const float offset[2],
                               const float scale[2]) {
    out[0] = (max[0] - min[0]) * scale[0];
    out[1] = 0.0f;
    out[2] = 0.0f;
    out[3] = (max[1] - min[1]) * scale[1];
    out[4] = min[0] * scale[0] + offset[0];
    out[5] = min[1] * scale[1] + offset[1];
}

namespace parameterblocks {

// A 2D affine map for row vectors: (u, v) -> (u m00 + v m10 + t0, u m01 + v m11 + t1).
struct Affine2D {
    // The defaults are the identity. The brace lists in this struct's functions depend on this
    // declaration order.
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1, t0 = 0, t1 = 0;

    static Affine2D Translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Affine2D Scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
    // This map, then `b`.
    Affine2D Then(const Affine2D& b) const {
        // Order matters: scaling by 2 and then translating by 1 gives 2u + 1, while the reverse
        // gives 2u + 2. The translation of this map passes through `b`'s matrix before `b`'s own
        // is added.
        return {m00 * b.m00 + m01 * b.m10, m00 * b.m01 + m01 * b.m11, m10 * b.m00 + m11 * b.m10,
                m10 * b.m01 + m11 * b.m11, t0 * b.m00 + t1 * b.m10 + b.t0, t0 * b.m01 + t1 * b.m11 + b.t1};
    }
};

}  // namespace parameterblocks

// Composes the steps in the order they act on a row vector, moving each pivot to the origin before
// its scale or rotation and back after it. Reordering the chain changes the result whenever scale,
// shear and rotation are combined.
void TextureTransform2D_Build(float out[6], const TextureTransform2D& R) {
    using parameterblocks::Affine2D;
    // The pivot is already folded into the translation: u' = u + shear[0] · (v - pivot[1]) and v'
    // = v + shear[1] · (u - pivot[0]), so this step needs no translations around it.
    const Affine2D shear{1, R.mShear[1], R.mShear[0], 1, -R.mShear[0] * R.mShearPivot[1], -R.mShear[1] * R.mShearPivot[0]};
    // The rotation about z through its unit quaternion (0, 0, sin(a/2), cos(a/2)).
    const float half = R.mRotation * parameterblocks::kPi / 360.0f;
    const float z = std::sin(half), w = std::cos(half);
    const Affine2D rotation{1 - 2 * z * z, 2 * w * z, -2 * w * z, 1 - 2 * z * z, 0, 0};
    Affine2D x = Affine2D::Translation(-R.mScalePivot[0], -R.mScalePivot[1])
                     .Then(Affine2D::Scale(R.mScale[0], R.mScale[1]))
                     .Then(Affine2D::Translation(R.mScalePivot[0], R.mScalePivot[1]))
                     .Then(shear)
                     .Then(Affine2D::Translation(-R.mRotationPivot[0], -R.mRotationPivot[1]))
                     .Then(rotation)
                     .Then(Affine2D::Translation(R.mRotationPivot[0], R.mRotationPivot[1]));
    // Added after the rotation, so the offset is not rotated, but the final scale still multiplies
    // it: offset 0.5, post scale 2 and post offset 0.1 give a translation of 1.1 when the rest is
    // identity.
    x.t0 += R.mOffset[0];
    x.t1 += R.mOffset[1];
    Affine2D post = Affine2D::Scale(R.mPostScale[0], R.mPostScale[1]);
    post.t0 = R.mPostOffset[0];
    post.t1 = R.mPostOffset[1];
    const Affine2D f = x.Then(post);
    out[0] = f.m00;
    out[1] = f.m01;
    out[2] = f.m10;
    out[3] = f.m11;
    out[4] = f.t0;
    out[5] = f.t1;
}

// Writes one side of a symmetric kernel, centre first. The weights are not rescaled to sum to 1,
// and `sigma` must not be 0 because it divides.
int32_t FillGaussianWeights(int32_t radius, float sigma, float* pOut) {
    if (radius < 0)
        return 0;
    radius = std::min(radius, 7);  // the shader tables hold 8 weights
    const float norm = 1.0f / (sigma * std::sqrt(2.0f * parameterblocks::kPi));
    for (int32_t i = 0; i <= radius; ++i)
        pOut[i] = std::exp(-float(i * i) / (2.0f * sigma * sigma)) * norm;
    return radius + 1;
}

// Fills words 0 to 181 in ascending groups, whose starts must match the lengths of the lists
// before them. Width and height must be nonzero, since the texel terms divide by them.
void FillPostBuffer(void* block, const RenderPostValues& P) {
    using namespace parameterblocks;
    Words w{static_cast<float*>(block)};
    const float W = float(P.mWidth), H = float(P.mHeight);
    const float F = std::max(P.mCameraFar, 1e-6f);
    w.Set(0, {-0.5f / W, -0.5f / H, 0.5f / W, 0.5f / H});
    w.Set(4, {-2.0f / W, -2.0f / H, 2.0f / W, 2.0f / H});
    w.Set(8, {8.0f / W, 8.0f / H, -4.0f / W, -4.0f / H});
    w.Set(12, {1.0f, -1.0f, 0.25f, -0.25f});
    const float b = P.mTonemapBlack, white = P.mTonemapWhite, d = NonZero(white - b);
    if (P.mTonemapIntensity > 0.01f) {
        // The line from the first two terms is 0 at black and 1/intensity + white at white. With
        // black 0, white 1 and intensity 1 they are 2 and 0, so the line reaches 2 at white.
        const float o = 1.0f / P.mTonemapIntensity + white;
        w.Set(16, {o / d, o - (o / d) * white, 0.0f, 1.0f / P.mTonemapIntensity});
    } else {
        // At negligible intensity the terms describe the plain linear ramp (x - black) / d, which
        // avoids dividing by the intensity.
        w.Set(16, {-b / d, -b / d, -b / d, 1.0f / d});
    }
    const FilmicCurve nearCurve = FilmicCurve::Build(P.mTonemapBlack, P.mTonemapWhite, P.mTonemapPivot,
                                                     P.mTonemapShoulder, P.mTonemapToe, P.mbTonemapSign);
    const FilmicCurve farCurve =
        FilmicCurve::Build(P.mFarBlack, P.mFarWhite, P.mFarPivot, P.mFarShoulder, P.mFarToe, P.mbFarSign);
    PutCurvePair(w, 20, 24, nearCurve);
    PutCurvePair(w, 28, 32, farCurve);
    // Scale and bias together send the black level to 0 and the white level to 1.
    const float levelScale = 1.0f / NonZero(P.mLevelsWhite - P.mLevelsBlack);
    w.Set(36, {nearCurve.mCutoff, farCurve.mCutoff, P.mBloomThreshold, P.mBloomIntensity, levelScale,
               -levelScale * P.mLevelsBlack, 1.0f / std::max(P.mLevelsIntensity, 0.01f), P.mPostB});
    const float focal = P.mbFovAdjust ? std::max(P.mCameraFocalScale, 0.001f) : 1.0f;
    // Distances are stored as fractions of the far clip and slopes as far / falloff, so their
    // product is distance / falloff. With far 1000 and falloff 50 the slope is 20, and a depth
    // step of 0.05 reaches 1.
    w.Set(44, {(P.mDofNear + P.mFocusNear) / F, (P.mDofFar + P.mFocusFar) / F,
               P.mCameraFar / std::max(P.mDofNearFalloff, 1e-6f) / focal,
               P.mCameraFar / std::max(P.mDofFarFalloff, 1e-6f) / focal, P.mDofNearMax, P.mDofFarMax,
               P.mDofVignetteMax, P.mDofResolutionScale, P.mDofTaps, P.mDofInvTaps, P.mDepthRange, P.mDofTapCount,
               P.mDofTapScale, P.mDofDebug, P.mNearRampStart, P.mNegNear, P.mNegFar, P.mFarRampEnd,
               P.mInvNearFalloff, P.mInvFarFalloff});
    w.Set(64, {P.mVignetteTint[0], P.mVignetteTint[1], P.mVignetteTint[2], P.mVignetteTint[3], P.mRadialBlurTint[0],
               P.mRadialBlurTint[1], P.mRadialBlurTint[2], P.mRadialBlurTintIntensity, P.mRadialBlurInner,
               1.0f / std::max(P.mRadialBlurOuter - P.mRadialBlurInner, 1e-6f), P.mRadialBlurIntensity,
               P.mRadialBlurScale});
    PutRgbCurves(w, 76, 92, 108, P.mRgbBlack, P.mRgbWhite, P.mRgbPivot, P.mRgbShoulder, P.mRgbToe, P.mRgbSigns);
    // The far cutoffs sit at 112, before the far toe at 116, so the offsets passed here are not
    // ascending.
    PutRgbCurves(w, 116, 132, 112, P.mRgbFarBlack, P.mRgbFarWhite, P.mRgbFarPivot, P.mRgbFarShoulder, P.mRgbFarToe,
                 P.mRgbFarSigns);
    // Among these, the frame time term is 1 for a step of 1/60 second and 0.5 for 1/30.
    w.Set(148, {P.mTonemapWhite, P.mTonemapWhite, P.mTonemapWhite, P.mTonemapWhite, P.mFarWhite, P.mFarWhite,
                P.mFarWhite, P.mFarWhite, P.mVignetteCenter, std::max(P.mVignetteCorners - P.mVignetteCenter, 0.0f),
                P.mVignetteFalloff, 1.0f / std::max(P.mFrameTimeStep * 60.0f, 1e-6f), P.mCameraRadialValue, P.mPostA,
                P.mDofBlurScale, P.mDofCoverageBoost});
    // The two tables lie eight words apart, so the radius limit in FillGaussianWeights keeps the
    // first out of the second. A count of 0 still writes the centre weight, and words past the
    // last weight stay as they were.
    FillGaussianWeights(int32_t(P.mDofTapCount), 3.0f, w.mp + 164);
    FillGaussianWeights(int32_t(P.mDofKernel), 3.0f, w.mp + 172);
    w.Set(180, {P.mDofKernel, P.mCameraNear});
}

// Writes 18 consecutive words. Distances are relative to the far clip, and the size and filter
// terms fall back to 0 when their divisor is 0.
void FillBrushBuffer(void* block, const RenderBrushValues& B) {
    parameterblocks::Words w{static_cast<float*>(block)};
    const float F = std::max(B.mCameraFar, 1e-6f);
    const float f = B.mFarPlane / F;
    const float focal = B.mbFovAdjust ? std::max(B.mCameraFocalScale, 0.001f) : 1.0f;
    static const float kFilterScale = 320.0f * 0.00125f;
    // The width and height of the view at the far distance, as in the camera block but scaled by
    // F.
    const float filterX = 2.0f * std::tan(B.mFovX * 0.5f) * F, filterY = 2.0f * std::tan(B.mFovY * 0.5f) * F;
    w.Set(0, {B.mNearDetail * 10.0f, B.mFarDetail * 10.0f, f, 1.0f / std::max(f, 1e-6f), B.mOutlineThreshold * 0.1f,
              B.mOutlineColorThreshold, B.mOutlineFalloff, B.mNearOutlineScale, B.mNearScale, B.mFarScale,
              B.mCameraFar / std::max(B.mFarPlaneFalloff, 1e-6f) / focal, B.mFarPlaneMaxScale,
              filterX != 0.0f ? kFilterScale / filterX : 0.0f, filterY != 0.0f ? kFilterScale / filterY : 0.0f,
              B.mWidth > 0 ? 320.0f / float(B.mWidth) : 0.0f, B.mHeight > 0 ? 320.0f / float(B.mHeight) : 0.0f,
              B.mOutlineSize * 2.0f, B.mFarScaleBoost * 5.0f});
}

void BufferScene_FillOverride(void* block, const SceneParameterRecord& r, const Matrix4* tetrahedral) {
    using namespace parameterblocks;
    static const float kLineOffsets[16] = {0.1430704f,    -0.136388198f, -0.843199909f, -0.229383305f,
                                           0.449227601f,  0.662612677f,  0.851355016f,  -0.0548139401f,
                                           -0.00163015304f, -0.864457607f, -0.185045302f, 0.665271878f,
                                           -0.362174898f, 0.0918911025f, 0.52451992f,   -0.486054689f};
    Words w{static_cast<float*>(block)};
    w.Set(0, {r.mColorPlaneColor.r, r.mColorPlaneColor.g, r.mColorPlaneColor.b, r.mColorPlaneColor.a});
    w.Set(4, {r.mFogColor.r, r.mFogColor.g, r.mFogColor.b, r.mFogColor.a});
    w.Set(8, {r.mShadowColor.r, r.mShadowColor.g, r.mShadowColor.b, -1.0f});  // then sBrushMipBias
    // The fog term is the reciprocal of the fog range: start 10 and end 60 give 0.02. An end at or
    // before the start counts as a range of 1e-6, a nearly hard edge.
    w.Set(12, {r.mFogStart, 1.0f / std::max(r.mFogEnd - r.mFogStart, 1e-6f), r.mLightBleedReduction,
               r.mCinLightBleedReduction, r.mMomentDepthBias[0] * 0.001f, r.mMomentDepthBias[1] * 0.001f,
               r.mCinMomentDepthBias[0] * 0.001f, r.mCinMomentDepthBias[1] * 0.001f});
    // When given, the pointer must lead to four matrices; they fill words 20 to 67, twelve per
    // face.
    if (tetrahedral != nullptr)
        for (int32_t face = 0; face < 4; ++face) {
            const float* m = tetrahedral[face].Data();
            for (int32_t row = 0; row < 3; ++row) {
                // Each stored row is a matrix column, so its dot product with (x, y, z, 1) gives
                // the transformed x, y or w. The z column is skipped.
                const int32_t k = row < 2 ? row : 3;  // rows from elements 0, 1 and 3
                w.Set(20 + 12 * face + 4 * row, {m[k], m[4 + k], m[8 + k], m[12 + k]});
            }
        }
    w.Set(68, {1024.0f, 1.0f / 1024.0f});
    const float scalar = 1.0f / NonZero(r.mLevelHigh - r.mLevelLow);
    w.Set(72, {r.mHDR != 0 ? 6.0f : 1.0f, scalar, -(r.mLevelLow * scalar), 1.0f / std::max(r.mLevelIntensity, 0.01f)});
    std::copy(kLineOffsets, kLineOffsets + 16, w.mp + 76);
    w.Set(92, {r.mNPRLineAlphaFalloff, r.mNPRLineAlphaBias, r.mNPRLineFalloff, r.mNPRLineBias});
}

void FillParticleSheetBuffer(void* block, const ParticleSheetValues& values) {
    parameterblocks::Put(block, 0,
                         {static_cast<float>(values.mColumns), static_cast<float>(values.mRows), values.mPivotX, values.mPivotY});
}

// Since 48n is a multiple of 4, the added 3 never changes the result for counts of 0 or more: 5
// bones give 243 / 4 = 60.
int32_t BoneScalarCount(int32_t boneCount) {
    return (48 * boneCount + 3) / 4;
}

namespace {

// Writes twelve consecutive floats in the layout of PutTransposed3x4, with the translation in
// every fourth float. `out` must not overlap the matrix, which is read while rows are written.
void PackRows(float* out, const Matrix4& m) {
    for (int32_t r = 0; r < 3; ++r) {
        out[4 * r + 0] = m[0][r];
        out[4 * r + 1] = m[1][r];
        out[4 * r + 2] = m[2][r];
        out[4 * r + 3] = m[3][r];
    }
}

}  // namespace

// `out` needs room for 12 · count floats. A `matrixCount` of 0 sends every index to the identity,
// so `matrices` is then never read.
void PackBoneMatrices(float* out, const Matrix4* matrices, int32_t matrixCount, const uint16_t* indices, int32_t count) {
    static const Matrix4 kIdentity;
    const auto bone = [&](int32_t i) -> const Matrix4& {
        return indices[i] < matrixCount ? matrices[indices[i]] : kIdentity;
    };
    int32_t i = 0;
    // Six bones take one pass here for 0 to 3, and the loop below handles 4 and 5. A count of 0 or
    // less skips both.
    for (; i + 4 <= count; i += 4) {
        const Matrix4& m0 = bone(i);
        const Matrix4& m1 = bone(i + 1);
        const Matrix4& m2 = bone(i + 2);
        const Matrix4& m3 = bone(i + 3);
        PackRows(out + 12 * i, m0);
        PackRows(out + 12 * (i + 1), m1);
        PackRows(out + 12 * (i + 2), m2);
        PackRows(out + 12 * (i + 3), m3);
    }
    for (; i < count; ++i)
        PackRows(out + 12 * i, bone(i));
}

// Slots count whole matrices, so slot 2 starts at float 24, the same spacing as PackBoneMatrices.
void PackMatrix(float* out, int32_t slot, const Matrix4& matrix) {
    PackRows(out + 12 * slot, matrix);
}
