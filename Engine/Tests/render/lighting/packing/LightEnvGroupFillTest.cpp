// The light buffers of lit objects: the medium2 block with its leading shadowed light, the
// low block's forward rows and vertex terms, the buffer sizes per technique, and the
// cinematic rig block. Expected values are worked out by hand from the lights' settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/lighting/packing/CinematicLightPacking.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "scene/world/Camera.h"

namespace light_env_group_fill_test {

LightEnvParams Light(int32_t type, const Vector3& position, float radius) {
    LightEnvParams p;
    p.mType = type;
    p.mPosition = position;
    p.mRadius = radius;
    p.mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    p.mIntensity = 1.0f;
    p.mIntensityDimmer = 1.0f;
    p.mIntensityDiffuse = 1.0f;
    p.mIntensitySpecular = 1.0f;
    p.mSpotAngleInner = 0.5f;
    p.mSpotAngleOuter = 1.0f;
    return p;
}

float F(const uint32_t* block, uint32_t scalar) {
    float value = 0.0f;
    std::memcpy(&value, block + scalar, 4);
    return value;
}

class LightEnvGroupFill : public ::testing::Test {
protected:
    void SetUp() override { K3EffectParameterTables::Initialize(); }
    // Light entry `k` of the record, with its candidate.
    K3LightEnvGroupInstance::Candidate Add(const LightEnvParams& p, int32_t layer = -1) {
        const int32_t k = mRecord.AddLocalLight(&mTags[mCount++], p, 1u, 0u, 0, layer);
        EXPECT_GE(k, 0);
        return {k, p.mType == LightEnvParams::eSpot ? 1 : 0, 0u};
    }

