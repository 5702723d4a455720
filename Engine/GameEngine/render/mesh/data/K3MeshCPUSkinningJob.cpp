/*
 * Skins mesh vertices on the CPU, on a job worker or on the calling thread. PrepareOutput comes
 * first, since it sets the output formats and the buffer that Submit takes from the state. Submit
 * picks a kernel set, checks the runs against source, output and palette, copies the matrices into
 * frame memory, queues the refill and hands its memory to a job. The job walks the runs through
 * SkinAll, where each run's bone count picks one SkinRun instantiation. The kernels check no
 * bounds themselves and depend on those tests having passed.
 */
#include "render/mesh/data/K3MeshCPUSkinningJob.h"

#include <emmintrin.h>

#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/mesh/vertex/K3GFXVertexState.h"

namespace {

constexpr int32_t kFormatF32x3 = 3;
constexpr int32_t kFormatSN16x4 = 25;
constexpr int32_t kFormatUN16x4 = 26;
constexpr int32_t kFormatSN8x4 = 37;
constexpr int32_t kFormatUN8x4 = 38;
constexpr float kWeightScale = 1.5259022e-5f;   // the float nearest 1 / 65535
constexpr float kByteScale = 0.003921569f;      // the float nearest 1 / 255
constexpr uint32_t kNormalStreamBits[3] = {3, 4, 5};  // normal, tangent, second normal

// Four float lanes, either as SSE2 registers or as plain floats; both do the same operations
// in the same order, so the scalar kernels are the bit-exact reference of the vector ones.
template <bool Simd>
struct SkinLanes;

template <>
struct SkinLanes<false> {
    struct V {
        float f[4];
    };
    static V Load(const float* p) {
        V r;
        std::memcpy(r.f, p, sizeof(r.f));
        return r;
    }
    static V Set(float x, float y, float z, float w) { return V{{x, y, z, w}}; }
    static V Splat(float s) { return V{{s, s, s, s}}; }
    static V Add(V a, V b) { return V{{a.f[0] + b.f[0], a.f[1] + b.f[1], a.f[2] + b.f[2], a.f[3] + b.f[3]}}; }
    static V Mul(V a, V b) { return V{{a.f[0] * b.f[0], a.f[1] * b.f[1], a.f[2] * b.f[2], a.f[3] * b.f[3]}}; }
    static V Sub(V a, V b) { return V{{a.f[0] - b.f[0], a.f[1] - b.f[1], a.f[2] - b.f[2], a.f[3] - b.f[3]}}; }
    static float Lane(V a, int i) { return a.f[i]; }
    static V Bytes(const uint8_t* p) { return V{{float(p[0]), float(p[1]), float(p[2]), float(p[3])}}; }
    static void StoreXYZ(uint8_t* p, V a) { std::memcpy(p, a.f, 12); }
    // Saturate to [lo, hi] (NaN gives lo), then truncate toward zero.
    static int32_t Saturate(float t, float lo, float hi) {
        // The negated test also catches NaN, which fails every ordered comparison; converting NaN
        // to int32_t would be undefined.
        if (!(t >= lo))
            t = lo;
        if (t > hi)
            t = hi;
        return int32_t(t);
    }
    // 1.0 becomes 32767 and -1.0 becomes -32767; 1.5 stops at 32767 instead of wrapping in the
    // cast.
    static void StoreSN16(uint8_t* p, V a) {
        int16_t out[4];
        for (int i = 0; i < 4; ++i)
            out[i] = int16_t(Saturate(a.f[i] * 32767.0f, -32768.0f, 32767.0f));
        std::memcpy(p, out, sizeof(out));
    }
    static void StoreSN8(uint8_t* p, V a) {
        int8_t out[4];
        for (int i = 0; i < 4; ++i)
            out[i] = int8_t(Saturate(a.f[i] * 127.5f, -128.0f, 127.0f));
        std::memcpy(p, out, sizeof(out));
    }
    // Maps -1 to 1 onto 0 to 255: -1.0 gives 0, 0.0 gives 127.5 and so 127, 1.0 gives 255.
    static void StoreUN8(uint8_t* p, V a) {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(Saturate((a.f[i] * 0.5f + 0.5f) * 255.0f, 0.0f, 255.0f));
    }
};

template <>
struct SkinLanes<true> {
    using V = __m128;
    // _mm_load_ps needs a 16-byte aligned address, so the bone matrices must lie in aligned
    // memory; Submit asks its heap for that. The scalar form has no such need.
    static V Load(const float* p) { return _mm_load_ps(p); }
    static V Set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
    static V Splat(float s) { return _mm_set1_ps(s); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static float Lane(V a, int i) {
        alignas(16) float f[4];
        _mm_store_ps(f, a);
        return f[i];
    }
    static V Bytes(const uint8_t* p) {
        int32_t word;
        std::memcpy(&word, p, 4);
        const __m128i zero = _mm_setzero_si128();
        // Unpacking with zero twice widens the bytes to 32 bits without a sign, so 0xFF arrives as
        // 255 and not as -1.
        const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        return _mm_cvtepi32_ps(wide);
    }
    // Goes through a temporary because a 16-byte store would write 4 bytes past the position,
    // which on the last vertex of a position-only layout is past the end of the output.
    static void StoreXYZ(uint8_t* p, V a) {
        alignas(16) float f[4];
        _mm_store_ps(f, a);
        std::memcpy(p, f, 12);
    }
    // max(t, lo) gives lo for NaN, as the scalar form does.
    static __m128i Saturate(V t, float lo, float hi) {
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(t, _mm_set1_ps(lo)), _mm_set1_ps(hi)));
    }
    static void StoreSN16(uint8_t* p, V a) {
        const __m128i i = Saturate(_mm_mul_ps(a, _mm_set1_ps(32767.0f)), -32768.0f, 32767.0f);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(i, i));
    }
    static void StoreSN8(uint8_t* p, V a) {
        // 1.0 scales to 127.5 and is held at 127, while -1.0 scales to -127.5 and truncates to
        // -127.
        const __m128i i = Saturate(_mm_mul_ps(a, _mm_set1_ps(127.5f)), -128.0f, 127.0f);
        const __m128i words = _mm_packs_epi32(i, i);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packs_epi16(words, words));
        std::memcpy(p, &bytes, 4);
    }
    static void StoreUN8(uint8_t* p, V a) {
        const V scaled = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(0.5f)), _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f));
        const __m128i i = Saturate(scaled, 0.0f, 255.0f);
        const __m128i words = _mm_packs_epi32(i, i);
        // The signed first pack keeps 0 to 255 as they are; the second must be the unsigned one,
        // since a signed pack would cap 200 at 127.
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(p, &bytes, 4);
    }
};

