// Rates of the lighting helpers: the float-to-half conversion beside the processor's F16C
// instruction, and the light volume and sphere tests over 10,000 objects beside a plain loop
// of the same arithmetic written out by hand. And the CPU light clustering of 128 lights at
// 1920 x 1080, beside a plain loop that bounds each light on screen first and tests the cells
// of that rectangle (the peer), and a brute-force test of every light against every cell.
#include <benchmark/benchmark.h>
#include <cpuid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <immintrin.h>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/numbers/NumericHelpers.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/math/shapes/Sphere.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/cluster/LightClusters.h"
#include "scene/world/Camera.h"

namespace {

// The benchmarks multiply these counts by their iterations to report items, so they must stay
// equal to the sizes of the vectors built below.
constexpr int kValueCount = 4096;
constexpr int kObjectCount = 10000;

std::vector<float> HalfInputs() {
    RandomGenerator random(777, 0, 0, 0);
    std::vector<float> out(kValueCount);
    // About half of the values are scaled by 1e-4 to within 7 of zero, and the rest keep the full
    // range. The largest finite half is 65504, so an input of 70000 also exercises the overflow
    // path.
    for (float& v : out)
        v = random.NextFloatRange(-70000.0f, 70000.0f) * (random.NextFloatRange(0, 1) < 0.5f ? 1e-4f : 1.0f);
    return out;
}

// The fixed seed gives every sphere benchmark the same objects, so an engine test and its plain
// peer see the same mix of hits and misses.
std::vector<Sphere> Spheres() {
    RandomGenerator random(4242, 0, 0, 0);
    std::vector<Sphere> out(kObjectCount);
    for (Sphere& s : out) {
        s.mCenter = Vector3(random.NextFloatRange(-20, 20), random.NextFloatRange(-20, 20), random.NextFloatRange(-20, 20));
        s.mRadius = random.NextFloatRange(0.1f, 3.0f);
    }
    return out;
}

// Shared by the point and spot benchmarks. The plain point peer repeats this position and radius
// as literals, so a change here has to be made there too.
LightEnvParams SpotLight() {
    LightEnvParams light;
    light.mType = LightEnvParams::eSpot;
    light.mPosition = Vector3(1, 2, 3);
    light.mRotation = Quaternion(Vector3(0, 1, 0), 0.6f);
    light.mRadius = 15.0f;
    light.mSpotAngleInner = 0.4f;
    light.mSpotAngleOuter = 0.9f;
    return light;
}

void FloatToHalfEngine(benchmark::State& state) {
    const std::vector<float> values = HalfInputs();
    for (auto _ : state)
        for (float v : values)
            benchmark::DoNotOptimize(FloatToHalf(v));
    state.SetItemsProcessed(state.iterations() * kValueCount);
}

// The attribute allows the instruction in this function alone, so the rest can still run on a
// processor without it; call it only after HasF16C() returns true. Unless the whole build enables
// F16C, the compiler cannot inline it into the benchmark, and the measured time includes a call.
__attribute__((target("f16c"))) uint16_t HalfByInstruction(float v) {
    return static_cast<uint16_t>(_cvtss_sh(v, _MM_FROUND_TO_NEAREST_INT));
}

// CPUID leaf 1, ECX bit 29 (clang's __builtin_cpu_supports does not know "f16c").
bool HasF16C() {
    // __get_cpuid returns 0 when the processor does not offer the leaf; the answer is then false
    // and the registers are not looked at.
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & (1u << 29)) != 0;
}

void FloatToHalfF16C(benchmark::State& state) {
    // SkipWithError does not leave the function by itself, so the return is needed to keep the
    // instruction from being executed on a processor that lacks it.
    if (!HasF16C()) {
        state.SkipWithError("no F16C on this processor");
        return;
    }
    const std::vector<float> values = HalfInputs();
    for (auto _ : state)
        for (float v : values)
            benchmark::DoNotOptimize(HalfByInstruction(v));
    state.SetItemsProcessed(state.iterations() * kValueCount);
}

