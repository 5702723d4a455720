/*
 * Supplies the parts of the mixers that need not be templates: creating a mixer from a type
 * description, the pause test, the layer rules for integers, rotations and locations, and the
 * registration of value types. MakeMixerForType reaches a concrete AnimationMixer only through the
 * operation that Meta_RegisterMixerCreation installs, so registration has to come first. During
 * evaluation the header's walk gathers the kept records of one priority, calls MixLayer on them,
 * then LayOver from the lowest layer up.
 */
#include "animation/mixers/AnimationMixer.h"

#include "animation/mixers/BlendedComputedValue.h"

#include <cmath>

#include "animation/procedural/AnimOrChore.h"
#include "core/math/vectors/Polar.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "animation/locations/LocationBlending.h"
#include "scene/world/LocationInfo.h"

AnimationValueInterfaceBase* MakeMixerForType(MetaClassDescription* type, const Symbol& name, int32_t flags) {
    MakeAnimatedValueData make;
    // The request keeps its default kind 0, which asks for a mixer. The operation can succeed and
    // still leave a null result when the pool is exhausted, hence the separate check.
    if (type == nullptr || Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, type, nullptr, &make) != eMetaOp_Succeed ||
        make.mpResult == nullptr)
        return nullptr;
    make.mpResult->mName = name;
    make.mpResult->mFlags = flags;
    return make.mpResult;
}

// Only the topmost controller decides: a pause set on a controller in the middle of the chain is
// not noticed here.
bool IsRootPaused(PlaybackController& controller) {
    PlaybackController* root = &controller;
    while (root->GetParent())
        root = root->GetParent().Get();
    return root->IsPaused();
}

void MixRules<int>::MixLayer(const ComputedValue<int>* records, int count, float total, int& out) {
    const float divisor = std::max(total, kMixWeightFloor);
    int64_t sum = 0;
    for (int r = 0; r < count; ++r) {
        // Each term loses its fraction before the sum, so two records of value 3 with equal
        // contributions give 1 + 1 = 2, not 3.
        const float share = records[r].mContribution / divisor;
        sum += SaturatingFloatToInt<int64_t>(share * static_cast<float>(records[r].mValue));
    }
    // INT32_MAX becomes 2147483648 as a float, so even a single record with share 1 can land one
    // past the range.
    out = static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void MixRules<Quaternion>::AddAdditive(Quaternion& sum, const Quaternion& value, float pass) {
    sum = AccumulateAdditiveRotation(sum, value, pass);
}

void MixRules<Quaternion>::MixLayer(const ComputedValue<Quaternion>* records, int count, float total, Quaternion& out) {
    const float divisor = std::max(total, kMixWeightFloor);
    // Starting from zero makes the first dot product 0, so the first record keeps its sign and
    // sets the side for the rest.
    Quaternion sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (int r = 0; r < count; ++r) {
        float share = records[r].mContribution / divisor;
        const Quaternion& q = records[r].mValue;
        // Terms on the far side of the running sum are flipped: q and -q are one rotation.
        if (Quaternion::Dot(sum, q) < 0.0f)
            share = -share;
        sum.x += share * q.x;
        sum.y += share * q.y;
        sum.z += share * q.z;
        sum.w += share * q.w;
    }
    // Not unit length in general; CombineMixLayers normalises once, after the last layer is laid
    // over.
    out = sum;
}

void MixRules<Quaternion>::LayOver(Quaternion& value, const Quaternion& layer, float factor) {
    QuatSlerp(value, layer, factor, value);
}

LocationInfo MixRules<LocationInfo>::NeutralAdditive() {
    return LocationInfo();
}

// The last kept record's location, not scaled by its share: a weighted sum would start by
// scaling it, but a scaled location has its translation pulled towards its frame's origin and
// a rotation of less than unit length, which misplaces (and, through the rotation, shrinks)
// whatever it places. A layer of one record (share 1) is the same either way.
void MixRules<LocationInfo>::MixLayer(const ComputedValue<LocationInfo>* records, int count, float, LocationInfo& out) {
    // Needs at least one record; the layer walk merges a layer only when it kept something.
    out = records[count - 1].mValue;
}

void MixRules<LocationInfo>::LayOver(LocationInfo& value, const LocationInfo& layer, float factor) {
    LocationBlending::BlendTo(value, layer, factor);
}

Quaternion AccumulateAdditiveRotation(const Quaternion& accumulated, const Quaternion& rotation, float weight) {
    Quaternion weighted = rotation;
    if (static_cast<double>(weight) < static_cast<double>(kMixFullLayer))
        QuatSlerp(Quaternion::kIdentity, rotation, weight, weighted);
    // The new rotation multiplies on the right and the product does not commute, so the order of
    // the entries affects the result.
    return accumulated * weighted;
}

void Meta_RegisterMixerCreation() {
    RegisterMixerCreation<Vector2>();
    RegisterMixerCreation<Vector3>();
    RegisterMixerCreation<Vector4>();
    RegisterMixerCreation<Quaternion>();
    RegisterMixerCreation<Transform>();
    RegisterMixerCreation<float>();
    RegisterMixerCreation<int>();
    RegisterMixerCreation<bool>();
    RegisterMixerCreation<String>();
    RegisterMixerCreation<Symbol>();
    RegisterMixerCreation<Color>();
    // Further types a chore's property values key.
    RegisterMixerCreation<Polar>();
    RegisterMixerCreation<LocationInfo>();
    RegisterMixerCreation<AnimOrChore>();
}

// Covers the same types as Meta_RegisterMixerCreation.
void Meta_RegisterComputedValueCreation() {
    RegisterComputedValueCreation<Vector2>();
    RegisterComputedValueCreation<Vector3>();
    RegisterComputedValueCreation<Vector4>();
    RegisterComputedValueCreation<Quaternion>();
    RegisterComputedValueCreation<Transform>();
    RegisterComputedValueCreation<float>();
    RegisterComputedValueCreation<int>();
    RegisterComputedValueCreation<bool>();
    RegisterComputedValueCreation<String>();
    RegisterComputedValueCreation<Symbol>();
    RegisterComputedValueCreation<Color>();
    RegisterComputedValueCreation<Polar>();
    RegisterComputedValueCreation<LocationInfo>();
    RegisterComputedValueCreation<AnimOrChore>();
}
