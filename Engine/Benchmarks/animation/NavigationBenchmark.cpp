// Two navigation paths of the scene tests' game, each beside a plain loop in the same run:
//
//   BM_PathMoverFrame        one frame of 50 agents walking 20-segment paths (the path mover's
//                            update: the walk cycle's forward sample for the speed, the point
//                            and the facing along the path, the absolute-node value), in ns per
//                            agent; beside BM_PlainPolylineAdvance, which advances the same
//                            distances along the same polylines and turns toward the same look-
//                            ahead point.
//   BM_NavCamFindTrackTime   the navigation camera's track-time search on a 10 s and a 1,000 s
//                            camera path, in ns per search; beside BM_PlainTrackScan, a scan of
//                            the same samples, taken beforehand, with the same tests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "animation/mover/PathMover.h"
#include "animation/navigation/NavCam.h"
#include "animation/values/interface/SingleValue.h"
#include "app/prefs/ModulePropertySets.h"
#include "app/window/DisplaySettings.h"
#include "containers/ComputedValue.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/walk/PathSegment.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/walk/WalkPath.h"
#include "scene/world/Camera.h"
#include "animation/BeachSceneTest.h"  // the tests' beach scene of animated agents

namespace {

constexpr int kNavBenchAgents = 50;
constexpr int kNavBenchSegments = 20;
constexpr float kNavBenchFrame = 1.0f / 30.0f;
constexpr float kNavBenchWalkSpeed = 1.2f;

// Agent k's zigzag: 20 segments of about 1 m across the sand.
std::vector<Vector3> NavBenchPolyline(int agent) {
    std::vector<Vector3> points;
    for (int i = 0; i <= kNavBenchSegments; ++i)
        points.push_back(Vector3(1.0f + float(i), 0.0f, 1.0f + float(agent) + ((i & 1) != 0 ? 0.5f : 0.0f)));
    return points;
}

WalkPath* NavBenchWalkPath(const std::vector<Vector3>& points) {
    auto* path = new WalkPath();
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        auto* segment = new PathSegment();
        segment->SetStart(points[i]);
        segment->SetEnd(points[i + 1]);
        path->AddSegmentBack(segment);
    }
    path->SetEnds(points.front(), points.back());
    return path;
}

// A camera path: the camera stands at (t - 5, 0, 0) at time t, looking along +z.
class NavBenchSlidingPath : public AnimationValueInterfaceBase {
public:
    AnimationValueInterfaceBase* Clone() const override { return new NavBenchSlidingPath(*this); }
    MetaClassDescription* GetValueDescription() const override { return GetTypeDescription<Transform>(); }
    void ComputeValue(void* pOut, PlaybackController*, float time, const float* contribution) override {
        auto& out = *static_cast<ComputedValue<Transform>*>(pOut);
        out.mValue = Transform(Quaternion(), Vector3(time - 5.0f, 0.0f, 0.0f));
        out.mContribution = *contribution;
        out.mRotationContribution = *contribution;
    }
};

void NavBenchGameView(Vector2* pOffset, Vector2* pSize) {
    *pOffset = Vector2(0.0f, 0.0f);
    *pSize = Vector2(1280.0f, 720.0f);
}

// The beach with 50 walkers on the sand square 0..100 (each with its mover, the walk cycle and
// a path of its own), the camera agent "cam" and its target "crab".
class NavBenchGame : public BeachSceneTest {
public:
    void Open() {
        SetUp();
        DisplaySettings::SetGameViewSource(&NavBenchGameView);
        CachedSet("module_camera.prop").SetKeyValue(Symbol("Field of View"), 60.0f);
        NavCam::CreateModuleProps(CachedSet("module_nav_cam.prop"));
        Animation_InstallNavCamModule();
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "cam", {"module_camera.prop", "module_nav_cam.prop"});
            AddRecord(beach, "crab", {});
            for (int k = 0; k < kNavBenchAgents; ++k)
                AddRecord(beach, ("walker" + std::to_string(k)).c_str(), {});
        });
        auto* boxes = new WalkBoxes();
        boxes->AddTri(Vector3(0, 0, 0), Vector3(0, 0, 100), Vector3(100, 0, 0), false);
        boxes->AddTri(Vector3(100, 0, 0), Vector3(0, 0, 100), Vector3(100, 0, 100), false);
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("bench.wbox")), boxes,
                                                                      GetTypeDescription<WalkBoxes>());
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        Find("crab")->GetScene()->mhWalkBoxes = cached;
        mCycle.mLength = 1.0f;
        auto* relative = new SingleValue<Transform>(Transform(Quaternion(), Vector3(0, 0, kNavBenchWalkSpeed)));
        relative->mName = Symbol("relativeNode");
        mCycle.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(relative));
        for (int k = 0; k < kNavBenchAgents; ++k)
            AddWalker(k);
        OpenCamera();
    }
    void Close() {
        for (PathMover* mover : mMovers) {
            mover->SetPath(nullptr);
            mover->SetForwardAnimation(Ptr<Animation>());
        }
        mMovers.clear();
        TearDown();
        AgentModuleAttach::SetRoutine("module_nav_cam.prop", 0, nullptr);
        DisplaySettings::SetGameViewSource(nullptr);
        PlaybackController::StopAll();
    }

    // Every walker one frame on; one that reaches its end starts its path again.
    void WalkFrame() {
        for (size_t k = 0; k < mMovers.size(); ++k) {
            PathMover* mover = mMovers[k];
            if (mover->mDistanceAlongPath >= mPathLengths[k] - 0.1f)
                mover->mDistanceAlongPath = 0.0f;
            mover->UpdateWith(kNavBenchFrame);
        }
    }
    bool Walking() const {
        for (PathMover* mover : mMovers)
            if (!mover->IsPathing() || std::fabs(mover->mSpeed - kNavBenchWalkSpeed) > 1e-4f)
                return false;
        return true;
    }
    void SetPathLength(float length) { mpPath->mLength = length; }
    NavCam* GetNavCam() const { return mpNavCam; }
    void TestBody() override {}

