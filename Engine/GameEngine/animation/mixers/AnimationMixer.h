#pragma once
// AnimationMixer<T>: the mixer of one animated property of value type T. Evaluation walks the
// active entries (highest priority first) in priority layers:
//
//   - each entry's value is computed with weight = controller's active contribution x the
//     first float of its scale x the mixer's own incoming weight; a record counts when its
//     contribution exceeds kMixActiveThreshold;
//   - the kept records of one layer merge into one layer record (MixRules<T>::MixLayer) whose
//     contribution is the largest of them;
//   - the layers are laid over one another from the lowest reached up, each by its share of
//     the largest layer contribution (or, in sum mode, of the running sum);
//   - a layer above kMixFullLayer hides the layers below, which are then not evaluated at all;
//     down to the lowest additive priority it must also leave nothing of the additive
//     contributions below it through;
//   - additive records are summed (composed for rotations) on top, each attenuated by the
//     additive pass of the layers strictly above it.
//
// The per-type rules (MixRules<T>): numbers, vectors and colours average per component;
// integers truncate each weighted term; rotations sum along the shorter arc and normalise;
// values that cannot be blended take the last kept record of a layer and switch layers at a
// factor of 0.5; handles always take the higher layer; phoneme keys keep the lowest; a
// location layer is its last kept record, and layers blend as locations do.
//
// The scratch records of one evaluation (two arrays of N) live in an inline buffer for up to
// kInlineMixRecords entries, else in the thread's scratch block, else on the heap. Float
// components with up to kInlineMixRecords entries at one priority take a shorter walk with
// the same arithmetic (MixOneLayerOfFloats).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>

#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "containers/ComputedValue.h"
#include "core/memory/EngineHeap.h"
#include "core/threads/ThreadScratch.h"
#include "core/base/TypeDescriptionHook.h"

// Whether the root of the controller's hierarchy is paused.
bool IsRootPaused(PlaybackController& controller);

// The time a contribution's value is evaluated at: the controller's clock, which is its own
// time unless it follows its parent's time, and then the time the parent hands down (its own
// per-frame step would put it ahead of the parent).
inline float EvaluationTime(const PlaybackController& controller) { return controller.mClockTime; }

// ---- Per-type mixing rules --------------------------------------------------------------------

// How a value that cannot be blended is laid over a lower layer.
enum class MixPick {
    eAtHalf,      // switches when the factor reaches 0.5
    eAlways,      // the higher layer always wins (handles)
    eNever,       // the lowest layer reached stays (phoneme keys)
};

// What most types share: a record starts in its initial state, the lowest layer reached is
// copied into the output.
template <class T>
struct MixRecordRules {
    static void PrepareRecord(ComputedValue<T>& record, ComputedValue<T>&) { record = ComputedValue<T>(); }
    static void TakeLowest(T& value, const T& lowest) { value = lowest; }
};

// Values taken, not blended: the last kept record of a layer supplies it; no additive part.
template <class T, MixPick kPick>
struct PickMixRules : MixRecordRules<T> {
    static constexpr bool kKeepsAdditive = false;
    static T NeutralAdditive() { return ComputedValue<T>().mAdditiveValue; }
    static void AddAdditive(T&, const T&, float) {}
    static void MixLayer(const ComputedValue<T>* records, int count, float, T& out) { out = records[count - 1].mValue; }
    static void LayOver(T& value, const T& layer, float factor) {
        if (kPick == MixPick::eAlways || (kPick == MixPick::eAtHalf && factor >= 0.5f))
            value = layer;
    }
    static void Finish(T&) {}
};

// The primary template: the pick-at-half rule (bool, String, Symbol, AnimOrChore, sound
// event names).
template <class T, class Enable = void>
struct MixRules : PickMixRules<T, MixPick::eAtHalf> {};

template <class X>
struct MixRules<Handle<X>> : PickMixRules<Handle<X>, MixPick::eAlways> {};

