// The block fills against the shader declarations (every member at the offset the parameter
// tables declare) and the reference values of each block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/effects/K3EffectParameterTables.h"
#include "render/params/ParameterBlocks.h"

namespace {

// Runs the block fills on arrays of floats and reads the results back by member name, so a fill's
// write offsets are checked against the parameter tables along with its values. The block tests
// share one path: construct a Block, set some record fields, fill through Data(), then compare
// members with figures worked out by hand. The tests of texture transforms, Gaussian weights, the
// filmic curve and bone packing need no tables and check the returned values directly.
constexpr float kPi = 3.14159265358979323846f;

// A block's storage, sized from its declaration. The words start at -7, a value the tests do not
// expect from a fill, so a word that was never written is recognisable.
struct Block {
    std::vector<float> mWords;
    explicit Block(const char* name) {
        K3EffectParameterTables::Initialize();
        // The tables must be initialized before this lookup, and the name must be a declared
        // block, since the slot is used unchecked on the next line.
        mSlot = K3EffectParameterTables::FindSlot(name);
        mWords.assign(K3EffectParameterTables::GetSlot(mSlot)->mSize, -7.0f);
    }
    // The value of member `name`, element `i`.
    float operator()(const char* name, int32_t i = 0) const {
        // Member offsets count floats, not bytes, so element i is simply i words further on.
        const K3EffectParameterMember* member = K3EffectParameterTables::FindMember(mSlot, name);
        EXPECT_NE(member, nullptr) << name;
        // The 0 only avoids a null dereference; the expectation above has already failed the test
        // by then.
        return member != nullptr ? mWords[size_t(member->mOffset + i)] : 0.0f;
    }
    // Integer members share the float array, so their bits are copied out unchanged. Converting
    // the float instead would turn a stored 9 into 0.
    int32_t Int(const char* name) const {
        int32_t value = 0;
        const float f = (*this)(name);
        std::memcpy(&value, &f, 4);
        return value;
    }
    void* Data() { return mWords.data(); }
    int32_t mSlot = -1;
};

// The byte offsets the fills write at, as the declarations give them.
TEST(ParameterBlocks, MembersSitWhereTheShadersDeclareThem) {
    K3EffectParameterTables::Initialize();
    const struct {
        const char* mBlock;
        const char* mMember;
        int32_t mByteOffset;
    } rows[] = {
        {"BufferCamera", "sViewProjectionMatrix", 0},   {"BufferCamera", "sTransposeViewZ", 64},
        {"BufferCamera", "sCameraPosition", 96},        {"BufferCamera", "sBackbufferParams", 128},
        {"BufferCamera", "sInvGameSize", 144},          {"BufferCamera", "sInvViewProjectionMatrix", 352},
        {"BufferCamera", "sUnprojectDepthParam", 544},  {"BufferCamera", "sCameraClipPlanes", 560},
        {"BufferCamera", "sViewportInt", 624},          {"BufferCamera", "sCameraAspectRatio", 648},
        {"BufferObject", "sPrevWorldMatrix", 48},       {"BufferObject", "sObjectBrushScale", 120},
        {"BufferObject", "sObjectReflectionMipCount", 156}, {"BufferObject", "sStencilMask", 180},
        {"BufferSimple", "sTextureMatrix1", 48},        {"BufferSimple", "sPrimitiveParams", 64},
        {"BufferSimple", "sIndex", 96},                 {"BufferPost", "sTonemapParams", 64},
        {"BufferPost", "sLevelIntensity", 168},         {"BufferPost", "sTonemapRGBCutoffs", 432},
        {"BufferPost", "sTonemapRGBFarCutoffs", 448},   {"BufferPost", "sGaussianWeights", 656},
        {"BufferPost", "sZNearClip", 724},              {"BufferBrush", "sBrushFilterSize", 48},
        {"BufferBrush", "sBrushFarScaleBoost", 68},
    };
    for (const auto& row : rows) {
        // Names are resolved in two steps, block to slot and then member within the slot, because
        // a member is looked up within its own block.
        const K3EffectParameterMember* member =
            K3EffectParameterTables::FindMember(K3EffectParameterTables::FindSlot(row.mBlock), row.mMember);
        ASSERT_NE(member, nullptr) << row.mMember;
        // The table counts in floats, the rows in bytes: sCameraPosition at word 24 is byte 96.
        EXPECT_EQ(member->mOffset * 4, row.mByteOffset) << row.mBlock << "." << row.mMember;
    }
}

TEST(ParameterBlocks, CameraBlockOfA1280x720Target) {
    Block block("BufferCamera");
    CameraViewRecord record;
    record.mTargetWidth = 1280;
    record.mTargetHeight = 720;
    // Half the target in both directions, so the viewport's width comes out as the fraction 640 /
    // 1280 = 0.5.
    record.mViewport[2] = 640;
    record.mViewport[3] = 360;
    record.mNearClip = 0.5f;
    record.mFarClip = 100.5f;
    record.mHFOV = kPi / 2;
    record.mVFOV = kPi / 3;
    record.mExposure = 1.0f;
    record.mView[3][2] = 4.0f;  // the camera 4 units back
    record.mProjection[2][3] = 1.0f;
    // The game size differs from the target size on purpose of the check: sInvGameSize must give 1
    // / 1600, while sBackbufferParams keeps to 1280 x 720.
    BufferCamera_Fill(block.Data(), record, 1600, 800);
    const float bb[4] = {1 / 1280.f, 1 / 720.f, 1 / 1280.f, -1 / 720.f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(block("sBackbufferParams", i), bb[i]);
    EXPECT_FLOAT_EQ(block("sRelativePresentationScale", 0), 1.0f);
    EXPECT_FLOAT_EQ(block("sRelativePresentationScale", 1), 1.0f);
    EXPECT_FLOAT_EQ(block("sInvGameSize", 0), 1 / 1600.f);
    EXPECT_FLOAT_EQ(block("sViewport", 2), 0.5f);
    // Twice the tangent of half the angle: 2 * tan(45 degrees) = 2 for a field of 90 degrees.
    EXPECT_FLOAT_EQ(block("sTanCameraHFOV"), 2.0f);
    // The pair is far / (far - near) and -near / (far - near). Near 0.5 and far 100.5 make the
    // difference exactly 100.
    EXPECT_FLOAT_EQ(block("sUnprojectDepthParam", 0), 100.5f / 100.0f);
    EXPECT_FLOAT_EQ(block("sUnprojectDepthParam", 1), -0.5f / 100.0f);
    EXPECT_FLOAT_EQ(block("sExposure"), 2.0f);
    EXPECT_FLOAT_EQ(block("sInvExposure"), 0.5f);
    // The view's z column laid out as a row, so the translation in mView[3][2] lands in the last
    // element.
    EXPECT_FLOAT_EQ(block("sTransposeViewZ", 3), 4.0f);
    EXPECT_FLOAT_EQ(block("sInvViewMatrix", 14), -4.0f);  // inverse translation, row 3
    for (int plane = 0; plane < 4; ++plane)  // no clip planes: every slot (0, 0, 0, 1)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(block("sCameraClipPlanes", plane * 4 + i), i == 3 ? 1.0f : 0.0f);
}

TEST(ParameterBlocks, ObjectBlockTerms) {
    // The count is log2 of the size rounded up, and at least 1: 4 gives 2, 256 gives 8 and 257
    // already gives 9. Sizes 0 and 1 take the lower bound.
    const struct {
        int32_t mMipSize;
        float mMipCount;
    } mips[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {256, 8}, {257, 9}};
    for (const auto& c : mips) {
        Block block("BufferObject");
        ObjectRecord record;
        record.mReflectionMipSize = c.mMipSize;
        BufferObject_Fill(block.Data(), Matrix4(), record);
        EXPECT_EQ(block("sObjectReflectionMipCount"), c.mMipCount) << c.mMipSize;
    }
    Block block("BufferObject");
    ObjectRecord record;
    record.mBrushScale = 4.0f;
    record.mbBrushFlag = true;
    // A negative intensity is clamped, so -2 arrives in the block as 0.
    record.mReceiveShadowsIntensity = -2.0f;
    record.mReflectionColor[0] = 4.0f;
    record.mReflectionStrength = 1.0f;
    record.mReflectionScale = 0.5f;
    record.mStencilRef = 9;
    Matrix4 world;
    world[3][0] = 5.0f;
    BufferObject_Fill(block.Data(), world, record);
    EXPECT_FLOAT_EQ(block("sObjectBrushScale"), 1.0f);
    EXPECT_FLOAT_EQ(block("sRecieveShadowsIntensity"), 0.0f);
    EXPECT_FLOAT_EQ(block("sObjectReflectionColor", 0), 1.0f);  // sqrt(4) * 0.5
    EXPECT_FLOAT_EQ(block("sWorldMatrix", 3), 5.0f);  // the first column as a row
    EXPECT_EQ(block.Int("sStencilRef"), 9);
}

TEST(ParameterBlocks, SimpleBlockPrimitiveTerms) {
    // The first term is 1 / cos(pi / segments), about 1.414 for four segments. The other two are
    // the sine and cosine of half the cone angle, so 1.0 gives those of 0.5. A cone of 4 would
    // give a half angle of 2; it is held just under pi / 2, which keeps the cosine above zero.
    const struct {
        uint32_t mSegments;
        float mCone;
        float mFirst, mSin, mCos;
    } cases[] = {
        {4, 1.0f, 1.0f / std::cos(kPi / 4), std::sin(0.5f), std::cos(0.5f)},
        {8, 4.0f, 1.0f / std::cos(kPi / 8), std::sin(1.5707954f), std::cos(1.5707954f)},  // clamped, not 2
        {0, 0.0f, 0.0f, 0.0f, 1.0f},  // text draws: no segments, no division by zero
    };
    for (const auto& c : cases) {
        Block block("BufferSimple");
        SimpleDrawRecord record;
        record.mSegmentCount = c.mSegments;
        record.mConeAngle = c.mCone;
        record.mExtra = 3.0f;
        record.mIndex = 12;
        BufferSimple_Fill(block.Data(), record);
        EXPECT_FLOAT_EQ(block("sPrimitiveParams", 0), c.mFirst);
        EXPECT_FLOAT_EQ(block("sPrimitiveParams", 1), c.mSin);
        EXPECT_FLOAT_EQ(block("sPrimitiveParams", 2), c.mCos);
        EXPECT_FLOAT_EQ(block("sPrimitiveParams", 3), 3.0f);
        EXPECT_EQ(block.Int("sIndex"), 12);
        EXPECT_FLOAT_EQ(block("sTextureMatrix0", 3), 1.0f);
    }
    float out[6];
    // The rectangle's size (2, 4) times the scale (2, 0.5) gives the diagonal 4 and 2. The
    // translation is the minimum times the scale plus the offset: 1 * 2 + 0.5 = 2.5 and 2 * 0.5 +
    // 0 = 1.
    const float min[2] = {1, 2}, max[2] = {3, 6}, offset[2] = {0.5f, 0}, scale[2] = {2, 0.5f};
    TextureTransform_FromRect(out, min, max, offset, scale);
    const float expected[6] = {4, 0, 0, 2, 2.5f, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]);
}

// A 2D texture transform for row vectors (u, v): scale and rotation about their pivots, shear
// about its pivot, the offset, then the final scale and offset.
TEST(ParameterBlocks, TextureTransformsAboutTheirPivots) {
    // The six expected floats are the u row, the v row and then the translation. A plain function
    // pointer is enough for mSet because the lambdas capture nothing.
    struct Case {
        const char* mName;
        void (*mSet)(TextureTransform2D& t);
        float mExpected[6];
    };
    // A pivot must map to itself, which gives a quick check of a row. The quarter turn sends (u,
    // v) to (1 - v, u - 1), so (1, 0) stays put. The shear gives u + 0.5v - 1, which leaves u
    // alone at v = 2. Scaling by 2 about 1 gives 2u - 1, and the offset 0.25 makes that -0.75.
    const Case cases[] = {
        {"identity onto the unit square", [](TextureTransform2D& t) {
             t.mPostOffset[0] = t.mPostOffset[1] = 0.5f;
             t.mPostScale[0] = t.mPostScale[1] = 0.5f;
         }, {0.5f, 0, 0, 0.5f, 0.5f, 0.5f}},
        {"scale 2 about (1, 1), then offset (0.25, 0)", [](TextureTransform2D& t) {
             t.mScale[0] = t.mScale[1] = 2;
             t.mScalePivot[0] = t.mScalePivot[1] = 1;
             t.mOffset[0] = 0.25f;
         }, {2, 0, 0, 2, -0.75f, -1}},
        {"a quarter turn about (1, 0)", [](TextureTransform2D& t) {
             t.mRotation = 90;
             t.mRotationPivot[0] = 1;
         }, {0, 1, -1, 0, 1, -1}},
        {"shear x by 0.5 about y = 2", [](TextureTransform2D& t) {
             t.mShear[0] = 0.5f;
             t.mShearPivot[1] = 2;
         }, {1, 0, 0.5f, 1, -1, 0}},
    };
    for (const Case& c : cases) {
        TextureTransform2D transform;
        c.mSet(transform);
        float out[6];
        TextureTransform2D_Build(out, transform);
        // An absolute tolerance, because the cosine of 90 degrees in floats is a tiny number
        // rather than 0, and a relative comparison with 0 would reject it.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(out[i], c.mExpected[i], 1e-6f) << c.mName << ", element " << i;
    }
}

TEST(ParameterBlocks, PostBlockReferenceValues) {
    Block block("BufferPost");
    RenderPostValues values;
    values.mWidth = 200;
    values.mHeight = 100;
    values.mTonemapIntensity = 0.01f;  // the linear form
    values.mTonemapBlack = 0.2f;
    values.mTonemapWhite = 0.2f;       // equal points: guarded, not a division by zero
    // The fraction is dropped, so 2.9 acts as radius 2 and yields the weights for distances 0, 1
    // and 2.
    values.mDofTapCount = 2.9f;
    values.mCameraFar = 0.0f;          // treated as 1e-6
    values.mDofNear = 1.0f;
    // Equal levels leave a range of 0, which the fill raises to 0.01 before dividing;
    // sLevelIntensity then is 100.
    values.mLevelsWhite = values.mLevelsBlack = 0.5f;
    FillPostBuffer(block.Data(), values);
    EXPECT_FLOAT_EQ(block("sFxaaConsoleRcpFrameOpt", 0), -0.5f / 200);
    EXPECT_FLOAT_EQ(block("sFxaaConsole360RcpFrameOpt2", 3), -4.0f / 100);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(block("sTonemapParams", i)));
    EXPECT_FLOAT_EQ(block("sTonemapParams", 0), block("sTonemapParams", 1));
    EXPECT_TRUE(std::isfinite(block("sLevelScalar")));
    EXPECT_FLOAT_EQ(block("sDepthOfFieldNear"), 1.0f / 1e-6f);
    // The peak of a normal distribution with sigma 3. The weight at distance i is exp(-i * i / 18)
    // times this, 18 being 2 * sigma squared.
    const float norm = 1.0f / (3.0f * std::sqrt(2.0f * kPi));
    EXPECT_FLOAT_EQ(block("sGaussianWeights", 0), norm);
    EXPECT_FLOAT_EQ(block("sGaussianWeights", 1), std::exp(-1.0f / 18) * norm);
    EXPECT_FLOAT_EQ(block("sGaussianWeights", 2), std::exp(-4.0f / 18) * norm);
    EXPECT_EQ(block("sGaussianWeights", 3), -7.0f);  // radius 2: three weights only
    EXPECT_FLOAT_EQ(block("sLevelIntensity"), 100.0f);  // 1 / max(0, 0.01)