constexpr uint32_t OutputVectorBytes(int32_t out) { return out == kFormatSN16x4 ? 8u : 4u; }
// The 20 bytes are the position (12) and four 16-bit weights (8), present whatever the influence
// count: N = 0 gives 20, N = 3 gives 32.
constexpr uint32_t SourceStride(int32_t n) { return 20u + 4u * uint32_t(n); }
constexpr uint32_t DestStride(int32_t n, int32_t out) { return 12u + OutputVectorBytes(out) * uint32_t(n); }

// One member of the family: `Influences` bones per vertex (0 copies the position and only
// re-encodes the vectors), `N` normal-like vectors, encoded as `Out`.
template <int Influences, int N, int32_t Out, bool Simd>
void SkinRun(uint8_t* pDest, const uint8_t* pSource, const float* pBones, const K3MeshCPUSkinningEntry& entry) {
    using L = SkinLanes<Simd>;
    using V = typename L::V;
    constexpr uint32_t kSource = SourceStride(N);
    constexpr uint32_t kDest = DestStride(N, Out);
    V bones[4][4];
    // Only the slots of this influence count are loaded; the rest of `bones` stays unset and is
    // not read. With 0 influences pBones is not touched at all.
    for (int k = 0; k < Influences; ++k)
        for (int r = 0; r < 4; ++r)
            bones[k][r] = L::Load(pBones + size_t(entry.mBoneIndices[k]) * 16 + size_t(r) * 4);
    const V scale = L::Splat(kByteScale), two = L::Splat(2.0f), one = L::Splat(1.0f);
    for (uint32_t v = 0; v < entry.mNumVerts; ++v) {
        const uint8_t* s = pSource + size_t(v) * kSource;
        uint8_t* d = pDest + size_t(v) * kDest;
        V rows[4];
        // A single bone counts in full; its stored weight is ignored.
        if constexpr (Influences == 1) {
            for (int r = 0; r < 4; ++r)
                rows[r] = bones[0][r];
        } else if constexpr (Influences > 1) {
            uint16_t raw[4];
            std::memcpy(raw, s + 12, sizeof(raw));
            for (int r = 0; r < 4; ++r) {
                // Weights are used as stored, not normalised: 49151 and 16384 add up to 65535 and
                // so to full weight, while a smaller sum would pull the vertex toward the origin.
                // The blended rows serve the position and the vectors alike.
                rows[r] = L::Mul(L::Splat(float(raw[0]) * kWeightScale), bones[0][r]);
                for (int k = 1; k < Influences; ++k)
                    rows[r] = L::Add(rows[r], L::Mul(L::Splat(float(raw[k]) * kWeightScale), bones[k][r]));
            }
        }
        if constexpr (Influences == 0) {
            std::memcpy(d, s, 12);
        } else {
            float p[3];
            std::memcpy(p, s, sizeof(p));
            // A row-vector product: x, y and z scale rows 0 to 2 and row 3 adds the translation.
            // With identity rows and (10, 0, 0) in row 3, (1, 2, 3) becomes (11, 2, 3).
            const V out = L::Add(L::Add(L::Add(L::Mul(L::Splat(p[0]), rows[0]), L::Mul(L::Splat(p[1]), rows[1])),
                                        L::Mul(L::Splat(p[2]), rows[2])),
                                 rows[3]);
            L::StoreXYZ(d, out);
        }
        for (int j = 0; j < N; ++j) {
            V n = L::Sub(L::Mul(L::Mul(L::Bytes(s + 20 + 4 * j), scale), two), one);
            if constexpr (Influences > 0) {
                // Row 3 is left out below, as directions do not move with a translation. The
                // source's fourth component is added back unblended, and survives unchanged when
                // the fourth lanes of rows 0 to 2 are 0. The result is not normalised again, so
                // scale in the bones changes a vector's length.
                const V w = L::Set(0.0f, 0.0f, 0.0f, L::Lane(n, 3));
                n = L::Add(L::Add(L::Add(L::Mul(L::Splat(L::Lane(n, 0)), rows[0]), L::Mul(L::Splat(L::Lane(n, 1)), rows[1])),
                                  L::Mul(L::Splat(L::Lane(n, 2)), rows[2])),
                           w);
            }
            uint8_t* to = d + 12 + OutputVectorBytes(Out) * uint32_t(j);
            if constexpr (Out == kFormatSN16x4)
                L::StoreSN16(to, n);
            else if constexpr (Out == kFormatSN8x4)
                L::StoreSN8(to, n);
            else
                L::StoreUN8(to, n);
        }
    }
}