// Numbers, vectors, colours and polar values: per float component.
template <class T>
struct MixRules<T, std::enable_if_t<kIsFloatTuple<T>>> : MixRecordRules<T> {
    static constexpr bool kKeepsAdditive = std::is_same_v<T, float> || std::is_same_v<T, Vector3>;
    static T NeutralAdditive() { return ComputedValue<T>().mAdditiveValue; }
    static void AddAdditive(T& sum, const T& value, float pass) {
        auto s = ToFloats(sum);
        const auto v = ToFloats(value);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] += pass * v[i];
        sum = FromFloats<T>(s);
    }
    static void MixLayer(const ComputedValue<T>* records, int count, float total, T& out) {
        std::array<float, kFloatCount<T>> sum{};
        const float divisor = std::max(total, kMixWeightFloor);
        for (int r = 0; r < count; ++r) {
            const float share = records[r].mContribution / divisor;
            const auto v = ToFloats(records[r].mValue);
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += share * v[i];
        }
        out = FromFloats<T>(sum);
    }
    static void LayOver(T& value, const T& layer, float factor) {
        auto v = ToFloats(value);
        const auto l = ToFloats(layer);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] += (l[i] - v[i]) * factor;
        value = FromFloats<T>(v);
    }
    static void Finish(T&) {}
};

// int: each weighted term truncated towards zero before the sum; differences in 64 bits.
template <>
struct MixRules<int> : MixRecordRules<int> {
    static constexpr bool kKeepsAdditive = false;
    static int NeutralAdditive() { return 0; }
    static void AddAdditive(int&, int, float) {}
    static void MixLayer(const ComputedValue<int>* records, int count, float total, int& out);
    static void LayOver(int& value, int layer, float factor) { value = ValueInterpolation<int>::Lerp(value, layer, factor); }
    static void Finish(int&) {}
};

// Rotations: a sign-corrected weighted sum per layer, slerp between layers, normalised at the
// end; additive rotations compose.
template <>
struct MixRules<Quaternion> : MixRecordRules<Quaternion> {
    static constexpr bool kKeepsAdditive = true;
    static Quaternion NeutralAdditive() { return Quaternion(); }
    static void AddAdditive(Quaternion& sum, const Quaternion& value, float pass);
    static void MixLayer(const ComputedValue<Quaternion>* records, int count, float total, Quaternion& out);
    static void LayOver(Quaternion& value, const Quaternion& layer, float factor);
    static void Finish(Quaternion& value) { value.Normalize(); }
};

struct LocationInfo;

// Locations: a layer takes its last kept record's location; layers are laid over each other
// with the location blend (LocationBlending::BlendTo), which works in world space unless
// simplified blending is on. No additive part.
template <>
struct MixRules<LocationInfo> : MixRecordRules<LocationInfo> {
    static constexpr bool kKeepsAdditive = false;
    static LocationInfo NeutralAdditive();
    static void AddAdditive(LocationInfo&, const LocationInfo&, float) {}
    static void MixLayer(const ComputedValue<LocationInfo>* records, int count, float total, LocationInfo& out);
    static void LayOver(LocationInfo& value, const LocationInfo& layer, float factor);
    static void Finish(LocationInfo&) {}
};

// Folds one weighted additive rotation into a running product: a = a * q', q' the rotation
// itself at full weight, else the slerp from the identity towards it by the weight.
Quaternion AccumulateAdditiveRotation(const Quaternion& accumulated, const Quaternion& rotation, float weight);

// ---- Scratch records ------------------------------------------------------------------------

inline constexpr int kInlineMixRecords = 8;

// 2 x count records, default-constructed, destroyed with the scratch; the thread's scratch
// mark is set back afterwards when nothing else was taken from it in between.
template <class Record>
class MixScratch {
public:
    explicit MixScratch(int count) : mTotal(2 * static_cast<std::size_t>(count)) {
        if (mTotal <= 2 * kInlineMixRecords) {
            mpRecords = reinterpret_cast<Record*>(mInline);
        } else {
            mMark = ThreadScratch::GetMark();
            mpRecords = static_cast<Record*>(ThreadScratch::Alloc(mTotal * sizeof(Record), alignof(Record)));
            if (mpRecords == nullptr) {
                mpRecords = static_cast<Record*>(EngineHeap::Alloc(mTotal * sizeof(Record), alignof(Record) < 16 ? 16 : alignof(Record)));
                mbHeap = mpRecords != nullptr;
            } else {
                mbScratch = true;
                mEndMark = ThreadScratch::GetMark();
            }
        }
        if (mpRecords != nullptr)
            for (std::size_t i = 0; i < mTotal; ++i)
                new (&mpRecords[i]) Record();
    }
    ~MixScratch() {
        if (mpRecords == nullptr)
            return;
        for (std::size_t i = 0; i < mTotal; ++i)
            mpRecords[i].~Record();
        if (mbHeap)
            EngineHeap::Free(mpRecords);
        // Scratch taken since (an output's temporary vertex buffer) stays until an outer mark
        // gives it back.
        if (mbScratch && ThreadScratch::GetMark() == mEndMark)
            ThreadScratch::SetMark(mMark);
    }
    MixScratch(const MixScratch&) = delete;
    MixScratch& operator=(const MixScratch&) = delete;