    // Refills the same block with an intensity that takes the other tonemap form. Here 1 / 0.5 = 2
    // is the last parameter, and adding 1 gives the 3 of the first.
    values.mTonemapIntensity = 0.5f;
    values.mTonemapBlack = 0.0f;
    values.mTonemapWhite = 1.0f;
    FillPostBuffer(block.Data(), values);
    EXPECT_FLOAT_EQ(block("sTonemapParams", 0), 3.0f);  // o = 2 + 1, o/d
    EXPECT_FLOAT_EQ(block("sTonemapParams", 3), 2.0f);
}

TEST(ParameterBlocks, GaussianTablesHoldEightWeights) {
    // Two floats more than the eight weights a table may hold, so a write past the limit would
    // replace a -1.
    float weights[10];
    for (float& w : weights)
        w = -1.0f;
    // A negative radius writes nothing and reports 0 weights. The untouched first element has to
    // be checked before the next call overwrites it.
    EXPECT_EQ(FillGaussianWeights(-1, 3.0f, weights), 0);
    EXPECT_EQ(weights[0], -1.0f);
    // Radius r needs r + 1 weights, the centre and one side, so the clamp to 7 gives 8.
    EXPECT_EQ(FillGaussianWeights(12, 3.0f, weights), 8);  // radius clamped to 7
    EXPECT_GT(weights[7], 0.0f);
    EXPECT_EQ(weights[8], -1.0f);
}

