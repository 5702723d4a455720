// A cinematic light rig's shadow map at technique level 0, laid out on the headless device
// with the engine's effect package: which rigs get a map (their views' nearest distance against
// the rig's shadow distance, and a box of some area seen from the light), the camera, the blur
// the conversion is given, the targets and what the rig's entry of the frame records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/HeadlessDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightVolumeTests.h"
#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/shadow/rig/RigShadowMaps.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "scene/world/Camera.h"

namespace rigshadowmapstest {

// An object of the rig: its world box (a point when low == high).
struct RigObject {
    Vector3 mLow, mHigh;
};

// The views below `view` named `name`, depth first.
void FindViews(const RenderView* view, const char* name, std::vector<const RenderView*>& out) {
    for (const RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind == 0)
            continue;
        const RenderView* nested = static_cast<const RenderViewLink*>(item)->mpView;
        if (nested == nullptr)
            continue;
        if (std::strncmp(nested->GetName(), name, std::strlen(name)) == 0)
            out.push_back(nested);
        FindViews(nested, name, out);
    }
}

// The effect types the conversion view dispatches, in order.
std::vector<int32_t> ConversionEffects(const RenderView& parent) {
    std::vector<const RenderView*> views;
    FindViews(&parent, "Convert EVSM", views);
    std::vector<int32_t> effects;
    for (const RenderView* view : views)
        for (const RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
            if (item->mItemKind != 0)
                continue;
            const auto* pass = static_cast<const RenderPass*>(item);
            for (const K3ComputeInst* d = pass->mDraws.mpComputeItems; d != nullptr; d = d->mpNext)
                effects.push_back(d->mpVariant != nullptr ? d->mpVariant->mpProgram->mEffectType : -1);
        }
    return effects;
}

}  // namespace rigshadowmapstest

class RigShadowMaps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
    }
    void TearDown() override {
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // One view from `eye` looking at `target`, the rig's objects and its table entry; the
    // light travels along -z.
    void Build(drawtest::DrawFrame& frame, const std::vector<rigshadowmapstest::RigObject>& objects, const Vector3& eye,
               const Vector3& target) {
        mViewer.SetAspectRatio(1.0f);
        mViewer.SetNearClip(0.5f);
        mViewer.SetFarClip(100.0f);
        mViewer.SetPositionAndTarget(eye, target);
        mRecord.mpViews = frame.mHeap.New<FrameLightingData::View>();
        ASSERT_NE(mRecord.mpViews, nullptr);
        mRecord.mViewCount = 1;
        mRecord.mpViews->mView = mViewer.GetViewMatrix();
        const Vector4* planes = mViewer.GetFrustumPlanes();
        std::copy(planes, planes + 6, mRecord.mpViews->mPlanes);
        mObjects.assign(objects.size(), FrameLightingData::ObjectRecord());
        mEntries.assign(objects.size(), SceneRenderObjectEntry());
        mRig = FrameLightingData::RigRecord();
        mRig.mpRig = &mRigModule;
        mRig.mpLight = &mLight;
        for (BoundingBox& box : mRig.mBounds)
            box.SetEmpty();
        for (size_t i = 0; i < objects.size(); ++i) {
            FrameLightingData::ObjectRecord& object = mObjects[i];
            object.mKeys[1] = 100 + i;
            object.mObjectIndex = int32_t(i);
            object.mBounds = BoundingBox{objects[i].mLow, objects[i].mHigh};
            object.mBounds.GetCorners(object.mCorners);
            object.mNextCaster = mRig.mFirstCaster;
            mRig.mFirstCaster = int32_t(i);
            ++mRig.mCount;
            mRig.mBounds[0].AddPoint(objects[i].mLow);
            mRig.mBounds[0].AddPoint(objects[i].mHigh);
        }
        mRecord.mpObjects = mObjects.data();
        mRecord.mObjectCount = int32_t(mObjects.size());
        mRecord.mpRigs = &mRig;
        mRecord.mRigCount = mRecord.mRigCapacity = 1;
        mRecord.mRigShadowCount = 0;
        mLight.mDirection = Vector3(0.0f, 0.0f, -1.0f);
    }

    RigShadowFrame Frame(drawtest::DrawFrame& frame) {
        RigShadowFrame input;
        input.mpRecord = &mRecord;
        input.mpHeap = &frame.mHeap;
        input.mpFrame = frame.mpFrame;
        input.mpTargets = &frame.mUses;
        input.mpParent = frame.mpView;
        input.mpObjects = mEntries.data();
        input.mObjectCount = int32_t(mEntries.size());
        input.mpViewer = &mViewer;
        return input;
    }

    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    FrameLightingData mRecord{0};
    std::vector<FrameLightingData::ObjectRecord> mObjects;
    std::vector<SceneRenderObjectEntry> mEntries;
    FrameLightingData::RigRecord mRig;
    CinematicLightRig mRigModule;
    CinematicLight mLight;
    Camera mViewer;
};