    Record* Get() { return mpRecords; }

private:
    alignas(Record) unsigned char mInline[2 * kInlineMixRecords * sizeof(Record)];
    Record* mpRecords = nullptr;
    std::size_t mTotal;
    int32_t mMark = 0;
    int32_t mEndMark = 0;
    bool mbHeap = false;
    bool mbScratch = false;
};

// ---- The evaluation ---------------------------------------------------------------------------

// Lays the layer records (highest priority first) over one another into out.mValue; answers
// the result contribution: the largest layer contribution, or their sum in sum mode.
template <class T>
float CombineMixLayers(ComputedValue<T>& out, const ComputedValue<T>* layers, int count, float largest, int32_t flags) {
    using Rules = MixRules<T>;
    Rules::TakeLowest(out.mValue, layers[count - 1].mValue);
    float result = layers[count - 1].mContribution;
    float sum = result;
    const bool sumMode = (flags & eMixerSumLayers) != 0;
    for (int i = count - 2; i >= 0; --i) {
        const float contribution = layers[i].mContribution;
        float factor;
        if (sumMode) {
            sum += contribution;
            factor = contribution / std::max(sum, kMixWeightFloor);
        } else {
            // Vertex layers take their share through the reciprocal of the largest, as their
            // layer merge does; the last bit of a vertex depends on it.
            if constexpr (requires { Rules::kSharesByReciprocal; })
                factor = (1.0f / std::max(largest, kMixWeightFloor)) * contribution;
            else
                factor = contribution / std::max(largest, kMixWeightFloor);
            result = std::max(result, contribution);
        }
        Rules::LayOver(out.mValue, layers[i].mValue, factor);
    }
    Rules::Finish(out.mValue);
    return sumMode ? sum : result;
}

// Mixes the kept records of one layer into `layer`; answers the layer contribution.
template <class T>
float MixOneLayer(const ComputedValue<T>* records, int count, ComputedValue<T>& layer, float total) {
    float largest = 0.0f;
    for (int r = 0; r < count; ++r)
        largest = std::max(largest, records[r].mContribution);
    layer = ComputedValue<T>();
    MixRules<T>::MixLayer(records, count, total, layer.mValue);
    layer.mAdditiveValue = MixRules<T>::NeutralAdditive();
    layer.mContribution = largest;
    layer.mAdditiveMix = 1.0f;
    return largest;
}

// The start of every evaluation: a dirty mixer is sorted first. Answers the active count.
inline int SortForMixing(AnimationMixerBase& mixer) {
    if ((mixer.mFlags & eNeedsRefresh) != 0)
        mixer.SortValues();
    return mixer.mActiveValues.mCount;
}

// The kept records of a one-layer float mix, in the walk's order, mixed as
// MixRules<T>::MixLayer mixes them into `value` (left as it is when nothing is kept); answers
// the largest kept contribution, 0 when nothing is kept.
template <class T>
[[gnu::always_inline]] inline float MixKeptRecordsInOrder(const T* values, const float* contributions, int count,
                                                         T& value) {
    float layerTotal = 0.0f;
    for (int r = 0; r < count; ++r)
        layerTotal += contributions[r];
    float largest = 0.0f;
    if (count > 0 && layerTotal > 0.0f) {
        std::array<float, kFloatCount<T>> sum{};
        const float divisor = std::max(layerTotal, kMixWeightFloor);
        for (int r = 0; r < count; ++r) {
            largest = std::max(largest, contributions[r]);
            const float share = contributions[r] / divisor;
            const auto v = ToFloats(values[r]);
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += share * v[i];
        }
        if (largest > 0.0f)
            value = FromFloats<T>(sum);
    }
    return largest;
}

