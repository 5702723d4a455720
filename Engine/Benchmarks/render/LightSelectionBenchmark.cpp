// Per-frame light choice: the local lights of a frame's light set-up with 128 and 512 visible
// point lights at Medium2 (views, collection against two views, sort, limit to 128, assignment
// to groups, masks and bounds) beside a fair plain loop of the same selection (view tests,
// screen coverage, sort, cut, groups, masks and bounds) and std::partial_sort of the same keys
// for the 128 kept (a floor); and the per-object choice of 1,000 objects among 128 lights of
// their group (reach test, sort, cut to 8) beside a plain loop of the same reach test with
// std::partial_sort of the reaching keys. Microseconds per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/math/numbers/RandomGenerator.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/modules/EnvironmentLight.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

// Also the divisor that turns the total of chosen lights into the "lights" counter, an average for
// one object.
constexpr int kObjects = 1000;
// Besides the number of lights added, this is the size of the key array in
// PartialSortOfReachingKeys, which holds one key for each light at most.
constexpr int kGroupLights = 128;

// `count` moveable point lights of group 0 with varied priority and brightness, registered
// with a bare scene's lighting data, seen by a view of two camera passes.
class LightSelectionScene {
public:
    // The seed is fixed, so scenes of the same count hold the same lights and the benchmarks
    // compare like with like. The draws come from one sequence: adding or moving one changes the
    // values of everything drawn after it. No position is set, so the lights differ in colour,
    // intensity, radius and priority, not in place.
    explicit LightSelectionScene(int count) : mLights(size_t(count)) {
        K3EffectParameterTables::Initialize();
        RandomGenerator random(9001, 0, 0, 0);
        FlagsK3LightEnvGroupSet groups;
        // Bit 0 stands for group 0, so every light lands in the same group.
        groups.mFlags = 1u;
        EnumK3LightEnvType point;
        point.mVal = EnumK3LightEnvType::ePoint;
        EnumK3LightEnvMobility moveable;
        moveable.mVal = EnumK3LightEnvMobility::eMoveable;
        for (std::unique_ptr<EnvironmentLight>& light : mLights) {
            light = std::make_unique<EnvironmentLight>();
            light->SetType(point);
            light->SetMobility(moveable);
            light->SetGroups(groups);
            light->SetEnabled(true);
            light->SetEnabledGroup(true);
            light->SetTileVisible(true);
            light->SetColor(Color(random.NextFloatRange(0.1f, 1.0f), 1.0f, 1.0f, 1.0f));
            light->SetNotifiedFloat<&LightEnvParams::mIntensity>(random.NextFloatRange(0.5f, 4.0f));
            light->SetNotifiedFloat<&LightEnvParams::mIntensityDimmer>(1.0f);
            light->SetRadius(random.NextFloatRange(1.0f, 6.0f));
            // The cast drops the fraction, so 37.8 becomes priority 37. With 128 lights or more on
            // about fifty values some priorities repeat, and the rest of the sort key has to tell
            // those lights apart.
            light->SetPriority(int32_t(random.NextFloatRange(0.0f, 50.0f)));
            // The lighting data is handed a bare pointer while mLights keeps ownership, which is
            // why the destructor has to take each light out again.
            mData.AddEnvironmentLight(light.get());
        }
        mCamera.SetAspectRatio(1.0f);
        mCamera.SetNearClip(0.5f);
        mCamera.SetFarClip(100.0f);
        mCamera.SetPositionAndTarget(Vector3(0.0f, 0.0f, 10.0f), Vector3(0.0f, 0.0f, 0.0f));
        mGraph.SetGameViewSize(1280, 720);
        RenderViewParams params;
        params.mpCamera = &mCamera;
        mpView = mGraph.CreateView(mGraph.CreateEmptyScene(), params);
        RenderPassParams pass;
        pass.mWidth = 640;
        pass.mHeight = 360;
        mpView->AddPass(pass, mUses);
        mpView->AddPass(pass, mUses);
    }
    // Members are destroyed in reverse order of declaration, so mLights would go before mData.
    // Removing the lights here, while both are still alive, keeps mData from being left with
    // registered lights that no longer exist.
    ~LightSelectionScene() {
        for (std::unique_ptr<EnvironmentLight>& light : mLights)
            mData.RemoveEnvironmentLight(light.get());
    }