    FrameLightingData mRecord{2};
    int mTags[8] = {};
    int mCount = 0;
    LinearHeap mHeap{64 * 1024};
    RenderFrame mFrame{mHeap, nullptr, 7u, 0u};
    K3LightEnvGroupInstance mInstance;
};

TEST_F(LightEnvGroupFill, TheBufferHas192ScalarsAtLowAnd216OtherwiseAndIsRemadeOnlyForAnotherSize) {
    mInstance.EnsureBuffer(3);
    ASSERT_NE(mInstance.mpBuffer, nullptr);
    EXPECT_EQ(mInstance.mpBuffer->mSize, 192u);
    EXPECT_EQ(K3LightEnvGroupInstance::kLowVertexOffset, 128u);
    K3EffectParameterBuffer* low = mInstance.mpBuffer;
    mInstance.EnsureBuffer(3);
    EXPECT_EQ(mInstance.mpBuffer, low);
    mInstance.EnsureBuffer(2);
    EXPECT_EQ(mInstance.mpBuffer->mSize, 216u);
    EXPECT_EQ(mInstance.mpBuffer->mUpdateMode, eParameterBuffer_Streaming);
    K3LightEnvGroupInstance copy(mInstance);  // shares it, with its own reference
    EXPECT_EQ(copy.mpBuffer, mInstance.mpBuffer);
    EXPECT_EQ(mInstance.mpBuffer->GetRefCount(), 2);
}

TEST_F(LightEnvGroupFill, Medium2WithoutLightsIsAllZero) {
    mInstance.EnsureBuffer(2);
    const uint32_t* block = mInstance.FillMedium2(mRecord, &mFrame, nullptr, 0, false);
    ASSERT_NE(block, nullptr);
    for (uint32_t i = 0; i < 216; ++i)
        ASSERT_EQ(block[i], 0u) << i;
    EXPECT_EQ(mInstance.FillMedium2(mRecord, nullptr, nullptr, 0, false), nullptr);  // no frame, nothing mapped
}

TEST_F(LightEnvGroupFill, Medium2LeadsWithTheShadowedLightItsIndicesAndMatricesThenCountsTheRest) {
    struct Case {
        int32_t mLeadType;
        bool mbShadowFirst;
        uint32_t mFirstNonPoint, mCount;
    } const cases[] = {
        {LightEnvParams::eSpot, true, 2, 3},   // spot (shadowed), point, spot
        {LightEnvParams::ePoint, true, 2, 3},  // point (shadowed), point, spot
        {LightEnvParams::eSpot, false, 0, 3},  // no shadow light: the spot itself is first
    };
    for (const Case& c : cases) {
        FrameLightingData record(2);
        mRecord = record;
        mCount = 0;
        LightEnvParams lead = Light(c.mLeadType, {1.0f, 2.0f, 3.0f}, 4.0f);
        lead.mMobility = LightEnvParams::eStationary;
        K3LightEnvGroupInstance::Candidate list[3] = {Add(lead, 1), Add(Light(LightEnvParams::ePoint, {}, 2.0f)),
                                                      Add(Light(LightEnvParams::eSpot, {}, 5.0f))};
        LightShadowState shadow;
        shadow.mDynamicLayer = 2;
        FrameLightingData::LocalLight& entry = mRecord.GetLocalLight(0);
        entry.mpShadow = &shadow;
        entry.mStaticShadowMapIndex = 3;
        for (int f = 0; f < 4; ++f)
            for (int e = 0; e < 4; ++e)
                for (int col = 0; col < 4; ++col)
                    entry.mShadowMatrices[f].m[e][col] = float(100 * f + 10 * e + col);
        mInstance.EnsureBuffer(2);
        const uint32_t* block = mInstance.FillMedium2(mRecord, &mFrame, list, 3, c.mbShadowFirst);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], c.mFirstNonPoint) << c.mLeadType << c.mbShadowFirst;
        EXPECT_EQ(block[1], c.mCount);
        EXPECT_EQ(block[2], 0u);
        EXPECT_EQ(F(block, 4 + 3), 0.25f);             // lead: 1 / radius
        EXPECT_EQ(F(block, 8 + 3), 0.5f);              // light 1: 1 / radius
        EXPECT_EQ(F(block, 68 + 4 + 1), 0.0f);         // a point light fades across no cone
        EXPECT_EQ(F(block, 100 + 1), 1.0f);            // lead: stationary layer 1
        EXPECT_EQ(F(block, 100 + 4 + 0), 0.0f);        // light 1: no layer
        if (!c.mbShadowFirst) {
            for (uint32_t i = 196; i < 216; ++i)
                EXPECT_EQ(block[i], 0u) << i;
            continue;
        }
        EXPECT_EQ(F(block, 196), 2.0f);   // dynamic layer
        EXPECT_EQ(F(block, 197), 3.0f);   // static map of a stationary light
        EXPECT_EQ(F(block, 198), -1.0f);  // no gobo
        EXPECT_EQ(F(block, 199), 0.0f);
        for (int r = 0; r < 4; ++r)
            for (int e = 0; e < 4; ++e) {
                // A spot light's first matrix transposed; a point light's third column per face.
                const float expected = c.mLeadType == LightEnvParams::eSpot ? float(10 * e + r) : float(100 * r + 10 * e + 2);
                EXPECT_EQ(F(block, 200 + uint32_t(4 * r + e)), expected) << c.mLeadType << " " << r << " " << e;
            }
    }
}

