// The evaluation of AnimationMixer<Transform>: the layer walk of the typed mixers for one
// transform, with translation and rotation weighed apart.
//
//   - Down to the lowest additive priority (the layered pass) an entry counts when either of
//     its contributions exceeds kMixActiveThreshold; every evaluated entry lowers the level's
//     additive pass and composes its additive transform, scaled by what the levels above let
//     through, onto the additive result. A level hides the rest only when both of the largest
//     layer contributions exceed kMixFullLayer and nothing additive passes any more.
//   - Below it (the plain pass) every evaluated entry is kept, even at weight 0; controllers
//     flagged eControllerAbsoluteNode evaluate an "absoluteNode" value through its second
//     evaluation; mirrored controllers mirror their records when the preference "Mirror
//     Non-skeletal Animations" is on.
//   - Rotations of one level are summed along the shorter arc and normalised only when layers
//     are combined (normalised sign-aligned lerps; a single layer is normalised itself).
#include <algorithm>
#include <new>
#include <type_traits>

#include "animation/mixers/AnimationMixer.h"
#include "app/prefs/GamePreferences.h"
#include "core/text/KeySymbols.h"

namespace {

using Record = ComputedValue<Transform>;

Quaternion Scaled(const Quaternion& q, float s) {
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

// The kept records of one level as the mixer's layered walk holds them.
struct KeptRecords {
    const Record* mpRecords;
    const Transform& Value(int r) const { return mpRecords[r].mValue; }
    float Translation(int r) const { return mpRecords[r].mContribution; }
    float Rotation(int r) const { return mpRecords[r].mRotationContribution; }
};

// The kept records of a one-level walk, left where the values wrote them, with their
// contributions copied out one by one: reading a record's two contributions as one pair, or
// its value as a whole, right after the value's call wrote them singly would wait on those
// stores.
struct KeptInPlace {
    const Record* mpRecords;
    const float* mpTranslations;
    const float* mpRotations;
    const Transform& Value(int r) const { return mpRecords[r].mValue; }
    float Translation(int r) const { return mpTranslations[r]; }
    float Rotation(int r) const { return mpRotations[r]; }
};

// Merges the kept records of one level into `layer`.
template <class Kept>
void BlendLevel(const Kept& kept, int count, float sumT, float sumR, Record& layer) {
    const float ct = 1.0f / std::max(sumT, kMixWeightFloor);
    const float cr = 1.0f / std::max(sumR, kMixWeightFloor);
    layer = Record();
    Vector3 translation;
    Quaternion rotation(0.0f, 0.0f, 0.0f, 0.0f);
    for (int r = 0; r < count; ++r) {
        translation = translation + kept.Value(r).mTrans * (kept.Translation(r) * ct);
        Quaternion q = Scaled(kept.Value(r).mRot, kept.Rotation(r) * cr);
        if (r > 0 && Quaternion::Dot(rotation, q) < 0.0f)
            q = Scaled(q, -1.0f);
        rotation = {rotation.x + q.x, rotation.y + q.y, rotation.z + q.z, rotation.w + q.w};
        layer.mContribution = std::max(layer.mContribution, kept.Translation(r));
        layer.mRotationContribution = std::max(layer.mRotationContribution, kept.Rotation(r));
    }
    layer.mValue = Transform(rotation, translation);
}

// Lays the layers (highest priority first) over one another into out.
void CombineLayers(Record& out, const Record* layers, int count, float maxT, float maxR, bool average) {
    const Record& lowest = layers[count - 1];
    Transform value = lowest.mValue;
    float fT = std::max(lowest.mContribution, kMixWeightFloor);
    float fR = std::max(lowest.mRotationContribution, kMixWeightFloor);
    float sumT = lowest.mContribution;
    float sumR = lowest.mRotationContribution;
    if (count == 1) {
        value.mRot.Normalize();
    } else {
        const float kT = 1.0f / std::max(maxT, kMixWeightFloor);
        const float kR = 1.0f / std::max(maxR, kMixWeightFloor);
        for (int i = count - 2; i >= 0; --i) {
            const Record& higher = layers[i];
            float tT, tR;
            if (average) {
                sumT += higher.mContribution;
                sumR += higher.mRotationContribution;
                tT = higher.mContribution / std::max(sumT, kMixWeightFloor);
                tR = higher.mRotationContribution / std::max(sumR, kMixWeightFloor);
            } else {
                tT = higher.mContribution * kT;
                tR = higher.mRotationContribution * kR;
                fT = std::max(fT, higher.mContribution);
                fR = std::max(fR, higher.mRotationContribution);
            }
            value.mTrans = value.mTrans + (higher.mValue.mTrans - value.mTrans) * tT;
            Quaternion::Nlerp(value.mRot, value.mRot, higher.mValue.mRot, tR);
        }
    }
    out.mValue = value;
    out.mContribution = average ? sumT : fT;
    out.mRotationContribution = average ? sumR : fR;
}

// Composes one record's additive transform, scaled by `pass`, onto `sum`.
void ComposeAdditive(Transform& sum, const Transform& additive, float pass) {
    Quaternion rotation;
    Quaternion::Nlerp(rotation, Quaternion::kIdentity, additive.mRot, pass);
    sum.mTrans = sum.mTrans + sum.mRot * (additive.mTrans * pass);
    sum.mRot = sum.mRot * rotation;
}

void Mirror(Transform& value) {
    value.mTrans.x = -value.mTrans.x;
    value.mRot.y = -value.mRot.y;
    value.mRot.z = -value.mRot.z;
}

// The value of one entry in the plain pass: an "absoluteNode" value of a controller flagged
// eControllerAbsoluteNode through its second evaluation, the record mirrored for a mirrored
// controller when mirroring is allowed.
inline void ComputePlainRecord(AnimationValueInterfaceBase* value, PlaybackController& controller, const float& w,
                               bool mirrorAllowed, Record& record) {
    if (controller.mFlags.Test(eControllerAbsoluteNode) && value->mName == kSymAbsoluteNode)
        value->ComputeDerivativeValue(&record, &controller, controller.GetTime(), &w);
    else
        value->ComputeValue(&record, &controller, controller.GetTime(), &w);
    if (mirrorAllowed && controller.mFlags.Test(ePlaybackMirrored)) {
        Mirror(record.mValue);
        Mirror(record.mAdditiveValue);
    }
}

// MixContributions when the `count` active entries (at most kInlineMixRecords) share one
// priority below the additive ones: one plain level, so the same records, sums and results
// in the same order without the scratch records or the layer walk. False, having evaluated
// nothing, for any other mixer.
bool MixOnePlainLevel(AnimationMixerBase& mixer, Record& out, float weight, int count) {
    if (!mixer.mbOneActivePriority || mixer.mbOnePriorityAdditive || count > kInlineMixRecords)
        return false;
    const bool skipPaused = (mixer.mFlags & eSkipPausedControllers) != 0;
    const bool mirrorAllowed = GetEnginePreferenceValues().mbMirrorNonSkeletalAnimations;
    static_assert(std::is_trivially_destructible_v<Record>, "records are left as they are");
    alignas(Record) unsigned char storage[kInlineMixRecords * sizeof(Record)];
    Record* records = reinterpret_cast<Record*>(storage);
    float translations[kInlineMixRecords];
    float rotations[kInlineMixRecords];
    int keptCount = 0;
    for (AnimationMixerValueInfo* entry = mixer.mActiveValues.mpHead; entry != nullptr; entry = entry->mpNext) {
        PlaybackController& controller = *entry->mpController;
        if (skipPaused && IsRootPaused(controller))
            continue;
        const float w = GetActiveContribution(controller) * entry->mpContributionScale[0] * weight;
        Record& record = *new (&records[keptCount]) Record();
        ComputePlainRecord(entry->mpValue, controller, w, mirrorAllowed, record);
        translations[keptCount] = record.mContribution;
        rotations[keptCount] = record.mRotationContribution;
        ++keptCount;
    }
    if (keptCount == 0) {
        out.mContribution = 0.0f;
        out.mRotationContribution = 0.0f;
    } else {
        float sumT = 0.0f, sumR = 0.0f;
        for (int r = 0; r < keptCount; ++r) {
            sumT += translations[r];
            sumR += rotations[r];
        }
        // The level blended straight into out, then CombineLayers' single layer: normalised,
        // its contributions kept (summed layers) or raised to the floor.
        BlendLevel(KeptInPlace{records, translations, rotations}, keptCount, sumT, sumR, out);
        out.mValue.mRot.Normalize();
        if ((mixer.mFlags & eMixerSumLayers) == 0) {
            out.mContribution = std::max(out.mContribution, kMixWeightFloor);
            out.mRotationContribution = std::max(out.mRotationContribution, kMixWeightFloor);
        }
    }
    out.mAdditiveMix = 1.0f;
    out.mAdditiveValue = Transform();
    return true;
}

}  // namespace

void MixContributions(AnimationMixerBase& mixer, ComputedValue<Transform>& out, float weight) {
    const int32_t flags = mixer.mFlags;
    const int count = SortForMixing(mixer);
    if (MixOnePlainLevel(mixer, out, weight, count))
        return;
    MixScratch<Record> scratch(count);
    Record* kept = scratch.Get();
    if (count == 0 || kept == nullptr) {
        out.mContribution = 0.0f;
        out.mRotationContribution = 0.0f;
        return;
    }
    Record* layers = kept + count;

    const int32_t lowestAdditive = mixer.mLowestAdditivePriority;
    const bool mirrorAllowed = GetEnginePreferenceValues().mbMirrorNonSkeletalAnimations;
    int layerCount = 0;
    int keptCount = 0;
    float sumT = 0.0f, sumR = 0.0f;
    float maxT = 0.0f, maxR = 0.0f;
    float levelPass = 1.0f;  // the additive pass of the level being collected
    float pass = 1.0f;       // the additive pass of the completed levels above
    Transform additive;
    int32_t priority = mixer.mActiveValues.mpHead->mpController->GetPriority();
    bool layered = priority >= lowestAdditive;
    bool stopped = false;

    for (AnimationMixerValueInfo* entry = mixer.mActiveValues.mpHead; entry != nullptr; entry = entry->mpNext) {
        PlaybackController& controller = *entry->mpController;
        if (controller.GetPriority() != priority) {
            if (layered) {
                pass *= levelPass;
                levelPass = 1.0f;
            }
            if (keptCount > 0) {
                BlendLevel(KeptRecords{kept}, keptCount, sumT, sumR, layers[layerCount]);
                maxT = std::max(maxT, layers[layerCount].mContribution);
                maxR = std::max(maxR, layers[layerCount].mRotationContribution);
                ++layerCount;
                if (maxT > kMixFullLayer && maxR > kMixFullLayer && (!layered || pass < kMixActiveThreshold)) {
                    stopped = true;
                    break;
                }
            }
            priority = controller.GetPriority();
            keptCount = 0;
            sumT = sumR = 0.0f;
            if (layered && priority < lowestAdditive)
                layered = false;
        }
        if ((flags & eSkipPausedControllers) != 0 && IsRootPaused(controller))
            continue;
        const float w = GetActiveContribution(controller) * entry->mpContributionScale[0] * weight;
        Record& record = kept[keptCount];
        record = Record();
        AnimationValueInterfaceBase* value = entry->mpValue;
        if (layered) {
            value->ComputeValue(&record, &controller, controller.GetTime(), &w);
            const float v = (record.mAdditiveMix * controller.GetAdditiveMix() - 1.0f) * w + 1.0f;
            levelPass = std::min(levelPass, v);
            if (pass > kMixActiveThreshold)
                ComposeAdditive(additive, record.mAdditiveValue, pass);
            if (record.mContribution <= kMixActiveThreshold && record.mRotationContribution <= kMixActiveThreshold)
                continue;
        } else {
            ComputePlainRecord(value, controller, w, mirrorAllowed, record);
        }
        sumT += record.mContribution;
        sumR += record.mRotationContribution;
        ++keptCount;
    }
    if (!stopped && keptCount > 0) {
        BlendLevel(KeptRecords{kept}, keptCount, sumT, sumR, layers[layerCount]);
        maxT = std::max(maxT, layers[layerCount].mContribution);
        maxR = std::max(maxR, layers[layerCount].mRotationContribution);
        ++layerCount;
    }
    if (layerCount > 0) {
        CombineLayers(out, layers, layerCount, maxT, maxR, (flags & eMixerSumLayers) != 0);
    } else {
        out.mContribution = maxT;
        out.mRotationContribution = maxR;
    }
    out.mAdditiveMix = levelPass * pass;
    out.mAdditiveValue = additive;
}