// MixKeptRecordsInOrder for exactly kCount (at least one) kept plain floats: the same
// operations in the same order, unrolled. Kept contributions are above the threshold, so
// the total starts at the first (0 + it is it), is positive, and the largest is at least the
// first; std::max(c, largest) picks as std::max(largest, c) does among positive numbers, and
// lets the compiler read c from memory.
template <int kCount>
[[gnu::always_inline]] inline float MixFloatRecordsInOrder(const float* values, const float* contributions,
                                                          float& value) {
    float layerTotal = contributions[0];
    for (int r = 1; r < kCount; ++r)
        layerTotal += contributions[r];
    const float divisor = std::max(layerTotal, kMixWeightFloor);
    float sum = 0.0f;
    float largest = contributions[0];
    for (int r = 0; r < kCount; ++r) {
        largest = std::max(contributions[r], largest);
        sum += contributions[r] / divisor * values[r];
    }
    value = sum;
    return largest;
}

// MixKeptRecordsInOrder for plain floats, by the number kept: one jump instead of a test
// per record.
[[gnu::always_inline]] inline float MixKeptRecordsInOrder(const float* values, const float* contributions, int count,
                                                         float& value) {
    static_assert(kInlineMixRecords == 8, "a case for every count of inline records");
    switch (count) {
        case 1: return MixFloatRecordsInOrder<1>(values, contributions, value);
        case 2: return MixFloatRecordsInOrder<2>(values, contributions, value);
        case 3: return MixFloatRecordsInOrder<3>(values, contributions, value);
        case 4: return MixFloatRecordsInOrder<4>(values, contributions, value);
        case 5: return MixFloatRecordsInOrder<5>(values, contributions, value);
        case 6: return MixFloatRecordsInOrder<6>(values, contributions, value);
        case 7: return MixFloatRecordsInOrder<7>(values, contributions, value);
        case 8: return MixFloatRecordsInOrder<8>(values, contributions, value);
        default: return 0.0f;
    }
}

// MixOneLayerOfFloats' walk and mix. A plain mixer (kPlain) skips no paused roots, has its
// layer below the additive zone and only full contribution scales, and none of the three is
// looked at per entry (x * 1 * weight is x * weight to the bit, a NaN x included).
template <class T, bool kPlain>
[[gnu::always_inline]] inline void WalkOneLayerOfFloats(AnimationMixerBase& mixer, ComputedValue<T>& out,
                                                       float weight) {
    using Rules = MixRules<T>;
    using Record = ComputedValue<T>;
    const bool skipPaused = !kPlain && (mixer.mFlags & eSkipPausedControllers) != 0;
    const bool additiveZone = !kPlain && mixer.mbOnePriorityAdditive;
    // The kept values and contributions, read field by field from each record just written
    // (a whole-record copy, or a vector load of the kept ones, would wait on the narrower
    // stores that wrote them).
    T values[kInlineMixRecords];
    float contributions[kInlineMixRecords];
    int keptCount = 0;
    float layerPass = 1.0f;
    T additive = Rules::NeutralAdditive();
    // The sort found active entries: the list is not empty.
    AnimationMixerValueInfo* entry = mixer.mActiveValues.mpHead;
    do {
        PlaybackController& controller = *entry->mpController;
        float w = controller.IsActive() ? controller.GetEffectiveContribution() : 0.0f;
        if (!kPlain)
            w *= entry->mpContributionScale[0];
        w *= weight;
        if (skipPaused && IsRootPaused(controller))
            continue;
        Record record;
        entry->mpValue->ComputeValue(&record, &controller, EvaluationTime(controller), &w);
        if (additiveZone) {
            const float v = (record.mAdditiveMix * controller.GetAdditiveMix() - 1.0f) * w + 1.0f;
            if (v <= layerPass)
                layerPass = v;
            if (Rules::kKeepsAdditive)
                Rules::AddAdditive(additive, record.mAdditiveValue, 1.0f);  // nothing above lets less through
        }
        if (record.mContribution > kMixActiveThreshold) {
            values[keptCount] = record.mValue;
            contributions[keptCount++] = record.mContribution;
        }
    } while ((entry = entry->mpNext) != nullptr);
    // The one layer (MixRules<T>::MixLayer's sum) is the lowest reached: it is the value. Its
    // total is summed after the walk: a running total would be kept in memory across the
    // calls and reloaded on the way to the division.
    out.mContribution = MixKeptRecordsInOrder(values, contributions, keptCount, out.mValue);
    out.mAdditiveMix = layerPass;
    out.mAdditiveValue = additive;
}