TEST(ParameterBlocks, BrushBlockTerms) {
    Block block("BufferBrush");
    RenderBrushValues values;
    values.mNearDetail = 0.5f;
    values.mFarPlane = 50.0f;
    values.mCameraFar = 100.0f;
    values.mFarPlaneFalloff = 10.0f;
    values.mCameraFocalScale = 2.0f;
    values.mbFovAdjust = true;
    values.mFovX = kPi / 2;
    values.mFovY = kPi / 2;
    values.mWidth = 640;
    values.mHeight = 320;
    values.mOutlineSize = 1.5f;
    FillBrushBuffer(block.Data(), values);
    EXPECT_FLOAT_EQ(block("sBrushNearDetail"), 5.0f);
    // The far plane as a fraction of the camera's far distance, 50 / 100, followed by its
    // reciprocal.
    EXPECT_FLOAT_EQ(block("sBrushFar"), 0.5f);
    EXPECT_FLOAT_EQ(block("sBrushInvFar"), 2.0f);
    EXPECT_FLOAT_EQ(block("sBrushFarRamp"), 5.0f);  // 100 / 10 / 2
    EXPECT_FLOAT_EQ(block("sBrushFilterSize", 0), 0.4f / 200.0f);
    EXPECT_FLOAT_EQ(block("sBrushFilterMax", 1), 1.0f);
    EXPECT_FLOAT_EQ(block("sBrushOutlineSize"), 3.0f);
}