void PointLightTouchesSphere(benchmark::State& state) {
    const std::vector<Sphere> spheres = Spheres();
    LightEnvParams light = SpotLight();
    light.mType = LightEnvParams::ePoint;
    for (auto _ : state) {
        int hits = 0;
        for (const Sphere& s : spheres)
            hits += light.TouchesSphere(s.mCenter, s.mRadius) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

void PlainPointLightTouchesSphere(benchmark::State& state) {
    const std::vector<Sphere> spheres = Spheres();
    // These are the position and radius from SpotLight(), written out so that the compiler sees
    // constants.
    const Vector3 p(1, 2, 3);
    const float radius = 15.0f;
    for (auto _ : state) {
        int hits = 0;
        for (const Sphere& s : spheres) {
            const float dx = s.mCenter.x - p.x, dy = s.mCenter.y - p.y, dz = s.mCenter.z - p.z;
            // Comparing squares avoids a square root, and touching counts as a hit. A sphere of
            // radius 2.5 whose centre is 17 away has a reach of 17.5: 306.25 >= 289, so it is hit.
            const float reach = s.mRadius + radius;
            hits += reach * reach >= dx * dx + dy * dy + dz * dz ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

void SpotLightTouchesSphere(benchmark::State& state) {
    const std::vector<Sphere> spheres = Spheres();
    const LightEnvParams light = SpotLight();
    for (auto _ : state) {
        int hits = 0;
        for (const Sphere& s : spheres)
            hits += light.SpotTouchesSphere(s.mCenter, s.mRadius) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// The same cone test with the axis and the angle's sine and cosine taken once outside the
// loop, as a hand-written loop over one light would.
void PlainSpotLightTouchesSphere(benchmark::State& state) {
    const std::vector<Sphere> spheres = Spheres();
    const LightEnvParams light = SpotLight();
    const Vector3 axis = light.GetSpotAxis();
    // The angles span the whole cone, so the test uses half of the wider one: max(0.4, 0.9) * 0.5
    // = 0.45 radians from the axis to the edge.
    const float theta = std::max(light.mSpotAngleInner, light.mSpotAngleOuter) * 0.5f;
    const float sine = std::sin(theta), cosine = std::cos(theta);
    const Vector3 p = light.mPosition;
    const float radius = light.mRadius;
    for (auto _ : state) {
        int hits = 0;
        for (const Sphere& s : spheres) {
            const float dx = s.mCenter.x - p.x, dy = s.mCenter.y - p.y, dz = s.mCenter.z - p.z;
            // The cheap distance test goes first: a sphere out of the light's range is dropped
            // before the square root below.
            const float d2 = dx * dx + dy * dy + dz * dz;
            const float reach = s.mRadius + radius;
            if (d2 > reach * reach)
                continue;
            // a is the distance of the centre along the axis and o its distance from the axis. For
            // a centre almost on the axis, rounding can make d2 - a * a slightly negative, and the
            // max keeps the square root from returning NaN.
            const float a = axis.x * dx + axis.y * dy + axis.z * dz;
            const float o = std::sqrt(std::max(d2 - a * a, 0.0f));
            // Turns (a, o) into distances along and across the cone's edge, with across positive
            // on the inside. For a centre on the axis at 10, along is about 9.0 and across about
            // 4.35, so it lies inside the cone and needs no further test.
            const float along = a * cosine + o * sine;
            const float across = a * sine - o * cosine;
            if (across >= 0.0f) {
                ++hits;
                continue;
            }
            // Outside the cone, what counts is the distance to the edge segment from 0 to radius.
            // With along = 16, across = -2 and a light radius of 15, beyond is 1 and the squared
            // distance 1 + 4 = 5: a sphere of radius 2.5 (6.25) touches, one of radius 2 (4) does
            // not.
            const float beyond = along - std::clamp(along, 0.0f, radius);
            hits += beyond * beyond + across * across <= s.mRadius * s.mRadius ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

void BoxIntersectsSphere(benchmark::State& state) {
    const std::vector<Sphere> spheres = Spheres();
    BoundingBox box;
    box.mMin = Vector3(-4, -2, -6);
    box.mMax = Vector3(5, 3, 1);
    for (auto _ : state) {
        int hits = 0;
        for (const Sphere& s : spheres)
            hits += box.IntersectsSphere(s) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

void PlainBoxIntersectsSphere(benchmark::State& state) {
    const std::vector<Sphere> spheres = Spheres();
    // The same corners as the box in BoxIntersectsSphere; the two must agree for the comparison to
    // hold.
    const float lo[3] = {-4, -2, -6}, hi[3] = {5, 3, 1};
    for (auto _ : state) {
        int hits = 0;
        for (const Sphere& s : spheres) {
            const float c[3] = {s.mCenter.x, s.mCenter.y, s.mCenter.z};
            float d2 = 0.0f;
            for (int i = 0; i < 3; ++i) {
                // The distance from the centre to the box on one axis, zero when the centre lies
                // between the two sides. A centre at (7, 0, 0) is 2 past the side at 5, so d2 is 4
                // and a sphere of radius 2 just touches.
                const float e = c[i] - std::clamp(c[i], lo[i], hi[i]);
                d2 += e * e;
            }
            hits += d2 <= s.mRadius * s.mRadius ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// Each merge works on the result of the one before, so unlike the hit counts these steps form one
// dependent chain.
void SphereMerge(benchmark::State& state) {
    const std::vector<Sphere> spheres = Spheres();
    for (auto _ : state) {
        Sphere all;
        for (const Sphere& s : spheres)
            all.Merge(s);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

}  // namespace

BENCHMARK(FloatToHalfEngine);
BENCHMARK(FloatToHalfF16C);
BENCHMARK(PointLightTouchesSphere);
BENCHMARK(PlainPointLightTouchesSphere);
BENCHMARK(SpotLightTouchesSphere);
BENCHMARK(PlainSpotLightTouchesSphere);
BENCHMARK(BoxIntersectsSphere);
BENCHMARK(PlainBoxIntersectsSphere);
BENCHMARK(SphereMerge);

namespace {

// One view of 1920 x 1080 (60 degrees across, far 200) and 128 point and spot lights of radius
// 2 to 10 spread through it.
struct ClusterScene {
    Camera mCamera;
    std::vector<LightEnvParams> mLights;
    std::vector<uint8_t> mVolume;
    LightClusterWork mWork;

    ClusterScene() {
        mCamera.SetHFOV(60.0f);
        mCamera.SetAspectRatio(1920.0f / 1080.0f);
        mCamera.SetNearClip(0.5f);
        mCamera.SetFarClip(200.0f);
        mCamera.SetPositionAndTarget(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f));
        FrameLightingData::View view;
        view.mView = mCamera.GetViewMatrix();
        view.mProjection = mCamera.GetProjectionMatrix();
        // The clip distances repeat those given to mCamera, because the view carries its own
        // copies beside the matrix made from them. Change both places together.
        view.mNearClip = 0.5f;
        view.mFarClip = 200.0f;
        view.mWidth = 1920;
        view.mHeight = 1080;
        RandomGenerator random(5, 0, 0, 0);
        for (int i = 0; i < kMaxClusterLights; ++i) {
            LightEnvParams light;
            // The depth is drawn first because x and y scale with it: at depth 100, x lies within
            // 90 and y within 50. The view's half width there is about 57.7 (tan 30 degrees), so
            // some centres fall outside the screen and the rejecting paths get work too.
            const float depth = random.NextFloatRange(2.0f, 120.0f);
            // Every fourth light is a spot. All lights are given spot angles, whatever their type.
            light.mType = i % 4 == 0 ? LightEnvParams::eSpot : LightEnvParams::ePoint;
            light.mPosition = Vector3(random.NextFloatRange(-0.9f, 0.9f) * depth, random.NextFloatRange(-0.5f, 0.5f) * depth,
                                      -depth);
            light.mRadius = random.NextFloatRange(2.0f, 10.0f);
            light.mSpotAngleOuter = 1.2f;
            light.mSpotAngleInner = 0.8f;
            mLights.push_back(light);
        }
        // SetView comes first, as the pitches below are computed from the tile counts in mWork.
        // The light pointer is taken after the last push_back, which could have moved the array.
        mWork.SetView(view, mCamera.GetVerticalFOV(), mCamera.GetAspectRatio());
        mWork.mpLights = mLights.data();
        mWork.mLightCount = uint32_t(mLights.size());
        // Cells are packed without padding: a row is mTilesX cells, a slice is mTilesY rows, and
        // the volume is kLightClusterSlices slices. mpData is set only after assign has allocated
        // the storage.
        mWork.mOutput.mRowPitch = uint32_t(mWork.mTilesX) * kLightClusterCellBytes;
        mWork.mOutput.mDepthPitch = mWork.mOutput.mRowPitch * uint32_t(mWork.mTilesY);
        mVolume.assign(size_t(mWork.mOutput.mDepthPitch) * kLightClusterSlices, 0);
        mWork.mOutput.mpData = mVolume.data();
    }
};

void LightClustersCPU(benchmark::State& state) {
    ClusterScene scene;
    for (auto _ : state) {
        FillLightClusters(scene.mWork);
        benchmark::DoNotOptimize(scene.mVolume.data());
    }
}
BENCHMARK(LightClustersCPU)->Unit(benchmark::kMicrosecond);

// Sets `light`'s bit in every cell of the rectangle x0-x1, y0-y1, slices k0-k1 it reaches.
void MarkReachedCells(const ClusterScene& scene, std::vector<uint8_t>& volume, uint32_t light, const ClusterLightShape& shape,
                      int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t k0, int32_t k1) {
    const LightClusterWork& work = scene.mWork;
    // All bounds are inclusive, and k1 may be at most kLightClusterSlices - 1 because the cell
    // ends at the start of slice k + 1. Each light owns one bit in a cell: light 77 is in word 2
    // (byte 8), byte 1 of that word, so byte 9, at bit 77 % 8 = 5.
    for (int32_t k = k0; k <= k1; ++k)
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if (ClusterCellReached(work, shape, x, y, work.mDepth.SliceStart(k), work.mDepth.SliceStart(k + 1)))
                    volume[size_t(k) * work.mOutput.mDepthPitch + size_t(y) * work.mOutput.mRowPitch +
                           size_t(x) * kLightClusterCellBytes + (light / 32) * 4 + (light % 32) / 8] |= uint8_t(1u << (light % 8));
}

// Every light against every cell with the same cell tests.
void FillBruteForce(const ClusterScene& scene, std::vector<uint8_t>& volume) {
    const LightClusterWork& work = scene.mWork;
    // Marking only sets bits, so without this clear the result of the previous iteration would
    // show through.
    std::fill(volume.begin(), volume.end(), uint8_t(0));
    for (uint32_t j = 0; j < work.mLightCount; ++j)
        MarkReachedCells(scene, volume, j, GetClusterLightShape(scene.mLights[j], work.mView.mView), 0, work.mTilesX - 1, 0,
                         work.mTilesY - 1, 0, kLightClusterSlices - 1);
}

// The plain peer: each light's sphere bounded on screen first (its view-space box's corners
// projected, the whole screen when the sphere reaches the camera), then only the cells of that
// rectangle and depth range tested with the same cell tests, as ours visits them.
void FillBoundedPlain(const ClusterScene& scene, std::vector<uint8_t>& volume) {
    const LightClusterWork& work = scene.mWork;
    const float farClip = work.mView.mFarClip;
    // Half the view's width and height at depth 1. Dividing x / depth by tanX puts the screen's
    // edges at -1 and 1.
    const float tanX = work.mHalfWidthFar / farClip, tanY = work.mHalfHeightFar / farClip;
    const float w = float(work.mView.mWidth), h = float(work.mView.mHeight), size = float(kLightClusterTileSize);
    // Clamping keeps a light that hangs over the screen's edge: -0.3 floors to -1 and becomes tile
    // 0, and a value past the end becomes the last tile.
    const auto tile = [](float value, int32_t count) { return std::clamp(int32_t(std::floor(value)), 0, count - 1); };
    std::fill(volume.begin(), volume.end(), uint8_t(0));
    for (uint32_t j = 0; j < work.mLightCount; ++j) {
        const ClusterLightShape shape = GetClusterLightShape(scene.mLights[j], work.mView.mView);
        const Vector3 c = shape.mPosition;
        // near and far are depths in front of the camera, which looks along negative z: a centre
        // at z = -50 with radius 10 spans 40 to 60.
        const float r = shape.mRadius, near = -c.z - r, far = -c.z + r;
        if (far <= 0.0f)
            continue;  // wholly behind the camera
        int32_t x0 = 0, x1 = work.mTilesX - 1, y0 = 0, y1 = work.mTilesY - 1;
        // When the sphere reaches the camera, dividing by near would blow up or flip the sign, so
        // the rectangle stays the whole screen.
        if (near > 0.01f) {
            // Which depth gives the outermost edge depends on the sign, so both are tried. With
            // depths 40 and 60, c.x - r = 5 gives 0.125 and 0.083, and far wins; -5 gives -0.125
            // and -0.083, and near wins.
            const float left = std::min((c.x - r) / near, (c.x - r) / far) / tanX;
            const float right = std::max((c.x + r) / near, (c.x + r) / far) / tanX;
            const float bottom = std::min((c.y - r) / near, (c.y - r) / far) / tanY;
            const float top = std::max((c.y + r) / near, (c.y + r) / far) / tanY;
            if (left > 1.0f || right < -1.0f || bottom > 1.0f || top < -1.0f)
                continue;  // off screen
            x0 = tile((left + 1.0f) * 0.5f * w / size, work.mTilesX);
            x1 = tile((right + 1.0f) * 0.5f * w / size, work.mTilesX);
            // Rows count downwards from the top of the screen, so top gives the first row and
            // bottom the last: top = 1 gives 0, and bottom = -1 gives h / size, which the clamp
            // turns into the last row.
            y0 = tile((0.5f - top * 0.5f) * h / size, work.mTilesY);
            y1 = tile((0.5f - bottom * 0.5f) * h / size, work.mTilesY);
        }
        // A sphere around the camera has a negative near depth, which is raised to 0. One that
        // reaches past the far clip is capped at the last slice, as MarkReachedCells requires.
        const int32_t k0 = work.mDepth.SliceOf(std::max(near, 0.0f), farClip);
        const int32_t k1 = std::min(work.mDepth.SliceOf(far, farClip), kLightClusterSlices - 1);
        MarkReachedCells(scene, volume, j, shape, x0, x1, y0, y1, k0, k1);
    }
}

void LightClustersBoundedPlain(benchmark::State& state) {
    // Both scenes come from the same seed and hold the same lights. The second is filled once by
    // FillLightClusters before timing, as the reference for the comparison after the loop.
    ClusterScene scene, ours;
    FillLightClusters(ours.mWork);
    for (auto _ : state) {
        FillBoundedPlain(scene, scene.mVolume);
        benchmark::DoNotOptimize(scene.mVolume.data());
    }
    // Its rectangles are not ours, so a few edge cells differ: the bytes that do.
    size_t differing = 0;
    // Runs after the timed loop, so it does not affect the rate. Each byte holds the bits of eight
    // lights, so one differing byte may stand for several differing lights.
    for (size_t i = 0; i < scene.mVolume.size(); ++i)
        differing += scene.mVolume[i] != ours.mVolume[i];
    state.counters["bytes_unlike_ours"] = double(differing);
}
BENCHMARK(LightClustersBoundedPlain)->Unit(benchmark::kMicrosecond);

// Calls GetClusterLightShape and the cell test just as the bounded peer does, so the difference
// between their times is what bounding the lights first saves.
void LightClustersBruteForce(benchmark::State& state) {
    ClusterScene scene;
    for (auto _ : state) {
        FillBruteForce(scene, scene.mVolume);
        benchmark::DoNotOptimize(scene.mVolume.data());
    }
}
BENCHMARK(LightClustersBruteForce)->Unit(benchmark::kMicrosecond);

}  // namespace
