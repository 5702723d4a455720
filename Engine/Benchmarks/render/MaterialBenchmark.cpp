// Updating 1,000 material instances per frame, in microseconds per frame: each instance gets a
// new parameter value, a changed texture transform and one pre-shader run, and writes its
// pixel parameter buffer. Beside it, copying the same bytes into the parameter buffers (a
// floor), and the same work written plainly: the colour's gamma, the changed-value tests, the
// texture transform built from its thirteen values and the pre-shader's clamp(p * time), packed
// at the same offsets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialInstance.h"
#include "render/material/MaterialSystemTables.h"
#include "resource/handles/HandleObjectCache.h"

namespace {

// Three benchmarks fill the same 1,000 blocks of floats. The first makes a MaterialScene, whose
// instances point into one shared array, and changes each instance's tint and transform before
// calling Update; the second copies ready blocks; the third does the arithmetic in a loop over
// PlainMaterialInstance. A frame counter feeds the tint, the horizontal move and the time, so
// successive frames carry new values. The engine's services must be up before the scene is made
// and stay up until it is gone.
constexpr int32_t kInstances = 1000;
// The colour takes floats 0 to 3, the transform 4 to 7 and 8 to 9, the pre-shader's result 12 to
// 15. That is 64 bytes an instance, 64,000 a frame.
constexpr uint32_t kBufferScalars = 16;

K3MaterialData BenchMaterial() {
    K3MaterialData data;
    K3MaterialCompiledData& v = data.mCompiledData[0];
    v.mParameterBufferScalarSize[1] = kBufferScalars;
    v.mPreShaderParameterBufferScalarSize = 4;
    K3MaterialParameter* p = v.mParameters.AddElement();
    p->mName = Symbol("Tint");
    p->mValueType = 3;
    p->mFlags = 1;
    p->mScalarOffset[1] = 0;
    p->mPreShaderScalarOffset = 0;
    K3MaterialTransform2D* t = v.mTransforms.AddElement();
    t->mParameterPrefix = Symbol("Diffuse");
    t->mScalarOffset0[1] = 4;
    t->mScalarOffset1[1] = 8;
    K3MaterialPreShader* pre = v.mPreShaders.AddElement();
    pre->mValueType = 3;
    pre->mScalarParameterOffset[1] = 12;
    const uint8_t program[] = {9, 0, 35, 22, 14, 1};  // clamp(p[0..3] * time)
    v.mPreShaderBuffer.SetData(int32_t(sizeof(program)), program, 8);
    v.RebuildLookups();
    return data;
}

struct MaterialScene {
    Handle<PropertySet> mMaterial;
    Handle<PropertySet> mAgent;
    // The instances keep raw pointers into mBuffers and mInputs, so neither vector may be resized
    // after the constructor.
    std::vector<K3MaterialInstance> mInstances;
    std::vector<float> mBuffers;
    std::vector<float> mInputs;