private:
    void AddWalker(int k) {
        Agent* walker = Find(("walker" + std::to_string(k)).c_str());
        const std::vector<Vector3> points = NavBenchPolyline(k);
        walker->GetNode()->SetLocalTransform(Transform(Quaternion(), points.front()));
        PathMover* mover = PathMover::FindOrCreate(walker);
        mover->SetForwardAnimation(Ptr<Animation>(&mCycle));
        mover->MoveTo(points.back());  // the walk's controller; its path is replaced next
        WalkPath* path = NavBenchWalkPath(points);
        mPathLengths.push_back(path->GetLength());
        mover->SetPath(path);
        mMovers.push_back(mover);
    }
    void OpenCamera() {
        Agent* cam = Find("cam");
        mpNavCam = NavCam::FindOnAgent(cam);
        auto* camera = cam->GetNode()->GetObjData<Camera>(Symbol());
        camera->SetNearClip(0.1f);
        camera->SetFarClip(100.0f);
        cam->GetScene()->ActivateCamera(camera);
        mpPath = new Animation();
        mpPath->mLength = 10.0f;
        auto* value = new NavBenchSlidingPath();
        value->mName = Symbol("absoluteNode");
        mpPath->mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("slide.anm")), mpPath,
                                                                      GetTypeDescription<Animation>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        AnimOrChore animation;
        animation.SetAnimation(handle);
        PropertySet* props = cam->GetAgentProperties();
        props->SetKeyValue(Symbol("NavCam - Animation"), animation);
        props->SetKeyValue(Symbol("NavCam - Target Agent"), String("crab"));
        PropertySet::FlushPendingCallbacks();
        mpNavCam->Update(0.0f);  // resolves the target
        mpNavCam->mAnimationMinTime = 0.0f;
        mpNavCam->mAnimationMaxTime = 1000.0f;
    }

    Animation mCycle;  // held here; the movers' counted pointers do not own it
    std::vector<PathMover*> mMovers;
    std::vector<float> mPathLengths;
    NavCam* mpNavCam = nullptr;
    Animation* mpPath = nullptr;  // held by the object cache
};

void BM_PathMoverFrame(benchmark::State& state) {
    NavBenchGame game;
    game.Open();
    game.WalkFrame();
    if (!game.Walking()) {
        state.SkipWithError("the walkers do not walk at the cycle's speed");
        game.Close();
        return;
    }
    for (auto _ : state)
        game.WalkFrame();
    state.SetItemsProcessed(state.iterations() * kNavBenchAgents);
    game.Close();
}
BENCHMARK(BM_PathMoverFrame);

// The same walks by a plain loop: each agent's distance advanced by speed x frame time, the
// point and the look-ahead point found by a scan of the polyline, the facing slerped toward
// the look-ahead direction.
struct PlainWalker {
    std::vector<Vector3> mPoints;
    std::vector<float> mLengths;
    float mTotal = 0.0f;
    float mDistance = 0.0f;
    Quaternion mRotation;
    Transform mOut;

    Vector3 At(float distance) const {
        for (size_t i = 0; i < mLengths.size(); ++i) {
            if (distance <= mLengths[i] - 1e-6f) {
                const float t = mLengths[i] > 0.0f ? std::max(distance, 0.0f) / mLengths[i] : 0.0f;
                return mPoints[i] + (mPoints[i + 1] - mPoints[i]) * t;
            }
            distance -= mLengths[i];
        }
        return mPoints.back();
    }
};