// A shadowed light given a whole slice, a quarter or one cell of the cache (tiles placed off
// the slice's corner, as the cache lays them out: 16 texels between tiles): a spot light's
// rows take a point its map sees to the same place within the tile, a point light names its
// tile in the fourth index word, which the mesh program reads back into the same place.
TEST_F(LightEnvGroupFill, Medium2PlacesTheShadowedLightInItsTileOfTheSlice) {
    struct Case {
        uint8_t mLevel;
        uint16_t mCellMask;
        float mU, mV, mEdge;  // texels of 1024
        float mCode;
    } const cases[] = {
        {0, 0xFFFF, 0.0f, 0.0f, 1024.0f, 0.0f},
        {1, 0xCC00, 520.0f, 520.0f, 504.0f, 1.0f + 4.0f * 10.0f},  // row 1, column 1
        {2, 0x0800, 780.0f, 520.0f, 244.0f, 2.0f + 4.0f * 11.0f},  // cell row 2, column 3
    };
    Camera camera;
    camera.SetHFOV(60.0f);
    camera.SetAspectRatio(1.0f);
    camera.SetNearClip(0.5f);
    camera.SetFarClip(8.0f);
    camera.SetPositionAndTarget(Vector3(0.3f, -0.2f, -1.2f), Vector3(0.3f, -0.2f, -0.2f));
    Matrix4 matrix;
    ShadowTextureMatrix_FromCameraNoBorder(matrix, camera, 0.002f);
    const float seen[4] = {0.8f, 0.1f, 2.0f, 1.0f};  // a point the spot light's map holds
    float whole[4] = {};
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t e = 0; e < 4; ++e)
            whole[c] += seen[e] * matrix.m[e][c];
    ASSERT_GT(whole[3], 0.0f);
    const float mapU = whole[0] / whole[3], mapV = whole[1] / whole[3];
    ASSERT_TRUE(mapU > 0.05f && mapU < 0.95f && mapV > 0.05f && mapV < 0.95f) << mapU << " " << mapV;
    for (const Case& c : cases) {
        for (const int32_t type : {int32_t(LightEnvParams::eSpot), int32_t(LightEnvParams::ePoint)}) {
            FrameLightingData record(2);
            mRecord = record;
            mCount = 0;
            K3LightEnvGroupInstance::Candidate lead = Add(Light(type, {0.3f, -0.2f, -1.2f}, 6.0f));
            LightShadowState shadow;
            shadow.mDynamicLayer = 5;
            shadow.mRegion.mLayer = 5;
            shadow.mRegion.mLevel = c.mLevel;
            shadow.mRegion.mCellMask = c.mCellMask;
            shadow.mRegion.mU = c.mU / 1024.0f;
            shadow.mRegion.mV = c.mV / 1024.0f;
            shadow.mRegion.mEdge = c.mEdge / 1024.0f;
            FrameLightingData::LocalLight& entry = mRecord.GetLocalLight(0);
            entry.mpShadow = &shadow;
            for (Matrix4& m : entry.mShadowMatrices)
                m = matrix;
            mInstance.EnsureBuffer(2);
            const uint32_t* block = mInstance.FillMedium2(mRecord, &mFrame, &lead, 1, true);
            shadow.mRegion = ShadowCacheEntry();  // written by hand, not the cache's to take back
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(F(block, 196), 5.0f);
            if (type == LightEnvParams::ePoint) {
                EXPECT_EQ(F(block, 199), c.mCode) << int(c.mLevel);
                // The program's reading of the word: the tile's edge and corner in texels.
                const uint32_t code = uint32_t(F(block, 199));
                const uint32_t level = code & 3u, cell = code >> 2, side = 1u << level, cells = 4u >> level;
                const uint32_t edge = (1024u - (side - 1u) * 16u) / side;
                EXPECT_EQ(float(edge), c.mEdge);
                EXPECT_EQ(float((cell & 3u) / cells * (edge + 16u)), c.mU);
                EXPECT_EQ(float((cell >> 2) / cells * (edge + 16u)), c.mV);
                for (int32_t e = 0; e < 4; ++e)  // the depth rows stay the faces' own
                    EXPECT_EQ(F(block, 200 + 4u * 3u + uint32_t(e)), matrix.m[e][2]);
                continue;
            }
            EXPECT_EQ(F(block, 199), 0.0f);
            float placed[4] = {};
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t e = 0; e < 4; ++e)
                    placed[r] += seen[e] * F(block, 200 + 4 * r + e);
            const float u = placed[0] / placed[3] * 1024.0f, v = placed[1] / placed[3] * 1024.0f;
            EXPECT_NEAR(u, c.mU + mapU * c.mEdge, 1e-2f) << int(c.mLevel);
            EXPECT_NEAR(v, c.mV + mapV * c.mEdge, 1e-2f) << int(c.mLevel);
            EXPECT_TRUE(u > c.mU && u < c.mU + c.mEdge && v > c.mV && v < c.mV + c.mEdge) << u << " " << v;
            EXPECT_NEAR(placed[2] / placed[3], whole[2] / whole[3], 1e-6f);  // the depth is the map's
        }
    }
}

