#pragma once
// The vertex-animation mixers, AnimationMixer<K3VertexBufferSample<D, K3HeapAllocator>> for
// positions and normals: the layer walk of the typed mixers over whole vertex buffers.
//
//   - Each contribution fills a record that starts with as many zero vertices as the output
//     has, in a temporary block of the thread's scratch.
//   - A layer sums its records vertex by vertex, each by its share of the layer's weight,
//     into a temporary block; a single full-weight record is passed through uncopied.
//   - The lowest layer reached is copied into the output's own block, the higher ones are
//     lerped over it; normals are renormalised at the end.
//   - Additive offsets are summed on the heap, or shared when the first one passes in full.
//   - Buffers of different lengths grow to the longest with zero vertices.
//
// Memory: a mixer without a parent is a top-level one; its evaluation runs under a scratch
// mark of its own and its output never keeps a temporary block (such data moves to the
// heap before the mark is given back). A nested mixer fills its parent's record in place.
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/K3VertexSampleData.h"

template <class D, class A>
struct MixRules<K3VertexBufferSample<D, A>> {
    using Sample = K3VertexBufferSample<D, A>;
    static constexpr bool kKeepsAdditive = true;
    static constexpr float kFullShare = 0.999999f;
    // Shares are the reciprocal of a total times a weight, in layers and across them.
    static constexpr bool kSharesByReciprocal = true;

    static Sample NeutralAdditive() { return Sample(); }

    // An empty temporary block sized to the output's vertex count (the output gets an empty
    // heap block when it has none).
    static void PrepareRecord(ComputedValue<Sample>& record, ComputedValue<Sample>& out) {
        record = ComputedValue<Sample>();
        D* outData = out.mValue.GetData();
        D* own = record.mValue.MakeTempDataUnique();
        if (own != nullptr && outData != nullptr)
            own->Resize(outData->GetNumVerts());
    }

    static void AddAdditive(Sample& sum, const Sample& value, float pass) {
        if (pass > kFullShare && !sum.HasData()) {
            sum = value;
            return;
        }
        const D* source = value.GetDataIfAny();
        D* own = sum.MakeDataUnique();
        if (own != nullptr && source != nullptr)
            own->AddScaled(*source, pass);
    }

    static void MixLayer(const ComputedValue<Sample>* records, int count, float total, Sample& out) {
        const float inverse = 1.0f / std::max(total, kMixWeightFloor);
        for (int r = 0; r < count; ++r) {
            const float share = records[r].mContribution * inverse;
            if (share > kFullShare && !out.HasData()) {
                out = records[r].mValue;
                continue;
            }
            const D* source = records[r].mValue.GetDataIfAny();
            D* own = out.MakeTempDataUnique();
            if (own != nullptr && source != nullptr)
                own->AddScaled(*source, share);
        }
    }

    static void TakeLowest(Sample& value, const Sample& lowest) { value.CopyData(lowest); }

    static void LayOver(Sample& value, const Sample& layer, float factor) {
        const D* source = layer.GetDataIfAny();
        D* own = value.MakeDataUnique();
        if (own != nullptr && source != nullptr)
            own->Lerp(*source, factor);
    }

    static void Finish(Sample& value) {
        D* own = value.MakeDataUnique();
        if constexpr (std::is_same_v<D, K3NormalSampleData>) {
            if (own != nullptr)
                own->Normalize();
        }
    }
};

template <class D, class A>
void MixContributions(AnimationMixerBase& mixer, ComputedValue<K3VertexBufferSample<D, A>>& out, float weight) {
    if (mixer.mpParent != nullptr) {
        MixActiveEntries(mixer, out, weight);
        return;
    }
    ScratchMark mark;
    MixActiveEntries(mixer, out, weight);
    out.mValue.MakeHeapData();
    out.mAdditiveValue.MakeHeapData();
}

using AnimationMixerPositions = AnimationMixer<K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>>;
using AnimationMixerNormals = AnimationMixer<K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>>;