// MixActiveEntries for float components when the `count` active entries (at most
// kInlineMixRecords) share one priority: the same records, sums and results in the same
// order, without the layer records. False, having evaluated nothing, for anything else.
// Always inlined into MixActiveEntries: a call of its own cost a tenth of a three-entry mix.
template <class T>
[[gnu::always_inline]] inline bool MixOneLayerOfFloats(AnimationMixerBase& mixer, ComputedValue<T>& out, float weight,
                                                      int count) {
    // The last sort found whether the active entries share one priority.
    if (!mixer.mbOneActivePriority || count > kInlineMixRecords)
        return false;
    if ((mixer.mFlags & eSkipPausedControllers) == 0 && !mixer.mbOnePriorityAdditive && mixer.mbFullActiveScales)
        WalkOneLayerOfFloats<T, true>(mixer, out, weight);
    else
        WalkOneLayerOfFloats<T, false>(mixer, out, weight);
    return true;
}

// MixActiveEntries' walk through the priority layers, for the `count` active entries of a
// sorted mixer.
template <class T>
void MixEntriesInLayers(AnimationMixerBase& mixer, ComputedValue<T>& out, float weight, int count) {
    using Rules = MixRules<T>;
    using Record = ComputedValue<T>;
    const int32_t flags = mixer.mFlags;
    MixScratch<Record> scratch(count);
    Record* kept = scratch.Get();
    if (count == 0 || kept == nullptr) {
        out.mContribution = 0.0f;
        return;
    }
    Record* layers = kept + count;

    const int32_t lowestAdditive = mixer.mLowestAdditivePriority;
    int layerCount = 0;
    float largest = 0.0f;
    float pass = 1.0f;       // additive share let through by the completed layers above
    float layerPass = 1.0f;  // smallest pass of the layer being collected
    int keptCount = 0;
    float layerTotal = 0.0f;
    T additive = Rules::NeutralAdditive();
    int32_t priority = mixer.mActiveValues.mpHead->mpController->GetPriority();
    bool additiveZone = priority >= lowestAdditive;
    bool stopped = false;

    for (AnimationMixerValueInfo* entry = mixer.mActiveValues.mpHead; entry != nullptr; entry = entry->mpNext) {
        PlaybackController& controller = *entry->mpController;
        if (controller.GetPriority() != priority) {
            if (additiveZone) {
                pass *= layerPass;
                layerPass = 1.0f;
            }
            if (keptCount > 0) {
                const float layer = MixOneLayer(kept, keptCount, layers[layerCount++], layerTotal);
                largest = std::max(largest, layer);
                const bool hides = layer > kMixFullLayer && (!additiveZone || pass < kMixActiveThreshold);
                for (int r = 0; r < keptCount; ++r)
                    kept[r] = Record();
                if (hides) {
                    stopped = true;
                    break;
                }
            }
            priority = controller.GetPriority();
            keptCount = 0;
            layerTotal = 0.0f;
            if (additiveZone && priority < lowestAdditive)
                additiveZone = false;
        }
        // The active contribution, the controller's own times its parents': the weight and
        // fades of a chore reach its resources' values only through it (they play under
        // controllers of their own, children of the chore's), and the sort files by it too.
        float w = GetActiveContribution(controller) * entry->mpContributionScale[0] * weight;
        if ((flags & eSkipPausedControllers) != 0 && IsRootPaused(controller))
            continue;
        Record& record = kept[keptCount];
        Rules::PrepareRecord(record, out);
        entry->mpValue->ComputeValue(&record, &controller, EvaluationTime(controller), &w);
        const bool keep = record.mContribution > kMixActiveThreshold;
        if (additiveZone) {
            const float v = (record.mAdditiveMix * controller.GetAdditiveMix() - 1.0f) * w + 1.0f;
            if (v <= layerPass)
                layerPass = v;
            if (Rules::kKeepsAdditive && pass > kMixActiveThreshold)
                Rules::AddAdditive(additive, record.mAdditiveValue, pass);
        }
        if (keep) {
            layerTotal += record.mContribution;
            ++keptCount;
        } else {
            record = Record();
        }
    }
    if (!stopped && keptCount > 0 && layerTotal > 0.0f) {
        const float layer = MixOneLayer(kept, keptCount, layers[layerCount++], layerTotal);
        largest = std::max(largest, layer);
    }
    if (layerCount > 0 && largest > 0.0f)
        largest = CombineMixLayers(out, layers, layerCount, largest, flags);
    out.mContribution = largest;
    out.mAdditiveMix = pass * layerPass;
    out.mAdditiveValue = additive;
}