    // The context points into this object and owns nothing, so the scene must outlive every
    // context made from it.
    SceneRenderContext Context() {
        SceneRenderContext context;
        context.mpScene = &mScene;
        context.mpCamera = &mCamera;
        context.mpLightingData = &mData;
        context.mSceneName = Symbol("bench");
        context.mpMainView = mpView;
        return context;
    }
    // The keys come in the order of mLights, unsorted, so the sort that uses them has its whole
    // work to do.
    std::vector<uint32_t> Keys() const {
        std::vector<uint32_t> keys;
        for (const std::unique_ptr<EnvironmentLight>& light : mLights)
            keys.push_back(light->GetParams().GetSortKey());
        return keys;
    }

    // The order of these members matters, as they are constructed from top to bottom: mData takes
    // the address of mScene, mFrame and mUses take mHeap, and mGraph takes both mHeap and mFrame.
    // Moving a member above one it is built from would hand it an object that is not yet
    // constructed.
    Scene mScene;
    SceneLightingData mData{&mScene};
    std::vector<std::unique_ptr<EnvironmentLight>> mLights;
    Camera mCamera;
    LinearHeap mHeap{1024 * 1024};
    RenderFrame mFrame{mHeap, nullptr, 1u, 0u};
    FrameRenderTargets mUses{mHeap, 1280, 720, 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, &mFrame};
    // Set at the end of the constructor to the view that mGraph creates; it is not deleted here.
    RenderView* mpView = nullptr;
};

void LocalLightSelection(benchmark::State& state) {
    LightSelectionScene scene(int(state.range(0)));
    SceneRenderContext context = scene.Context();
    LinearHeap frameHeap(2 * 1024 * 1024);
    // Medium2: the choice without the light array, whose staging the frame could not give
    // every iteration.
    auto record = std::make_unique<FrameLightingData>(2);
    for (auto _ : state) {
        // The set-up calls below are given this heap again in every iteration. Without the reset
        // its use would grow with the iteration count, which the benchmark library chooses, until
        // the 2 MB ran out.
        frameHeap.Reset();
        *record = FrameLightingData(2);
        // The views and tables the local lights need, then the local lights themselves.
        scene.mData.SetupViews(*record, context, frameHeap);
        scene.mData.SetupTables(*record, context, frameHeap);
        scene.mData.SetupLocalLights(*record, context, frameHeap);
        benchmark::DoNotOptimize(record->GetLocalLightCount());
    }
    // Read from the record of the last iteration. The lights and the camera do not change between
    // iterations, so one record stands for the run.
    state.counters["kept"] = record->GetLocalLightCount();
}

