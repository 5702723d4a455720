// Shadow scheduling of one game view per frame: 64 "Directional scene shadows" lights over
// 1,000 casters, receiver grids, grid results and one swept-box job per light and caster
// released by one trigger, beside the same swept-box tests run on one thread against every
// screen tile without the receiver grid. Also the cost per job of a completion counter plus a
// trigger, beside plain SubmitGenericJob and a wait per job. And the environment-light shadow
// cache's allocate-and-evict cycle over 64 lights, beside a plain first-fit over the same 256
// cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "core/jobs/JobCompletionCounter.h"
#include "core/jobs/JobScheduler.h"
#include "core/jobs/JobTrigger.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/math/shapes/ConvexVolume.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/EventPool.h"
#include "core/threads/ThreadRegistry.h"
#include "render/core/RenderObjectInterface.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/LightType.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/shadow/LightTileView.h"
#include "render/lighting/shadow/ShadowScheduling.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Camera.h"

namespace {

// The frame benchmark and its single-threaded peer both loop over these two counts, so changing
// either one keeps the two comparable.
constexpr int kLightCount = 64;
constexpr int kCasterCount = 1000;

void SetUpBenchCamera(Camera& camera) {
    // Negating x along with z makes a half turn about y; negating z alone would mirror the scene.
    Matrix4 world;  // looks down world -z from the origin
    world.m[0][0] = -1.0f;
    world.m[2][2] = -1.0f;
    camera.SetWorldMatrix(world);
    camera.SetHFOV(70.0f);
    camera.SetAspectRatio(16.0f / 9.0f);
    camera.SetNearClip(0.5f);
    camera.SetFarClip(200.0f);
}

// The fixed seed gives the same scene on every run. Casters fill indices 0 to 999 and the 100
// receivers follow; the peer benchmark indexes casters by that order, so new kinds of object
// belong at the end.
std::vector<ShadowSceneObject> SceneObjects() {
    RandomGenerator random(1190, 0, 0, 0);
    std::vector<ShadowSceneObject> objects;
    for (int i = 0; i < kCasterCount + 100; ++i) {
        ShadowSceneObject object;
        const bool caster = i < kCasterCount;
        // A caster takes four random numbers and a receiver three, all from one stream. Adding,
        // dropping or reordering a draw therefore changes every object after it, and timings no
        // longer compare with earlier runs.
        const float half = caster ? random.NextFloatRange(0.2f, 1.5f) : 6.0f;
        const float depth = caster ? random.NextFloatRange(5.0f, 120.0f) : random.NextFloatRange(10.0f, 60.0f);
        // Depth is negated because the camera looks down -z. The deepest centre, at 120, is still
        // inside the far clip of 200.
        object.mBoxCentre = Vector3{random.NextFloatRange(-60, 60), random.NextFloatRange(-30, 30), -depth};
        const Vector3 quad[4] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
        // Corners 0-3 are the face at -half in z and 4-7 the matching corners at +half, so corner
        // k and k + 4 share an edge. The peer's tile boxes use the same order along depth.
        for (int k = 0; k < 4; ++k) {
            object.mBoxCorners[k] = object.mBoxCentre + Vector3{quad[k].x, quad[k].y, -half};
            object.mBoxCorners[k + 4] = object.mBoxCentre + Vector3{quad[k].x, quad[k].y, half};
        }
        object.mSphereCentre = object.mBoxCentre;
        // The factor is the square root of 3, half the diagonal of a cube with half-edge 1, so the
        // sphere passes through all eight corners: half 6 gives a radius of about 10.39.
        object.mSphereRadius = half * 1.7320508f;
        object.mbCastsShadows = caster;
        object.mbReceivesShadows = !caster;
        objects.push_back(object);
    }
    return objects;
}

struct ShadowBenchWorld {
    // The thread registry, event pool and render state tables are set up before any scene data is
    // made. The pool is created only if nothing has done so already.
    ShadowBenchWorld() {
        ThreadRegistry::Initialize();
        if (!EventPool::Exists())
            EventPool::Create();
        K3RenderStateBlock::InitTables();
        SetUpBenchCamera(camera);
        objects = SceneObjects();
        for (int i = 0; i < kLightCount; ++i) {
            lights.push_back(std::make_unique<LightInstance>());
            lights.back()->mLightType = LightType::eLightType_DirectionalSceneShadows;
            lights.back()->mbTurnedOn = true;
            lights.back()->mShadowCascades = 1;
            lights.back()->mShadowMaxDistance = 150.0f;
            // Raw pointers for the scheduler's input, in the order of the owning vector. Each
            // light has its own allocation, so growth of that vector does not move it.
            lightPointers.push_back(lights.back().get());
        }
    }
    Camera camera;
    std::vector<ShadowSceneObject> objects;
    std::vector<std::unique_ptr<LightInstance>> lights;
    std::vector<LightInstance*> lightPointers;
};

ShadowBenchWorld& World() {
    // Built on the first call and then shared, so its set-up cost falls outside the timed loops,
    // which ask for the world beforehand.
    static ShadowBenchWorld world;
    return world;
}

JobScheduler& Scheduler() {
    // World() runs first because its constructor initialises the thread registry before the
    // scheduler exists. The scheduler is never deleted, so no static destructor tears it down at
    // exit.
    static JobScheduler* scheduler = [] {
        World();
        return new JobScheduler(4);
    }();
    return *scheduler;
}

void ScheduleShadowsFrame(benchmark::State& state) {
    ShadowBenchWorld& world = World();
    JobScheduler& scheduler = Scheduler();
    LinearHeap heap(1 << 22);
    // Sized once before the loop: the objects hold pointers to these elements, which a later
    // resize could move.
    std::vector<RenderObjectViewList> views(world.objects.size());
    for (auto _ : state) {
        // Frees the previous frame's allocations in one go. That is only valid because the
        // iteration before ended with a wait on its counter.
        heap.Reset();
        // Each list is emptied and linked again, so no frame starts with entries gathered in the
        // last one. This loop is part of the measured time.
        for (size_t i = 0; i < views.size(); ++i) {
            views[i] = RenderObjectViewList();
            world.objects[i].mpViews = &views[i];
        }
        RenderFrameGraph graph(heap, 1, nullptr);
        FrameRenderTargets targets(heap, 1280, 720, 1.0f);
        ShadowScheduleInput input;
        input.mpHeap = &heap;
        input.mpCamera = &world.camera;
        input.mpSceneView = graph.CreateScene(RenderSceneParams());
        input.mpTargets = &targets;
        input.mpScheduler = &scheduler;
        input.mpObjects = world.objects.data();
        input.mObjectCount = int32_t(world.objects.size());
        input.mpLights = world.lightPointers.data();
        input.mLightCount = kLightCount;
        DeferredLightFrame frame;
        // The counter must be initialised before the scheduling call, which receives it inside the
        // frame.
        frame.mCounter.Init();
        benchmark::DoNotOptimize(ScheduleLightShadows(input, frame));
        // Jobs may still be using the heap, graph, targets and frame, so the wait has to come
        // before these locals go out of scope and before the next Reset.
        frame.mCounter.Wait();
    }
    // A nominal figure, 64 * 1,000 = 64,000, worked out from the constants and not counted from
    // submitted jobs.
    state.counters["jobs/frame"] = double(kLightCount) * kCasterCount;
}
// Wall time is needed because the jobs run through the scheduler; the CPU time of the calling
// thread would leave out work done on other threads.
BENCHMARK(ScheduleShadowsFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: every light's casters swept and clipped against every tile's whole depth range
// on one thread, with neither receivers nor a tile range to narrow the work.
void SweptBoxesWithoutGrid(benchmark::State& state) {
    ShadowBenchWorld& world = World();
    LinearHeap heap(1 << 20);
    LightTileView view;
    view.Build(heap, kDeferredShadowTileColumns, kDeferredShadowTileRows, world.camera);
    // Tile boxes are built once, outside the timed loop, and stored row by row: column c of row r
    // is at c + r * columns.
    std::vector<std::array<Vector3, 8>> tiles(size_t(view.GetTileCount()));
    for (int32_t r = 0; r < view.GetRows(); ++r) {
        for (int32_t c = 0; c < view.GetColumns(); ++c) {
            std::array<Vector3, 8>& box = tiles[size_t(c + r * view.GetColumns())];
            for (int end = 0; end < 2; ++end) {
                const float depth = end == 0 ? view.GetNearClip() : view.GetFarClip();
                // The tile's width and height are worked out separately at each end, since the
                // view widens with depth. For example, a half width of 8 over 4 columns gives w =
                // 4, and column 1 runs from -4 to 0.
                const Vector2 half = view.HalfExtentsAt(depth);
                const float w = 2 * half.x / view.GetColumns(), h = 2 * half.y / view.GetRows();
                const float x0 = c * w - half.x, y0 = r * h - half.y;
                const Vector3 quad[4] = {{x0, y0, depth}, {x0 + w, y0, depth}, {x0 + w, y0 + h, depth}, {x0, y0 + h, depth}};
                for (int k = 0; k < 4; ++k)
                    box[size_t(k + 4 * end)] = quad[k];
            }
        }
    }
    // The tiles are in tiling view space, so the casters and the sweep direction must be brought
    // there before any clip.
    const Matrix4& tiling = view.GetTilingView();
    const Vector3 direction = tiling.TransformVector(Vector3{0, 0, 1}).Normalized();
    for (auto _ : state) {
        int32_t hits = 0;
        // The direction is the same for every light, so each pass repeats identical work; it is
        // there to match the number of light and caster pairs in the scheduled frame.
        for (int light = 0; light < kLightCount; ++light) {
            for (int i = 0; i < kCasterCount; ++i) {
                const ShadowSceneObject& caster = world.objects[size_t(i)];
                Vector3 corners[8];
                for (int k = 0; k < 8; ++k)
                    corners[k] = tiling.TransformPoint(caster.mBoxCorners[k]);
                const Vector3 centre = tiling.TransformPoint(caster.mBoxCentre);
                float t = 0.0f;
                // A caster turned away here costs its nine point transforms and this test, but no
                // tile clips.
                if (!view.ExitDistance(centre, direction, &t))
                    continue;
                ConvexVolume volume;
                // The distance t is measured from the centre, while the corners trail or lead it.
                // Twice the centre-to-corner length adds a whole box diagonal, about 3.46 for a
                // half-edge of 1, so the sweep does not end short.
                volume.SetSweptBox(centre, corners, direction, t + 2.0f * (corners[0] - centre).Length());
                for (const std::array<Vector3, 8>& tile : tiles) {
                    Vector3 lo, hi;
                    const Vector3(&box)[8] = *reinterpret_cast<const Vector3(*)[8]>(tile.data());
                    hits += volume.ClipHexahedron(box, &lo, &hi) ? 1 : 0;
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["jobs/frame"] = double(kLightCount) * kCasterCount;
}
// The iteration count is fixed at 2 because one iteration already clips up to 64,000 swept boxes
// against every tile.
BENCHMARK(SweptBoxesWithoutGrid)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2);

constexpr int kBatchJobs = 1000;

// Balances exactly one AddPending. A job that skipped this would leave the waiting thread blocked.
void CountJob(void* data) { static_cast<JobCompletionCounter*>(data)->Complete(true); }
void EmptyJob(void* data) { benchmark::DoNotOptimize(data); }

// A batch parked behind a trigger, released at once, counted on a completion counter.
void TriggeredCountedJobs(benchmark::State& state) {
    JobScheduler& scheduler = Scheduler();
    JobCompletionCounter counter;
    counter.Init();
    for (auto _ : state) {
        Job* trigger = nullptr;
        // Creation gives two things: the handle that the batch depends on, and the job pointer
        // that Fire needs to release it.
        JobHandleBase handle = JobTrigger::Create(&scheduler, 0, &trigger);
        for (int i = 0; i < kBatchJobs; ++i) {
            // Counted before the submit, so a job can never complete ahead of its own pending
            // entry.
            counter.AddPending();
            scheduler.SubmitGenericJobAfterUnlessFailed(handle, &CountJob, &counter, 1, JobPriority::Now(1));
        }
        // Fired after the whole batch is queued, so the counter already stands at 1,000 when the
        // first job can run.
        JobTrigger::Fire(&scheduler, trigger);
        counter.Wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatchJobs);
}
BENCHMARK(TriggeredCountedJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: the same number of plain generic jobs, each waited for by its handle.
void PlainJobsWaitEach(benchmark::State& state) {
    JobScheduler& scheduler = Scheduler();
    std::vector<JobHandleBase> handles(kBatchJobs);
    for (auto _ : state) {
        // Nothing holds these jobs back, so early ones may finish while later ones are still being
        // submitted. Both loops are timed.
        for (int i = 0; i < kBatchJobs; ++i)
            handles[size_t(i)] = scheduler.SubmitGenericJob(&EmptyJob, nullptr);
        for (const JobHandleBase& handle : handles)
            scheduler.Wait(handle);
    }
    state.SetItemsProcessed(state.iterations() * kBatchJobs);
}
BENCHMARK(PlainJobsWaitEach)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

namespace {

// Each frame 40 of 64 lights (a window moving on by 8 a frame) ask for a tile, light i at
// level i % 3: more than the 256 cells hold, so the oldest tiles make way every frame.
constexpr int32_t kCacheLights = 64, kCacheLightsPerFrame = 40, kCacheWindowStep = 8;

// The level depends on the light alone, so a light asks for the same size every frame. Lights 0-39
// give 14, 13 and 13 requests at levels 0, 1 and 2: 14 * 16 + 13 * 4 + 13 = 289 cells.
int32_t CacheLevelOf(int32_t light) { return light % 3; }

void ShadowCacheAllocateAndEvict(benchmark::State& state) {
    EnvLightShadowCache cache;
    LinearHeap heap(16 * 1024);
    FrameRenderTargets targets(heap, 256, 144, 1.0f);
    if (cache.CreateOrKeep(targets, nullptr, 20, 1024, 16, false) < 0) {
        state.SkipWithError("no cache");
        return;
    }
    // Entries outlive the frame, which lets the cache find a light's earlier tile again; 32 of the
    // 40 lights in a window were also in the one before.
    std::vector<ShadowCacheEntry> lights(kCacheLights);
    int32_t first = 0, granted = 0;
    for (auto _ : state) {
        cache.AdvanceFrame();
        for (int32_t n = 0; n < kCacheLightsPerFrame; ++n) {
            const int32_t light = (first + n) % kCacheLights;
            granted += cache.AllocateTile(lights[size_t(light)], CacheLevelOf(light)) != 0 ? 1 : 0;
        }
        // The window returns to light 0 after 64 / 8 = 8 frames.
        first = (first + kCacheWindowStep) % kCacheLights;
    }
    benchmark::DoNotOptimize(granted);
    state.counters["granted"] = double(granted) / double(state.iterations());
}
BENCHMARK(ShadowCacheAllocateAndEvict)->Unit(benchmark::kMicrosecond);

// The same requests placed afresh each frame by a first fit over sixteen 16-bit layer masks,
// with no ages and nothing kept.
void ShadowCacheFirstFitPeer(benchmark::State& state) {
    int32_t first = 0, granted = 0;
    for (auto _ : state) {
        uint16_t layers[16] = {};
        for (int32_t n = 0; n < kCacheLightsPerFrame; ++n) {
            const int32_t level = CacheLevelOf((first + n) % kCacheLights);
            // Here c is the tile's side in cells and tiles the number of places along a layer's
            // side: 4 and 1 at level 0, 2 and 2 at level 1, 1 and 4 at level 2.
            const int32_t c = 1 << (2 - level), tiles = 1 << level;
            bool placed = false;
            for (int32_t layer = 0; layer < 16 && !placed; ++layer)
                for (int32_t j = 0; j < tiles && !placed; ++j)
                    for (int32_t k = 0; k < tiles && !placed; ++k) {
                        // Bit 4 * r + col stands for one cell of a 4 by 4 layer. At level 1 with j
                        // = 1 and k = 0, rows 2-3 and columns 0-1 give bits 8, 9, 12 and 13, or
                        // 0x3300.
                        uint32_t mask = 0;
                        for (int32_t r = j * c; r < j * c + c; ++r)
                            for (int32_t col = k * c; col < k * c + c; ++col)
                                mask |= 1u << (4 * r + col);
                        // Every cell of the tile must be free. Setting placed then ends all three
                        // loops; a request that fits in no layer is dropped for this frame.
                        if ((layers[layer] & mask) == 0) {
                            layers[layer] = uint16_t(layers[layer] | mask);
                            placed = true;
                        }
                    }
            granted += placed ? 1 : 0;
        }
        first = (first + kCacheWindowStep) % kCacheLights;
        benchmark::DoNotOptimize(layers);
    }
    benchmark::DoNotOptimize(granted);
    state.counters["granted"] = double(granted) / double(state.iterations());
}
BENCHMARK(ShadowCacheFirstFitPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