template <int N, int32_t Out, bool Simd>
constexpr K3MeshCPUSkinningJob::KernelSet MakeKernelSet() {
    // SkinAll indexes this list by bone count, so it has to run from 0 to 4 influences.
    return {{&SkinRun<0, N, Out, Simd>, &SkinRun<1, N, Out, Simd>, &SkinRun<2, N, Out, Simd>,
             &SkinRun<3, N, Out, Simd>, &SkinRun<4, N, Out, Simd>},
            SourceStride(N),
            N == 0 ? 12u : DestStride(N, Out)};
}

// [simd][variant]: position only, then SN16, SN8 and UN8 for N = 1, 2, 3.
template <bool Simd>
constexpr K3MeshCPUSkinningJob::KernelSet kSkinKernelSets[10] = {
    MakeKernelSet<0, kFormatSN16x4, Simd>(),
    MakeKernelSet<1, kFormatSN16x4, Simd>(), MakeKernelSet<2, kFormatSN16x4, Simd>(),
    MakeKernelSet<3, kFormatSN16x4, Simd>(),
    MakeKernelSet<1, kFormatSN8x4, Simd>(),  MakeKernelSet<2, kFormatSN8x4, Simd>(),
    MakeKernelSet<3, kFormatSN8x4, Simd>(),
    MakeKernelSet<1, kFormatUN8x4, Simd>(),  MakeKernelSet<2, kFormatUN8x4, Simd>(),
    MakeKernelSet<3, kFormatUN8x4, Simd>(),
};

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The runs fit the source data and the output, and use bone slots inside the palette.
bool RunsFit(const K3MeshCPUSkinningData& data, uint32_t sourceStride, uint64_t outputVertices,
             uint32_t paletteSize) {
    uint64_t vertices = 0;
    for (int32_t i = 0; i < data.mEntries.GetSize(); ++i) {
        const K3MeshCPUSkinningEntry& entry = data.mEntries[i];
        if (entry.mBoneCount > 4)
            return false;
        // Only the slots the run uses are tested; the others may hold anything.
        for (uint32_t k = 0; k < entry.mBoneCount; ++k)
            if (entry.mBoneIndices[k] >= paletteSize)
                return false;
        vertices += entry.mNumVerts;
    }
    return vertices * sourceStride <= uint64_t(data.mData.mDataSize > 0 ? data.mData.mDataSize : 0) &&
           vertices <= outputVertices;
}

}  // namespace