    MaterialScene()
        : mInstances(kInstances), mBuffers(size_t(kInstances) * kBufferScalars), mInputs(size_t(kInstances) * 4) {
        mMaterial = Handle<PropertySet>(HandleObjectCache::Get()->AddGeneratedObject(
            new PropertySet, GetTypeDescription<PropertySet>(), Symbol("bench.prop"), false));
        mAgent = Handle<PropertySet>(HandleObjectCache::Get()->AddGeneratedObject(
            new PropertySet, GetTypeDescription<PropertySet>(), Symbol("agent.prop"), false));
        PropertySet* set = mMaterial.GetObject();
        set->SetKeyValue(Symbol("__K3MaterialData__"), BenchMaterial());
        // The data is fetched back from the set because the object BenchMaterial returned was a
        // temporary, gone by this line.
        set->GetKeyValue<K3MaterialData>(Symbol("__K3MaterialData__"), false)->OnAttachedToSet(set);
        for (int32_t i = 0; i < kInstances; ++i) {
            K3MaterialInstance& instance = mInstances[size_t(i)];
            instance.mhAgentSet = mAgent;
            instance.mhBaseMaterial = mMaterial;
            instance.mhCurrentMaterial = mMaterial;
            instance.SetUp(K3MaterialInstance::SetUpSettings{}, K3MaterialTextureOverrides{});
            // Slot 1 here matches the index 1 at which BenchMaterial sets its sizes and offsets.
            // Instance 2, for example, starts at float 32.
            instance.mBuffers[1].mpData = &mBuffers[size_t(i) * kBufferScalars];
            instance.mPreShaderBuffer.mpData = &mInputs[size_t(i) * 4];
        }
    }
    // Runs before any member is destroyed, so each instance is reset while its buffers and both
    // property sets still exist.
    ~MaterialScene() {
        for (K3MaterialInstance& instance : mInstances)
            instance.Reset();
    }
};

void BM_UpdateMaterialInstances(benchmark::State& state) {
    KVAllocator::Setup();
    AsyncHeap::Create();
    HandleObjectCache::Create();
    {
        // The inner scope destroys the scene before the services are taken down below, in the
        // reverse of the order they were made.
        MaterialScene scene;
        const K3MaterialMeshValues mesh;
        float frame = 0.0f;
        for (auto _ : state) {
            frame += 1.0f;
            // Only blue moves with the frame (0.0001, then 0.0002), which is enough to make the
            // tint differ from the last one.
            const float tint[4] = {0.5f, 0.25f, frame * 1e-4f, 1.0f};
            for (K3MaterialInstance& instance : scene.mInstances) {
                instance.SetParameter(0, tint);
                instance.mTransforms[0].mValues[0] = frame * 1e-3f;
                // The move was written straight into the value array, so the change is flagged by
                // hand.
                instance.mFlags |= K3MaterialInstance::eTransformsChanged;
                instance.Update(nullptr, nullptr, mesh, frame);
            }
            benchmark::DoNotOptimize(scene.mBuffers.data());
            benchmark::ClobberMemory();
        }
    }
    HandleObjectCache::Destroy();
    AsyncHeap::Destroy();
    KVAllocator::Teardown();
}

void BM_CopyParameterBytes(benchmark::State& state) {
    std::vector<float> source(size_t(kInstances) * kBufferScalars, 0.5f);
    std::vector<float> target(source.size());
    float frame = 0.0f;
    for (auto _ : state) {
        frame += 1.0f;
        source[0] = frame;
        // One copy per instance rather than a single large one, so the floor also pays for the
        // walk over the instances.
        for (int32_t i = 0; i < kInstances; ++i)
            std::memcpy(&target[size_t(i) * kBufferScalars], &source[size_t(i) * kBufferScalars],
                        kBufferScalars * sizeof(float));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

struct PlainMaterialInstance {
    // By index: 0-1 move, 2-3 scale, 4-5 scale origin, 6-7 shear, 8-9 shear origin, 10-11 rotation
    // origin, 12 angle in radians. The defaults give the identity.
    float mTransform[13] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // move, scale, origins, shear, rotate
    float* mpBuffer = nullptr;
    float* mpInputs = nullptr;
};

// Stops at the first difference. Since it tests with less and greater, 0 and -0 count as equal,
// and so does a NaN against anything.
bool PlainDiffers(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] < b[i] || a[i] > b[i])
            return true;
    return false;
}

void BM_PlainMaterialInstanceWork(benchmark::State& state) {
    std::vector<float> buffers(size_t(kInstances) * kBufferScalars), inputs(size_t(kInstances) * 4);
    std::vector<PlainMaterialInstance> instances(kInstances);
    for (int32_t i = 0; i < kInstances; ++i) {
        instances[size_t(i)].mpBuffer = &buffers[size_t(i) * kBufferScalars];
        instances[size_t(i)].mpInputs = &inputs[size_t(i) * 4];
    }
    float frame = 0.0f;
    for (auto _ : state) {
        frame += 1.0f;
        const float tint[4] = {0.5f, 0.25f, frame * 1e-4f, 1.0f};
        for (PlainMaterialInstance& instance : instances) {
            float linear[4];
            // Alpha stays linear. A tint of 0.5 becomes about 0.218 and 0.25 about 0.047; zero or
            // less skips the power and gives 0.
            for (int c = 0; c < 3; ++c)
                linear[c] = tint[c] > 0.0f ? std::pow(tint[c], 2.2f) : 0.0f;
            linear[3] = tint[3];
            bool inputsChanged = false;
            if (PlainDiffers(instance.mpBuffer, linear, 4))
                std::memcpy(instance.mpBuffer, linear, sizeof(linear));
            // The inputs are compared apart from the pixel buffer, because only a change here
            // makes the clamp below run again.
            if (PlainDiffers(instance.mpInputs, linear, 4)) {
                std::memcpy(instance.mpInputs, linear, sizeof(linear));
                inputsChanged = true;
            }
            float* v = instance.mTransform;
            v[0] = frame * 1e-3f;
            // Scale, shear and rotation about their origins, then the move.
            const float c = std::cos(v[12]), s = std::sin(v[12]);
            // Each step works about its own origin, and both shear terms read the scaled point, so
            // sy must not use sx. With the defaults and a move of 0.001, (1, 0) becomes (1.001,
            // 0).
            auto apply = [v, c, s](float x, float y, float* px, float* py) {
                x = (x - v[4]) * v[2] + v[4];
                y = (y - v[5]) * v[3] + v[5];
                const float sx = x + v[6] * (y - v[9]);
                const float sy = y + v[7] * (x - v[8]);
                const float rx = sx - v[10], ry = sy - v[11];
                *px = c * rx - s * ry + v[10] + v[0];
                *py = s * rx + c * ry + v[11] + v[1];
            };
            // Mapping the origin and the two unit points recovers the matrix: subtracting the
            // mapped origin cancels the translation and leaves the axes. In frame 1 the rows are
            // 1, 0, 0, 1, 0.001, 0.
            float ox, oy, ux, uy, wx, wy;
            apply(0.0f, 0.0f, &ox, &oy);
            apply(1.0f, 0.0f, &ux, &uy);
            apply(0.0f, 1.0f, &wx, &wy);
            const float rows[6] = {ux - ox, uy - oy, wx - ox, wy - oy, ox, oy};
            std::memcpy(instance.mpBuffer + 4, rows, 4 * sizeof(float));
            std::memcpy(instance.mpBuffer + 8, rows + 4, 2 * sizeof(float));
            if (inputsChanged)
                for (int k = 0; k < 4; ++k) {
                    // Red at 0.218 gives about 0.218 in frame 1, but 1.09 in frame 5, which is
                    // stored as 1.
                    const float x = instance.mpInputs[k] * frame;
                    instance.mpBuffer[12 + k] = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
                }
        }
        benchmark::DoNotOptimize(buffers.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

// One iteration is a whole frame, so a microsecond here equals a nanosecond per instance.
BENCHMARK(BM_UpdateMaterialInstances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyParameterBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMaterialInstanceWork)->Unit(benchmark::kMicrosecond);