// Evaluates the active entries of `mixer` into `out` under the incoming weight `weight`.
template <class T>
void MixActiveEntries(AnimationMixerBase& mixer, ComputedValue<T>& out, float weight) {
    const int count = SortForMixing(mixer);
    if constexpr (kIsFloatTuple<T>) {
        if (MixOneLayerOfFloats(mixer, out, weight, count))
            return;
    }
    MixEntriesInLayers(mixer, out, weight, count);
}

// A controller flag read by the transform mixer: its "absoluteNode" values are evaluated
// through their second evaluation (ComputeDerivativeValue) below the additive priorities.
inline constexpr int32_t eControllerAbsoluteNode = 0x10000000;

// The transform mixer's own walk (AnimationMixerTransform.cpp): translation and rotation are
// weighed apart, additive transforms compose, mirrored controllers may mirror their records.
void MixContributions(AnimationMixerBase& mixer, ComputedValue<Transform>& out, float weight);

template <class T>
void MixContributions(AnimationMixerBase& mixer, ComputedValue<T>& out, float weight) {
    MixActiveEntries(mixer, out, weight);
}

// The vertex mixers' own entry (AnimationMixerVertex.h): intermediates in scratch memory, an
// output of a top-level mixer on the heap.
template <class D, class A>
class K3VertexBufferSample;
template <class D, class A>
void MixContributions(AnimationMixerBase& mixer, ComputedValue<K3VertexBufferSample<D, A>>& out, float weight);

// ---- The typed mixer --------------------------------------------------------------------------

template <class T>
class AnimationMixer : public AnimationMixerBase {
public:
    AnimationMixer() = default;
    AnimationMixer(const AnimationMixer& other) = default;

    MetaClassDescription* GetValueDescription() const override { return GetHookedTypeDescription<T>(); }
    MetaClassDescription* GetDescription() const override { return GetTypeDescription<AnimationMixer<T>>(); }
    // The controller and time of the call are not used: each entry brings its own.
    void ComputeValue(void* pOut, PlaybackController*, float, const float* contribution) override {
        MixContributions(*this, *static_cast<ComputedValue<T>*>(pOut), *contribution);
    }
};
static_assert(sizeof(AnimationMixer<float>) == sizeof(AnimationMixerBase), "mixers share the base's pool");

template <class T>
struct MetaTypeName<AnimationMixer<T>> {
    static constexpr auto kText = MetaNameTemplate("class AnimationMixer", MetaTypeName<T>::kText);
};

// One member, the value part as a base class: a stored mixer is its name and flags.
template <class T>
struct MetaTypeDescriptor<AnimationMixer<T>> {
    using Type = AnimationMixer<T>;
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaResolvingLifecycle<Type, &ResolveAnimationValue>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "Baseclass_AnimationValueInterfaceBase", MetaBaseClassOffset<Type, AnimationValueInterfaceBase>(),
                    GetTypeDescription<AnimationValueInterfaceBase>(), kMetaMember_BaseClass);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Type>(&Describe); }
};

// Operation 7's request: kind 0 asks for a mixer; the result is the caller's.
struct MakeAnimatedValueData {
    int32_t mKind = 0;
    AnimationValueInterfaceBase* mpResult = nullptr;
};

// Operation 7 of T: a new empty AnimationMixer<T> for kind 0 (null when the pool gives
// none), null for any other kind; answers 1.
template <class T>
int MakeAnimationMixer(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MakeAnimatedValueData*>(pUserData);
    data->mpResult = data->mKind == 0 ? new AnimationMixer<T>() : nullptr;
    return eMetaOp_Succeed;
}

// A new empty mixer for values of `type` named `name` with `flags` (operation 7 of the type);
// null when the type makes none. The caller owns it.
AnimationValueInterfaceBase* MakeMixerForType(MetaClassDescription* type, const Symbol& name, int32_t flags);

// Installs operation 7 on T's description (once per T).
template <class T>
void RegisterMixerCreation() {
    static MetaOperationEntry sEntry;
    MetaAddOperation(GetTypeDescription<T>(), sEntry, eMetaOperation_MakeAnimatedValue, &MakeAnimationMixer<T>);
}

// Installs operation 7 on the plain value types of this area, and on the handle types.
void Meta_RegisterMixerCreation();