void PartialSortOfLightKeys(benchmark::State& state) {
    LightSelectionScene scene(int(state.range(0)));
    const std::vector<uint32_t> keys = scene.Keys();
    std::vector<uint32_t> work;
    // With 512 keys this is 128. The minimum also keeps work.begin() + kept inside the vector if
    // there are fewer keys than the limit.
    const size_t kept = std::min<size_t>(keys.size(), FrameLightingData::kMaxLocalLights);
    for (auto _ : state) {
        // partial_sort reorders its input, so each iteration starts again from the unsorted keys.
        // The copy is part of the measured time, but after the first iteration the vector already
        // has the room and does not allocate.
        work = keys;
        std::partial_sort(work.begin(), work.begin() + ptrdiff_t(kept), work.end(), std::greater<uint32_t>());
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["kept"] = double(kept);
}

// The fair plain peer of the local choice: the same lights as plain records, and per frame the
// same selection written out: each light tested against both views' planes, its sphere's box
// projected into each view that keeps it (the most covered view's share of the screen), the
// visible ones sorted by key and cut to 128, and the kept ones listed with their group bits,
// view masks and the bounds of all of them.
struct PlainLight {
    Vector3 mPosition;
    float mRadius = 0.0f;
    uint32_t mSortKey = 0;
    uint32_t mGroups = 0;
};
struct PlainCandidate {
    int32_t mLight = 0;
    uint32_t mSortKey = 0;
    uint32_t mViewMask = 0;
    float mCoverage = 0.0f;
};
struct PlainKept {
    int32_t mLight = 0;
    uint32_t mSortKey = 0;
    uint32_t mViewMask = 0;
    uint32_t mGroupBits = 0;
};

// Views are set up and lights flattened to plain records once, before the timed loop, so the loop
// measures the selection alone. The views come from the same SetupViews call that
// LocalLightSelection uses, so both test against the same planes.
void FairPlainLightSelection(benchmark::State& state) {
    LightSelectionScene scene(int(state.range(0)));
    SceneRenderContext context = scene.Context();
    LinearHeap frameHeap(2 * 1024 * 1024);
    auto record = std::make_unique<FrameLightingData>(2);
    scene.mData.SetupViews(*record, context, frameHeap);
    std::vector<FrameLightingData::View> views(record->mpViews, record->mpViews + record->mViewCount);
    std::vector<PlainLight> lights;
    for (const std::unique_ptr<EnvironmentLight>& light : scene.mLights) {
        const LightEnvParams& p = light->GetParams();
        lights.push_back({p.mPosition, p.mRadius, p.GetSortKey(), p.mGroups});
    }
    // One slot for each light, since all of them may be visible; kept has the full limit. Neither
    // vector grows inside the timed loop.
    std::vector<PlainCandidate> candidates(lights.size());
    std::vector<PlainKept> kept(FrameLightingData::kMaxLocalLights);
    int32_t keptCount = 0;
    for (auto _ : state) {
        int32_t visible = 0;
        for (int32_t l = 0; l < int32_t(lights.size()); ++l) {
            const PlainLight& light = lights[size_t(l)];
            // Bit v is set when view v keeps the light. A mask still zero after the loop means
            // that no view does, and the light is dropped.
            uint32_t mask = 0;
            float coverage = 0.0f;
            for (int32_t v = 0; v < int32_t(views.size()); ++v) {
                const FrameLightingData::View& view = views[size_t(v)];
                // A sphere is outside when its centre lies more than its radius behind any one
                // plane. With radius 2, a signed distance of -3 rejects the light, and -1.5 keeps
                // it because part of the sphere still reaches across.
                bool outside = false;
                for (const Vector4& plane : view.mPlanes)
                    outside = outside || plane.x * light.mPosition.x + plane.y * light.mPosition.y +
                                                 plane.z * light.mPosition.z + plane.w <
                                             -light.mRadius;
                if (outside)
                    continue;
                const Vector3 c = view.mView.TransformPoint(light.mPosition);
                const float (&m)[4][4] = view.mProjection.m;
                // The box starts inside out, so the corners pull it open. If every corner lies
                // right of the screen, x0 stays at 1 and x1 goes beyond it; both clamp to 1 below
                // and the covered width is zero.
                float x0 = 1.0f, y0 = 1.0f, x1 = -1.0f, y1 = -1.0f;
                // The three low bits of i pick the side on x, y and z, which gives the eight
                // corners. For i = 5, binary 101, that is +radius on x, -radius on y and +radius
                // on z.
                for (int i = 0; i < 8; ++i) {
                    const float px = c.x + ((i & 1) != 0 ? light.mRadius : -light.mRadius);
                    const float py = c.y + ((i & 2) != 0 ? light.mRadius : -light.mRadius);
                    // The view looks along negative z, so corners nearer than the near plane, or
                    // behind the camera, are pulled onto it. With a near clip of 0.5, a corner at
                    // z = 2 moves to -0.5. Without this, w could reach zero or change sign and the
                    // projected corner would be meaningless.
                    const float pz = std::min(c.z + ((i & 4) != 0 ? light.mRadius : -light.mRadius), -view.mNearClip);
                    const float w = px * m[0][3] + py * m[1][3] + pz * m[2][3] + m[3][3];
                    const float x = (px * m[0][0] + py * m[1][0] + pz * m[2][0] + m[3][0]) / w;
                    const float y = (px * m[0][1] + py * m[1][1] + pz * m[2][1] + m[3][1]) / w;
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
                // Maps -1..1 to 0..1 and cuts off what lies beyond the screen. The vertical axis
                // turns over: y0 = -1 gives v0 = 1 and y1 = 1 gives v1 = 0, so v1 - v0 is not
                // positive and the area below needs std::abs.
                const float u0 = std::clamp((x0 + 1.0f) * 0.5f, 0.0f, 1.0f), u1 = std::clamp((x1 + 1.0f) * 0.5f, 0.0f, 1.0f);
                const float v0 = std::clamp(0.5f - y0 * 0.5f, 0.0f, 1.0f), v1 = std::clamp(0.5f - y1 * 0.5f, 0.0f, 1.0f);
                mask |= 1u << v;
                coverage = std::max(coverage, std::abs(v1 - v0) * std::abs(u1 - u0));
            }
            // Visible lights are packed at the front. Entries from visible onwards are left from
            // earlier iterations or never filled, so the sort must stop at visible and not at
            // candidates.end().
            if (mask != 0)
                candidates[size_t(visible++)] = {l, light.mSortKey, mask, coverage};
        }
        // Highest key first, so that the cut to the limit drops the lowest keys.
        std::sort(candidates.begin(), candidates.begin() + visible,
                  [](const PlainCandidate& a, const PlainCandidate& b) { return a.mSortKey > b.mSortKey; });
        keptCount = std::min(visible, FrameLightingData::kMaxLocalLights);
        // Starts inside out so that the first kept light sets all six values. With no light kept
        // the bounds stay inverted.
        Vector3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
        for (int32_t k = 0; k < keptCount; ++k) {
            const PlainCandidate& c = candidates[size_t(k)];
            const PlainLight& light = lights[size_t(c.mLight)];
            kept[size_t(k)] = {c.mLight, c.mSortKey, c.mViewMask, light.mGroups};
            low = Vector3(std::min(low.x, light.mPosition.x - light.mRadius), std::min(low.y, light.mPosition.y - light.mRadius),
                          std::min(low.z, light.mPosition.z - light.mRadius));
            high = Vector3(std::max(high.x, light.mPosition.x + light.mRadius), std::max(high.y, light.mPosition.y + light.mRadius),
                           std::max(high.z, light.mPosition.z + light.mRadius));
        }
        benchmark::DoNotOptimize(kept.data());
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
    state.counters["kept"] = keptCount;
}

// 128 lights of group 0 spread over a 40-unit cube, and 1,000 objects among them.
struct ObjectSelectionSetup {
    // One generator draws the lights first and the objects after them, so a change to the light
    // loop also changes where the objects lie. The fixed seed gives both per-object benchmarks the
    // same setup.
    ObjectSelectionSetup() : mObjects(kObjects), mRecords(kObjects) {
        RandomGenerator random(31337, 0, 0, 0);
        // Only the addresses of the tags are used, one distinct address for each light. The vector
        // gets its full size before the loop, so it does not move while the addresses are handed
        // out.
        mTags.resize(kGroupLights);
        for (int i = 0; i < kGroupLights; ++i) {
            LightEnvParams p;
            p.mType = LightEnvParams::ePoint;
            p.mMobility = LightEnvParams::eMoveable;
            p.mPosition = {random.NextFloatRange(-20, 20), random.NextFloatRange(-20, 20), random.NextFloatRange(-20, 20)};
            p.mRadius = random.NextFloatRange(4.0f, 12.0f);
            // The key is a random float scaled to at most about 4.0e9, which stays below 2^32
            // (4,294,967,296), so the cast to uint32_t is in range. A draw of 0.5 gives the key
            // 2,000,000,000.
            mLighting->AddLocalLight(&mTags[size_t(i)], p, 1u, uint32_t(random.NextFloatRange(0, 1) * 4.0e9f));
        }
        for (int i = 0; i < kObjects; ++i) {
            K3LightEnvGroupInstance::ObjectDescription& o = mObjects[size_t(i)];
            o.mCentre = {random.NextFloatRange(-20, 20), random.NextFloatRange(-20, 20), random.NextFloatRange(-20, 20)};
            o.mRadius = random.NextFloatRange(0.5f, 2.0f);
            mRecords[size_t(i)].Attach(nullptr, 0);
        }
    }
    std::unique_ptr<FrameLightingData> mLighting = std::make_unique<FrameLightingData>(1);
    std::vector<int> mTags;
    std::vector<K3LightEnvGroupInstance::ObjectDescription> mObjects;
    std::vector<K3LightEnvGroupInstance> mRecords;
};

void PerObjectLightSelection(benchmark::State& state) {
    ObjectSelectionSetup setup;
    uint64_t chosen = 0;
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            // Neither lights nor objects move between iterations, so the lights are marked dirty
            // before each Update to ask for a new choice every time.
            setup.mRecords[size_t(i)].mDirtyFlags |= K3LightEnvGroupInstance::kDirtyLights;
            setup.mRecords[size_t(i)].Update(*setup.mLighting, setup.mObjects[size_t(i)]);
        }
        // Cleared in each iteration, so the counter describes one pass over the objects and not
        // the whole run: 7,500 entries would give 7.5 lights for each object.
        chosen = 0;
        for (const K3LightEnvGroupInstance& r : setup.mRecords)
            chosen += r.mEntryCount;
        benchmark::DoNotOptimize(chosen);
    }
    state.counters["lights"] = double(chosen) / kObjects;
}

void PartialSortOfReachingKeys(benchmark::State& state) {
    ObjectSelectionSetup setup;
    const FrameLightingData& lighting = *setup.mLighting;
    uint64_t chosen = 0;
    // Holds the reaching keys of one object at a time. n cannot pass the end, because the setup
    // adds exactly kGroupLights lights.
    uint32_t keys[kGroupLights];
    for (auto _ : state) {
        chosen = 0;
        for (const K3LightEnvGroupInstance::ObjectDescription& o : setup.mObjects) {
            int n = 0;
            for (int e = 0; e < lighting.GetLocalLightCount(); ++e) {
                const FrameLightingData::LocalLight& light = lighting.GetLocalLight(e);
                if (light.mParameters.TouchesSphere(o.mCentre, o.mRadius))
                    keys[n++] = light.mSortKey;
            }
            // An object reached by three lights sorts just those three; one reached by none has an
            // empty range, which partial_sort accepts. Only keys are sorted here, so unlike Update
            // this does not record which lights were chosen.
            const int kept = std::min(n, K3LightEnvGroupInstance::kMaxLights);
            std::partial_sort(keys, keys + kept, keys + n, std::greater<uint32_t>());
            chosen += uint64_t(kept);
        }
        benchmark::DoNotOptimize(chosen);
    }
    state.counters["lights"] = double(chosen) / kObjects;
}

}  // namespace

// The argument is the light count read through state.range(0). 128 equals the limit, so nothing
// has to be cut for it; 512 lets the cut take effect. The three whole-scene benchmarks need the
// same arguments to be compared.
BENCHMARK(LocalLightSelection)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartialSortOfLightKeys)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(FairPlainLightSelection)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(PerObjectLightSelection)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartialSortOfReachingKeys)->Unit(benchmark::kMicrosecond);