TEST(ParameterBlocks, FilmicCurvePiecesMeetAtThePivot) {
    // The rows vary the input range, the pivot and the strength of both ends, including one with
    // shoulder and toe at 0.
    const struct {
        float mBlack, mWhite, mPivot, mShoulder, mToe;
    } cases[] = {{0, 1, 0.1f, 0, 1}, {0.1f, 2, 0.4f, 2, 0.5f}, {0, 1, 0.5f, 0, 0}};
    for (const auto& c : cases) {
        const FilmicCurve curve = FilmicCurve::Build(c.mBlack, c.mWhite, c.mPivot, c.mShoulder, c.mToe, false);
        EXPECT_NEAR(curve.Evaluate(c.mBlack), 0.0f, 1e-5f);
        EXPECT_NEAR(curve.Evaluate(c.mWhite), 1.0f, 1e-5f);
        // One sample just under the cutoff and one on it, to compare the curve across the join.
        // The looser 1e-3 leaves room for the curve's own rise over that 1e-4 step.
        const float below = curve.Evaluate(curve.mCutoff - 1e-4f), above = curve.Evaluate(curve.mCutoff);
        EXPECT_NEAR(below, above, 1e-3f);
        // The pivot is an output level: it is the value the curve reaches at mCutoff, not the
        // input where the pieces meet.
        EXPECT_NEAR(above, c.mPivot, 1e-4f);
    }
}