const K3MeshCPUSkinningJob::KernelSet* K3MeshCPUSkinningJob::FindKernelSet(const K3MeshCPUSkinningData& data,
                                                                          int32_t outputPositionFormat,
                                                                          int32_t outputNormalFormat, bool simd) {
    const KernelSet* sets = simd ? kSkinKernelSets<true> : kSkinKernelSets<false>;
    const uint32_t n = data.mNormalCount;
    uint32_t streams = 0;
    // Counts how many of the three stream bits are set. The count must equal mNormalCount, because
    // PrepareOutput lays out one vector per set bit while the kernels write mNormalCount of them.
    for (uint32_t bit : kNormalStreamBits)
        streams += data.mVertexStreams.IsSet(bit) ? 1u : 0u;
    if (n > 3 || streams != n || data.mVertexSize != SourceStride(int32_t(n)) ||
        data.mPositionFormat != kFormatF32x3 || data.mWeightFormat != kFormatUN16x4 ||
        outputPositionFormat != kFormatF32x3)
        return nullptr;
    // Without vectors neither normal format matters, so they are not tested.
    if (n == 0)
        return &sets[0];
    if (data.mNormalFormat != kFormatUN8x4)
        return nullptr;
    switch (outputNormalFormat) {
        // The index follows the table's layout: for n = 2, UN8x4 takes entry 8, SN16x4 entry 2 and
        // SN8x4 entry 5.
        case kFormatUN8x4: return &sets[6 + n];
        case kFormatSN16x4: return &sets[n];
        case kFormatSN8x4: return &sets[3 + n];
        default: return nullptr;
    }
}

// The data is held by a counted Ptr; the matrices, output and kernels are plain pointers and must
// stay valid until the job has run.
K3MeshCPUSkinningJob::K3MeshCPUSkinningJob(K3MeshCPUSkinningData* data, const float* bones, uint8_t* output,
                                           uint32_t outputStride, const KernelSet* kernels)
    : Job(eJobFlag_Static), mpData(data), mpBoneMatrices(bones), mpOutput(output), mOutputStride(outputStride),
      mpKernels(kernels) {}

Job* K3MeshCPUSkinningJob::Execute(JobWorker*) {
    if (mpKernels != nullptr && mpData != nullptr && mpOutput != nullptr)
        SkinAll(*mpData, *mpKernels, mpBoneMatrices, mpOutput, mOutputStride);
    // The result is 0 even when a null pointer kept the job from skinning.
    SetResult(0);
    return nullptr;
}

void K3MeshCPUSkinningJob::SkinAll(const K3MeshCPUSkinningData& data, const KernelSet& kernels, const float* bones,
                                   uint8_t* output, uint32_t outputStride) {
    const auto* source = static_cast<const uint8_t*>(data.mData.mpData);
    for (int32_t i = 0; i < data.mEntries.GetSize(); ++i) {
        const K3MeshCPUSkinningEntry& entry = data.mEntries[i];
        // mKernels has entries for 0 to 4 bones, so a larger count would index past it; the walk
        // ends there and later runs stay unskinned.
        if (entry.mBoneCount > 4)
            return;
        kernels.mKernels[entry.mBoneCount](output, source, bones, entry);
        // Runs lie back to back: after 10 vertices of 24 bytes, the next run's source begins 240
        // bytes further on.
        source += size_t(kernels.mSourceStride) * entry.mNumVerts;
        output += size_t(outputStride) * entry.mNumVerts;
    }
}