void BM_PlainPolylineAdvance(benchmark::State& state) {
    std::vector<PlainWalker> walkers(kNavBenchAgents);
    for (int k = 0; k < kNavBenchAgents; ++k) {
        PlainWalker& walker = walkers[size_t(k)];
        walker.mPoints = NavBenchPolyline(k);
        for (size_t i = 0; i + 1 < walker.mPoints.size(); ++i) {
            walker.mLengths.push_back((walker.mPoints[i + 1] - walker.mPoints[i]).Length());
            walker.mTotal += walker.mLengths.back();
        }
    }
    for (auto _ : state) {
        for (PlainWalker& walker : walkers) {
            if (walker.mDistance >= walker.mTotal - 0.1f)
                walker.mDistance = 0.0f;
            walker.mDistance += kNavBenchFrame * kNavBenchWalkSpeed;
            const Vector3 p = walker.At(walker.mDistance);
            Vector3 d = walker.At(walker.mDistance + 0.01f) - p;
            d.y = 0.0f;
            if (d.LengthSquared() >= 1e-20f)
                d = d * (1.0f / std::sqrt(d.LengthSquared()));
            Quaternion facing;
            if (d.Length() > 0.01f)
                facing.SetDirection(d);
            Quaternion::Slerp(walker.mRotation, walker.mRotation, facing, std::min(kNavBenchFrame * 12.5f, 1.0f));
            walker.mOut = Transform(walker.mRotation, p);
        }
        benchmark::DoNotOptimize(walkers.data());
    }
    state.SetItemsProcessed(state.iterations() * kNavBenchAgents);
}
BENCHMARK(BM_PlainPolylineAdvance);

const Vector3 kNavBenchLook(-2.57f, 0.0f, 10.0f);

void BM_NavCamFindTrackTime(benchmark::State& state) {
    NavBenchGame game;
    game.Open();
    game.SetPathLength(float(state.range(0)));
    NavCam* navCam = game.GetNavCam();
    if (navCam == nullptr || std::fabs(navCam->FindTrackTime(kNavBenchLook) - 2.43f) > 1e-3f) {
        state.SkipWithError("the track search does not find the framing time");
        game.Close();
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(navCam->FindTrackTime(kNavBenchLook));
    game.Close();
}
BENCHMARK(BM_NavCamFindTrackTime)->Arg(10)->Arg(1000);

// The plain scan: the search's sample times (the same first scan and refinements), the path's
// transforms at them taken beforehand; each sample is brought into the camera's frame and
// tested against the same six planes, the most centred inside and overall kept.
void BM_PlainTrackScan(benchmark::State& state) {
    const float length = float(state.range(0));
    std::vector<Transform> samples;
    float step = NavCam::kTrackScanStep;
    float start = 0.0f;
    float end = length;
    float best = 0.0f;
    for (;;) {
        float bestDistance = 1e30f;
        for (float t = start; t < end; t += step) {
            samples.push_back(Transform(Quaternion(), Vector3(t - 5.0f, 0.0f, 0.0f)));
            const float x = kNavBenchLook.x - (t - 5.0f);
            if (std::fabs(x) < bestDistance) {
                bestDistance = std::fabs(x);
                best = t;
            }
        }
        if (step < NavCam::kTrackFinestStep * 1.5f)
            break;
        start = std::max(best - step, 0.0f);
        end = std::min(best + step, length);
        step *= 0.1f;
    }
    const float h = 60.0f * 0.017453292f;
    const float v = 2.0f * std::atan(std::tan(h / 2.0f) * 720.0f / 1280.0f);
    const Vector3 normals[6] = {
        Vector3(0, 0, 1), Vector3(0, 0, -1),
        Quaternion(Vector3(0, 1, 0), h / 2.0f) * Vector3(-1, 0, 0), Quaternion(Vector3(0, 1, 0), -h / 2.0f) * Vector3(1, 0, 0),
        Quaternion(Vector3(-1, 0, 0), v / 2.0f) * Vector3(0, -1, 0), Quaternion(Vector3(-1, 0, 0), -v / 2.0f) * Vector3(0, 1, 0)};
    const float offsets[6] = {-0.1f, 100.0f, 0, 0, 0, 0};
    for (auto _ : state) {
        float bestInside = 1e30f;
        float bestAny = 1e30f;
        size_t bestIndex = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const Vector3 q = samples[i].mRot.Conjugate() * (kNavBenchLook - samples[i].mTrans);
            const float z = q.z > 0.0f ? 0.0f : -1000000.0f;
            const float distance = std::sqrt(q.x * q.x + q.y * q.y + z * z);
            bestAny = std::min(bestAny, distance);
            bool inside = true;
            for (int p = 0; p < 6; ++p)
                inside = inside && Vector3::Dot(normals[p], q) + offsets[p] >= 0.0f;
            if (inside && distance < bestInside) {
                bestInside = distance;
                bestIndex = i;
            }
        }
        benchmark::DoNotOptimize(bestIndex);
        benchmark::DoNotOptimize(bestAny);
    }
    state.counters["samples"] = double(samples.size());
}
BENCHMARK(BM_PlainTrackScan)->Arg(10)->Arg(1000);

}  // namespace