TEST(ParameterBlocks, ParticleSheet) {
    Block block("BufferParticle");
    ParticleSheetValues values;
    values.mColumns = 4;
    values.mRows = 2;
    values.mPivotX = 0.25f;
    values.mPivotY = -0.5f;
    FillParticleSheetBuffer(block.Data(), values);
    // The sheet size and the pivot pass through unscaled, and the pivot keeps its sign, so exact
    // comparison is right.
    EXPECT_EQ(block("sTextureSheetParams", 0), 4.0f);
    EXPECT_EQ(block("sTextureSheetParams", 1), 2.0f);
    EXPECT_EQ(block("sParticlePivotParams", 0), 0.25f);
    EXPECT_EQ(block("sParticlePivotParams", 1), -0.5f);
}

TEST(ParameterBlocks, BoneAndMatrixPacking) {
    // A packed bone takes 12 floats, three rows of four, so five bones take 60.
    EXPECT_EQ(BoneScalarCount(5), 60);
    EXPECT_EQ(BoneScalarCount(0), 0);
    EXPECT_EQ(BoneScalarCount(1), 12);

    // Element k of bone b holds 100 * b + k, so a packed value tells its source: 301 is element 1
    // of bone 3.
    Matrix4 bones[4];
    for (int32_t b = 0; b < 4; ++b)
        for (int32_t k = 0; k < 16; ++k)
            bones[b][k / 4][k % 4] = float(100 * b + k);
    // Count 6: one step of four, then two one by one; repeated indices repeat the bone, and an
    // index past the matrices writes the identity.
    const uint16_t indices[6] = {2, 0, 2, 3, 1, 9};
    // Four floats beyond the six bones keep their -1 unless the packing runs past its count.
    std::vector<float> packed(6 * 12 + 4, -1.0f);
    PackBoneMatrices(packed.data(), bones, 4, indices, 6);
    // The same bones packed one at a time serve as the reference. The byte comparison then holds
    // the step of four and the single steps to identical results, including the untouched tail.
    std::vector<float> one(6 * 12 + 4, -1.0f);
    for (int32_t i = 0; i < 6; ++i)
        PackMatrix(one.data(), i, indices[i] < 4 ? bones[indices[i]] : Matrix4());
    EXPECT_EQ(std::memcmp(packed.data(), one.data(), packed.size() * 4), 0);
    // Rows from the columns: bone 2's row 0 is its elements 0, 4, 8, 12.
    EXPECT_EQ(std::vector<float>(packed.begin(), packed.begin() + 12),
              (std::vector<float>{200, 204, 208, 212, 201, 205, 209, 213, 202, 206, 210, 214}));
    EXPECT_EQ(packed[12], 0.0f);         // bone 0
    EXPECT_EQ(packed[24], 200.0f);       // bone 2 again
    // Slot 3 starts at 3 * 12 = 36, and its second row four floats later.
    EXPECT_EQ(packed[36 + 4], 301.0f);   // bone 3, row 1
    EXPECT_EQ(packed[60], 1.0f);         // the identity for index 9
    EXPECT_EQ(packed[72], -1.0f);        // nothing past the count
    // PackMatrix writes at 12 x slot and nothing else.
    std::vector<float> slots(36, -1.0f);
    // Slot 2 covers floats 24 to 35, the end of the array. The last one is element 14 of bone 1,
    // since elements 3, 7, 11 and 15 are not packed.
    PackMatrix(slots.data(), 2, bones[1]);
    EXPECT_EQ(slots[23], -1.0f);
    EXPECT_EQ(slots[24], 100.0f);
    EXPECT_EQ(slots[35], 114.0f);
}

}  // namespace