void K3MeshCPUSkinningJob::PrepareOutput(K3MeshCPUSkinningState& state, K3GFXVertexState& vertexState,
                                         uint32_t vertexCount, const K3MeshCPUSkinningData& data) {
    state.mOutputPositionFormat = kFormatF32x3;
    state.mOutputNormalFormat = kFormatSN16x4;
    K3GFXVertexState::VertexElement elements[4] = {{kFormatF32x3, 0, 0}};
    uint32_t count = 1;
    // Elements are added in the order the kernels write their vectors. With all three streams the
    // normal goes to byte 12, the tangent to 20 and the second normal to 28, 36 bytes in all.
    if (data.mVertexStreams.IsSet(kNormalStreamBits[0]))
        elements[count++] = {kFormatSN16x4, 1, 0};
    if (data.mVertexStreams.IsSet(kNormalStreamBits[1]))
        elements[count++] = {kFormatSN16x4, 2, 0};
    if (data.mVertexStreams.IsSet(kNormalStreamBits[2]))
        elements[count++] = {kFormatSN16x4, 1, 1};
    state.mpOutputBuffer = vertexState.AddVertexBuffer(vertexCount, elements, count, 2, 0);
}

bool K3MeshCPUSkinningJob::Submit(RenderFrame& frame, K3MeshCPUSkinningState& state, K3GFXVertexState& vertexState,
                                  const K3MeshBoneMatrixSource& bones, K3MeshCPUSkinningData* data) {
    K3GFXBuffer* output = state.mpOutputBuffer.Get();
    const uint32_t palette = uint32_t(state.mBonePalette.GetSize());
    if (palette == 0) {
        if (!state.mbSubmitted && output != nullptr)
            frame.QueueBufferTouch(output);
        state.mbSubmitted = true;
        return true;
    }
    const KernelSet* kernels =
        data != nullptr ? FindKernelSet(*data, state.mOutputPositionFormat, state.mOutputNormalFormat) : nullptr;
    // The order of the tests matters: a non-null kernel set implies non-null data, and `output` is
    // tested before its stride and element count are read.
    if (kernels == nullptr || output == nullptr || output->GetStride() < kernels->mDestStride ||
        !RunsFit(*data, kernels->mSourceStride, output->mElementCount, palette))
        return true;  // nothing to run: the buffer keeps what it has
    LinearHeap& heap = frame.GetHeap();
    // A matrix is 16 floats or 64 bytes, so 60 slots take 3840. Allocating before
    // QueueBufferRefill means that a failure here leaves no refill queued without data.
    auto* matrices = static_cast<float*>(heap.Alloc(int32_t(palette * 64), 16));
    if (matrices == nullptr)
        return true;
    for (uint32_t i = 0; i < palette; ++i) {
        const int32_t bone = state.mBonePalette[int32_t(i)];
        // The runs' mBoneIndices count palette slots, not skeleton bones, so the copy is laid out
        // by slot. A negative bone, or one past the skeleton's count, gets the identity.
        const bool known = bone >= 0 && uint32_t(bone) < bones.mCount && bones.mpMatrices != nullptr;
        std::memcpy(matrices + size_t(i) * 16, known ? bones.mpMatrices + size_t(bone) * 16 : kIdentity, 64);
    }
    auto* destination = static_cast<uint8_t*>(frame.QueueBufferRefill(&vertexState, output, 0));
    if (destination == nullptr)
        return true;
    K3MeshCPUSkinningJob* job = heap.New<K3MeshCPUSkinningJob>(data, matrices, destination, output->GetStride(), kernels);
    // Once the refill is queued its memory has to be filled, so without job memory or a scheduler
    // the skinning runs right here.
    if (job == nullptr) {
        SkinAll(*data, *kernels, matrices, destination, output->GetStride());
    } else if (JobScheduler* scheduler = JobScheduler::Get()) {
        frame.QueueJobWait(scheduler->Submit(job), true);
    } else {
        job->Execute(nullptr);
    }
    state.mbSubmitted = true;
    return true;
}