// Two boxes over x -1..1 and y -0.5..1 seen along -z (an area of 3), 1.5 deep; the view looks
// down -z at their centre from `distance` away, unless it looks away.
TEST_F(RigShadowMaps, WhichRigsGetAMapAndWithWhatBlur) {
    using rigshadowmapstest::RigObject;
    const std::vector<RigObject> boxes = {{Vector3(-1.0f, -0.5f, -0.5f), Vector3(1.0f, 0.5f, 0.0f)},
                                          {Vector3(0.0f, 0.0f, 0.5f), Vector3(1.0f, 1.0f, 1.0f)}};
    const Vector3 centre(0.0f, 0.25f, 0.25f);
    const float radius = std::sqrt(2.0f * 2.0f + 1.5f * 1.5f + 1.5f * 1.5f) * 0.5f;
    const struct Case {
        const char* mpName;
        std::vector<RigObject> mObjects;
        float mDistance;  // of the view's eye from the centre along +z
        bool mbLookAway;
        float mMaxDistance, mSoftness;
        RigShadowOutcome mOutcome;
        float mBlur;
        std::vector<int32_t> mEffects;
    } cases[] = {
        {"near, unblurred", boxes, 6.0f, false, 10.0f, 0.0f, RigShadowOutcome::eDrawn, 0.0f, {107}},
        // 0.004 x 0.5 x 504 / sqrt(3) = 0.58: blur level 1.
        {"near, slightly soft", boxes, 6.0f, false, 10.0f, 0.004f, RigShadowOutcome::eDrawn, 0.58197f, {108, 112}},
        // The default softness: 43.6 texels, clamped to level 4.
        {"near, default softness", boxes, 6.0f, false, 10.0f, 0.3f, RigShadowOutcome::eDrawn, 43.647f, {111, 115}},
        // A nearest distance of 10.05: just beyond a distance of 10.
        {"beyond the distance", boxes, 10.05f + radius, false, 10.0f, 0.3f, RigShadowOutcome::eTooFar, 0.0f, {}},
        // The eye inside the objects' sphere (a nearest distance below 0) and a distance of 0:
        // nothing, since the fade would divide by 0.
        {"no shadow distance", boxes, 1.0f, false, 0.0f, 0.3f, RigShadowOutcome::eTooFar, 0.0f, {}},
        {"seen by no view", boxes, 6.0f, true, 10.0f, 0.3f, RigShadowOutcome::eTooFar, 0.0f, {}},
        // Seen from the light these cover no area: one point, and a rod along the light.
        {"a point", {{Vector3(0.5f, 0.5f, 0.5f), Vector3(0.5f, 0.5f, 0.5f)}}, 6.0f, false, 10.0f, 0.3f,
         RigShadowOutcome::eNoArea, 0.0f, {}},
        {"a rod along the light", {{Vector3(0.5f, 0.5f, -1.0f), Vector3(0.5f, 0.5f, 1.0f)}}, 6.0f, false, 10.0f, 0.3f,
         RigShadowOutcome::eNoArea, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        drawtest::DrawFrame frame(*mpServices, 256, 144, true);
        const Vector3 rigCentre = c.mObjects.size() == 1 ? (c.mObjects[0].mLow + c.mObjects[0].mHigh) * 0.5f : centre;
        const Vector3 eye = rigCentre + Vector3(0.0f, 0.0f, c.mDistance);
        Build(frame, c.mObjects, eye, c.mbLookAway ? eye + Vector3(0.0f, 0.0f, 1.0f) : rigCentre);
        if (HasFatalFailure())
            return;
        mRigModule.mShadowMaxDistance = c.mMaxDistance;
        mRigModule.mShadowSoftness = c.mSoftness;
        const RigShadowResult result = RenderRigShadowMaps(Frame(frame), 0);
        ASSERT_EQ(int32_t(result.mOutcome), int32_t(c.mOutcome));
        EXPECT_EQ(rigshadowmapstest::ConversionEffects(*frame.mpView), c.mEffects);
        if (c.mOutcome != RigShadowOutcome::eDrawn) {
            // No target, no view, and the entry says no shadow.
            EXPECT_EQ(result.mTarget, -1);
            EXPECT_EQ(result.mDepthTarget, -1);
            std::vector<const RenderView*> views;
            rigshadowmapstest::FindViews(frame.mpView, "", views);
            EXPECT_TRUE(views.empty());
            EXPECT_FALSE(mRig.mbShadow);
            EXPECT_EQ(mRig.mShadowTarget, -1);
            EXPECT_EQ(mRecord.mRigShadowCount, 0);
            if (c.mbLookAway) {
                EXPECT_EQ(result.mNearestDistance, FLT_MAX);
            }
            continue;
        }
        EXPECT_NEAR(result.mNearestDistance, c.mDistance - radius, 1e-3f);
        EXPECT_NEAR(result.mArea, 3.0f, 1e-4f);
        EXPECT_NEAR(result.mBlurWidth, c.mBlur, 1e-3f);
        EXPECT_EQ(result.mCasterCount, 2);
        // The camera stands 2 r back along the light from the centre, its box round the objects.
        ASSERT_NE(result.mpCamera, nullptr);
        const Matrix4& world = result.mpCamera->GetWorldMatrix();
        EXPECT_NEAR(world[3][0], centre.x, 1e-4f);
        EXPECT_NEAR(world[3][1], centre.y, 1e-4f);
        EXPECT_NEAR(world[3][2], centre.z + 2.0f * radius, 1e-4f);
        EXPECT_NEAR(result.mpCamera->GetNearClip(), 2.0f * radius - 0.75f, 1e-4f);
        EXPECT_NEAR(result.mpCamera->GetFarClip(), 2.0f * radius + 0.75f, 1e-4f);
        // A 504 depth map converted into a 504 target of the cache's texels.
        RenderTargetDescription description;
        ASSERT_TRUE(frame.mUses.Describe(result.mDepthTarget, &description));
        EXPECT_EQ(description.mWidth, 504u);
        EXPECT_EQ(description.mUsage, eRenderTargetUsage_Depth16);
        ASSERT_TRUE(frame.mUses.Describe(result.mTarget, &description));
        EXPECT_EQ(description.mWidth, 504u);
        EXPECT_EQ(description.mHeight, 504u);
        EXPECT_EQ(description.mUsage, GetShadowCacheFormat(0));
        // Both objects draw themselves into the one shadow view.
        std::vector<const RenderView*> shadowViews;
        rigshadowmapstest::FindViews(frame.mpView, "EnvLight Dynamic Shadow View", shadowViews);
        ASSERT_EQ(shadowViews.size(), 1u);
        for (const SceneRenderObjectEntry& entry : mEntries) {
            ASSERT_NE(entry.mViews.mpNewest, nullptr);
            EXPECT_EQ(entry.mViews.mpNewest->mpViews[entry.mViews.mNewestCount - 1], shadowViews[0]);
        }
        // The entry: the map, and rows that take the box's corners into it, the centre halfway
        // (its depth drawn 0.002 nearer the light).
        EXPECT_TRUE(mRig.mbShadow);
        EXPECT_EQ(mRig.mShadowTarget, result.mTarget);
        EXPECT_EQ(mRig.mNearestDistance, result.mNearestDistance);
        EXPECT_EQ(mRecord.mRigShadowCount, 1);
        auto map = [&](const Vector3& p) {
            const Vector4 q(p.x, p.y, p.z, 1.0f);
            auto dot = [&](const Vector4& r) { return r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w; };
            return Vector4(dot(mRig.mWorldToShadow[0]), dot(mRig.mWorldToShadow[1]), dot(mRig.mWorldToShadow[2]),
                           dot(mRig.mWorldToShadow[3]));
        };
        const Vector4 middle = map(Vector3(0.0f, 0.25f, 0.25f));
        EXPECT_NEAR(middle.x, 0.5f, 1e-4f);
        EXPECT_NEAR(middle.y, 0.5f, 1e-4f);
        EXPECT_NEAR(middle.z, 0.498f, 1e-4f);
        EXPECT_NEAR(middle.w, 1.0f, 1e-6f);
        const Vector4 nearest = map(Vector3(-1.0f, 1.0f, 1.0f));  // the upper left corner nearest the light
        EXPECT_NEAR(nearest.x, 0.0f, 1e-4f);
        EXPECT_NEAR(nearest.y, 0.0f, 1e-4f);
        EXPECT_NEAR(nearest.z, -0.002f, 1e-4f);
    }
}