TEST_F(LightEnvGroupFill, LowFillsForwardRowsPerLightAndFoldsReachKeyLightAndAmbientIntoVertexTerms) {
    LightEnvParams near = Light(LightEnvParams::ePoint, {0.0f, 0.0f, 0.0f}, 10.0f);
    near.mIntensity = 2.0f;
    near.mIntensityDimmer = 0.5f;
    near.mIntensityDiffuse = 3.0f;
    near.mIntensitySpecular = 4.0f;
    near.mWrap = 1.0f;
    near.mOpacity = 3.0f;
    near.mNPRBanding = 0.25f;
    near.mNPRBandThresholds = {0.1f, 0.2f, 0.3f};
    // A spot whose outer angle is not above its inner one, out of reach of the object.
    LightEnvParams far = Light(LightEnvParams::eSpot, {0.0f, 0.0f, 20.0f}, 10.0f);
    far.mSpotAngleInner = far.mSpotAngleOuter = 1.0f;
    LightEnvParams key;
    key.mType = LightEnvParams::eDirectionalKey;
    key.mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    key.mIntensity = key.mIntensityDiffuse = key.mIntensitySpecular = 1.0f;
    key.mShadowType = 2;
    K3LightEnvGroupInstance::Candidate list[2] = {Add(near, 2), Add(far)};
    Vector4 ambient[9];
    for (Vector4& a : ambient)
        a = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    ambient[0] = Vector4(0.1f, 0.2f, 0.3f, 0.4f);
    mInstance.EnsureBuffer(3);
    // Object at (0, 0, 4), radius 2: G = (4 + 1) / 10, so the near light weighs 0.5.
    const uint32_t* block = mInstance.FillLow(mRecord, &mFrame, {0.0f, 0.0f, 4.0f}, 2.0f, ambient, list, 2, &key);
    ASSERT_NE(block, nullptr);
    const auto row = [&](int r, int light) { return F(block, uint32_t(r * 4 + light)); };
    struct Row {
        int mRow;
        float mNear, mFar;
    } const rows[] = {
        {2, 0.0f, 20.0f}, {3, 0.1f, 0.1f},  {4, 1.0f, 1.0f},   {5, 3.0f, 1.0f},  {8, 4.0f, 1.0f},
        {13, 0.0f, 1.0f}, {14, -1.0f, std::cos(0.5f) - 1e-6f}, {16, 0.5f, 1.0f}, {17, 0.5f, 0.0f},
        {18, 1.0f, 0.0f}, {19, 0.25f, 0.0f}, {22, 0.3f, 0.0f},  {23, 0.0f, 0.0f}, {25, 1.0f, 0.0f},
        {26, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(row(r.mRow, 0), r.mNear, 1e-6f) << r.mRow;
        EXPECT_NEAR(row(r.mRow, 1), r.mFar, 1e-6f) << r.mRow;
    }
    EXPECT_EQ(row(15, 0), 1.0f);
    EXPECT_NEAR(row(15, 1), 1e6f, 1e5f);  // 1 / (cos(inner / 2) - O) with O just below it
    for (int r = 0; r < 27; ++r)
        EXPECT_EQ(row(r, 2), 0.0f) << r;  // unused light slots stay zero

    const uint32_t v = 128;
    // Coefficient 0: near light 3 x 0.5 x 0.2352941 x 1.5, key 0.2352941, ambient 0.1.
    EXPECT_NEAR(F(block, v + 0), 0.5294117f + 0.2352941f + 0.1f, 1e-5f);
    EXPECT_NEAR(F(block, v + 3), 0.5294117f + 0.2352941f + 0.4f, 1e-5f);  // alpha alike
    // Coefficient 2 (z): both from -z.
    EXPECT_NEAR(F(block, v + 8), -(1.5f * 0.7058823f * 0.5f) - 0.7058823f * (2.0f / 3.0f), 1e-5f);
    // Total: the near light's weight with its wrap, and the ambient luminance.
    EXPECT_NEAR(F(block, v + 52), 0.5f * 0.2352941f * 1.5f + (0.03f + 0.118f + 0.033f), 1e-5f);
    // Shadow terms: layer 0 from the shadowed key light, layer 2 from the near light.
    EXPECT_NEAR(F(block, v + 36 + 0), 0.2352941f, 1e-6f);
    EXPECT_NEAR(F(block, v + 36 + 2), 0.5f * 0.2352941f * 1.5f, 1e-6f);
    EXPECT_EQ(F(block, v + 36 + 1), 0.0f);
    EXPECT_EQ(F(block, v + 36 + 3), 0.0f);
    // The specular light comes from -z.
    EXPECT_NEAR(F(block, v + 58), -1.0f, 1e-5f);
}

TEST_F(LightEnvGroupFill, AnUnchangedChoiceWritesNothingAndOnlyMarksTheBufferUsed) {
    FrameLightingData moveable(3);
    LightEnvParams p = Light(LightEnvParams::ePoint, {}, 10.0f);
    p.mMobility = LightEnvParams::eMoveable;
    moveable.AddLocalLight(&mTags[0], p, 1u, 5u);
    mInstance.Attach(nullptr, 0);
    K3LightEnvGroupInstance::ObjectDescription object;
    object.mRadius = 1.0f;
    ASSERT_TRUE(mInstance.Update(moveable, object, &mFrame));
    ASSERT_NE(mInstance.mpBuffer, nullptr);
    EXPECT_EQ(mInstance.mpBuffer->mSize, 192u);
    EXPECT_EQ(mInstance.mpBuffer->GetLastUsed(), 7u);  // written in frame 7
    LinearHeap heap{16 * 1024};
    RenderFrame next{heap, nullptr, 8u, 0u};
    EXPECT_FALSE(mInstance.Update(moveable, object, &next));
    EXPECT_EQ(mInstance.mpBuffer->GetLastUsed(), 8u);
}

TEST(BufferLightCin, LightsGoKeyRimFillDisabledOnesStayZeroAndTheShadowFadesOverItsLastThirtyPercent) {
    CinematicRigLighting rig;
    CinematicRigLighting::Light& key = rig.mLights[0];
    key.mFlags = CinematicRigLighting::kEnabled;
    key.mColor = Color(0.5f, 1.0f, 0.0f, 1.0f);
    key.mIntensity = 2.0f;
    key.mDimmer = 0.5f;
    key.mIntensityDiffuse = 3.0f;
    key.mIntensitySpecular = 0.25f;
    key.mWrap = 1.0f;
    key.mShadowIntensity = 2.0f;
    key.mDirection = {0.0f, 1.0f, 0.0f};
    key.mOpacity = 0.75f;
    key.mNPRBandThresholds = {0.1f, 0.2f, 0.3f};
    key.mNPRBanding = 3.0f;
    rig.mLights[1].mIntensity = 9.0f;  // fill: disabled
    rig.mLights[2] = key;              // rim
    rig.mLights[2].mIntensityDiffuse = 1.0f;
    rig.mIntensityCinLight = 2.0f;
    rig.mIntensityEnvLight = 0.25f;
    rig.mShadowMaxDistance = 10.0f;
    for (int r = 0; r < 4; ++r)
        rig.mWorldToShadow[r] = Vector4(float(r), 1.0f, 2.0f, 3.0f);
    struct Case {
        bool mbShadow;
    } const cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        rig.mbShadow = c.mbShadow;
        float out[kBufferLightCinScalars];
        std::memset(out, 0xAB, sizeof(out));
        FillBufferLightCin(out, rig);
        const float keyValues[16] = {std::pow(0.5f, 2.2f), 1.0f, 0.0f, 6.0f, 0.5f, 0.5f, 0.5f, 1.0f,
                                     0.0f,                 -1.0f, 0.0f, 0.75f, 0.1f, 0.2f, 0.3f, 1.0f};
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(out[i], keyValues[i], 1e-6f) << i;
            EXPECT_NEAR(out[16 + i], i == 3 ? 2.0f : keyValues[i], 1e-6f) << i;  // rim
            EXPECT_EQ(out[32 + i], 0.0f) << i;                                    // fill
        }
        EXPECT_EQ(out[48 + 4], c.mbShadow ? 1.0f : 0.0f);
        EXPECT_NEAR(out[64], c.mbShadow ? -7.0f / 3.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(out[65], c.mbShadow ? 1.0f / 3.0f : 0.0f, 1e-6f);
        EXPECT_EQ(out[66], 0.25f);
        EXPECT_EQ(out[67], 0.0f);
    }
}

}  // namespace light_env_group_fill_test
