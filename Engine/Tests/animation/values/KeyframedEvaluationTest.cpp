/*
 * Evaluates keyframed tracks at chosen times and compares the results with values worked out by
 * hand. Helpers build float tracks and evaluate a track into a ComputedValue record; plain tracks
 * write mValue and report their weight as the contribution, additive ones write mAdditiveValue.
 * The tests go through the cases that decide a result: no keys, one key, a time outside the keys,
 * stepped, linear and curved segments, and types that cannot be blended and so switch from one
 * key's value to another's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/values/KeyframedValue.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"

namespace keyframed_evaluation_test {

namespace {

struct Key {
    float time;
    float value;
    int mode;
};

// Writes the keys straight into the sample array and prepares them once, after the last key is in.
// The cases below can so list keys at equal or nearly equal times.
KeyframedValue<float> FloatTrack(const std::vector<Key>& keys) {
    KeyframedValue<float> track;
    for (const Key& key : keys) {
        auto* sample = track.mSamples.AddElement();
        sample->mTime = key.time;
        sample->mValue = key.value;
        sample->mTangentMode = key.mode;
    }
    track.PrepareSamples();
    return track;
}

// The record is fresh for each call and no controller is passed. Tests that need a record with
// earlier contents call ComputeValue themselves.
template <class T>
ComputedValue<T> Evaluate(KeyframedValue<T>& track, float time, float weight = 1.0f) {
    ComputedValue<T> out;
    track.ComputeValue(&out, nullptr, time, &weight);
    return out;
}

// A float track that counts its refreshes (and leaves the refresh bit set).
class RefreshCountingTrack : public KeyframedValue<float> {
public:
    // Because the bit stays set, a second look at it within one ComputeValue call would refresh
    // again and be counted.
    void Refresh() override { ++mRefreshes; }
    int mRefreshes = 0;
};

}  // namespace

TEST(KeyframedEvaluation, SegmentsOfAFloatTrack) {
    constexpr int K = eTangentKnot, S = eTangentStepped, F = eTangentFlat, M = eTangentSmooth;
    struct Case {
        const char* what;
        std::vector<Key> keys;
        float time;
        float expected;
    };
    // Ordered comparisons with NaN are false, so a time search cannot place it between keys; the
    // result is still defined as the first key's value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With t the fraction of the segment, flat ends give 10(3t^2 - 2t^3): at 0.25 that is
    // 10(0.1875 - 0.03125) = 1.5625. Smooth ends without neighbours give -10t^3 + 15t^2 + 5t:
    // -0.15625 + 0.9375 + 1.25 = 2.03125. At a time shared by two keys the later one wins, so the
    // last case gives 10 and not 5.
    const Case cases[] = {
        {"one key, before", {{1, 7, K}}, 0.0f, 7},
        {"one key, after", {{1, 7, K}}, 5.0f, 7},
        {"knots, inside", {{0, 0, K}, {1, 10, K}, {2, 20, K}}, 0.5f, 5},
        {"knots, on the middle key", {{0, 0, K}, {1, 10, K}, {2, 20, K}}, 1.0f, 10},
        {"knots, second segment", {{0, 0, K}, {1, 10, K}, {2, 20, K}}, 1.5f, 15},
        {"knots, on the last key", {{0, 0, K}, {1, 10, K}, {2, 20, K}}, 2.0f, 20},
        {"knots, after the last key", {{0, 0, K}, {1, 10, K}, {2, 20, K}}, 9.0f, 20},
        {"knots, before the first key", {{0, 0, K}, {1, 10, K}, {2, 20, K}}, -1.0f, 0},
        {"a NaN time takes the first key", {{0, 3, K}, {1, 10, K}}, nan, 3},
        {"stepped left key holds", {{0, 0, S}, {1, 10, K}, {2, 20, K}}, 0.99f, 0},
        {"stepped left key, next key reached", {{0, 0, S}, {1, 10, K}, {2, 20, K}}, 1.0f, 10},
        {"knot into stepped is linear", {{0, 0, K}, {1, 10, S}}, 0.25f, 2.5f},
        {"flat ends, quarter", {{0, 0, F}, {1, 10, F}}, 0.25f, 1.5625f},
        {"flat ends, middle", {{0, 0, F}, {1, 10, F}}, 0.5f, 5},
        {"flat ends, three quarters", {{0, 0, F}, {1, 10, F}}, 0.75f, 8.4375f},
        {"smooth ends without neighbours", {{0, 0, M}, {1, 10, M}}, 0.25f, 2.03125f},
        {"smooth ends, middle", {{0, 0, M}, {1, 10, M}}, 0.5f, 5},
        // Knot left key, smooth right key with a key beyond: P0 = 2L - R = -10, P3 = 0, so
        // the cubic is -10 t^3 + 10 t^2 + 10 t: 6.25 at t = 0.5.
        {"knot into smooth uses the key beyond", {{0, 0, K}, {1, 10, M}, {2, 0, K}}, 0.5f, 6.25f},
        {"keys closer than 1e-4 hold the left value", {{0, 1, K}, {0.00005f, 9, K}}, 0.00004f, 1},
        {"equal times take the later segment", {{0, 0, K}, {1, 5, K}, {1, 10, K}, {2, 20, K}}, 1.0f, 10},
    };
    for (const Case& c : cases) {
        KeyframedValue<float> track = FloatTrack(c.keys);
        // The weight is reported as the contribution and not multiplied into mValue. Times outside
        // the keys are no exception: the nearest key's value is held with the same contribution,
        // whereas the derivative contributes nothing there.
        const ComputedValue<float> out = Evaluate(track, c.time, 0.75f);
        EXPECT_FLOAT_EQ(out.mValue, c.expected) << c.what;
        EXPECT_EQ(out.mContribution, 0.75f) << c.what;
        EXPECT_EQ(out.mAdditiveMix, 1.0f) << c.what;
    }
}

TEST(KeyframedEvaluation, NoKeys) {
    { // Plain: the zero value with contribution 0.
        KeyframedValue<float> track;
        ComputedValue<float> out;
        // The old 3 must be overwritten: without keys the call still writes the zero value and
        // does not leave the record alone.
        out.mValue = 3.0f;
        const float weight = 1.0f;
        track.ComputeValue(&out, nullptr, 0.0f, &weight);
        EXPECT_EQ(out.mValue, 0.0f);
        EXPECT_EQ(out.mContribution, 0.0f);
    }
    { // Additive rotations and transforms: the identity, because the zero scales from it.
        KeyframedValue<Quaternion> rotations;
        rotations.mFlags = eAdditive;
        EXPECT_EQ(Evaluate(rotations, 1.0f).mAdditiveValue, Quaternion::kIdentity);
        KeyframedValue<Transform> transforms;
        transforms.mFlags = eAdditive;
        // A transform has a second contribution for its rotation; without keys both must be 0.
        const ComputedValue<Transform> out = Evaluate(transforms, 1.0f);
        EXPECT_EQ(out.mAdditiveValue, Transform());
        EXPECT_EQ(out.mContribution, 0.0f);
        EXPECT_EQ(out.mRotationContribution, 0.0f);
        // The same empty track without the additive flag gives the zero quaternion, which is not a
        // rotation, so a reader has to look at the contribution first.
        KeyframedValue<Quaternion> plain;
        EXPECT_EQ(Evaluate(plain, 1.0f).mValue, Quaternion(0, 0, 0, 0));
    }
    { // Other types: their zero value.
        KeyframedValue<Color> colors;
        EXPECT_EQ(Evaluate(colors, 0.0f).mValue, Color(0, 0, 0, 0));
        KeyframedValue<String> texts;
        EXPECT_TRUE(Evaluate(texts, 0.0f).mValue.empty());
    }
}

TEST(KeyframedEvaluation, AdditiveValues) {
    struct Case {
        float weight, expected;
    };
    // 2 * 0.5 = 1, but a weight of 0.99999 gives exactly 2 and not 1.99998: a weight this close to
    // 1 counts as full.
    for (const Case& c : {Case{0.5f, 1.0f}, Case{0.99999f, 2.0f}, Case{1.0f, 2.0f}}) {
        KeyframedValue<float> track = FloatTrack({{0, 2, eTangentKnot}});
        track.mFlags = eAdditive;
        ComputedValue<float> out;
        // An additive track must leave the plain value alone, so the 5 has to survive the call.
        out.mValue = 5.0f;
        track.ComputeValue(&out, nullptr, 0.0f, &c.weight);
        EXPECT_EQ(out.mAdditiveValue, c.expected) << c.weight;
        EXPECT_EQ(out.mContribution, 0.0f);
        EXPECT_EQ(out.mValue, 5.0f);
    }
    KeyframedValue<Vector2> vectors;
    vectors.mFlags = eAdditive;
    vectors.AddSample(0.0f, Vector2(2, 2), eTangentKnot);
    // The weight does not scale the Vector2: 2 stays 2 at weight 0.5, where the float above drops
    // to 1.
    EXPECT_EQ(Evaluate(vectors, 0.0f, 0.5f).mAdditiveValue, Vector2(2, 2));
}

TEST(KeyframedEvaluation, RefreshOncePerCallWhenAsked) {
    // No key, one key and a segment between two keys are different situations for the evaluation,
    // and the refresh has to happen exactly once in all three.
    for (int keys : {0, 1, 2}) {
        RefreshCountingTrack track;
        for (int i = 0; i < keys; ++i)
            track.AddSample(static_cast<float>(i), 1.0f, eTangentKnot);
        ComputedValue<float> out;
        const float weight = 1.0f;
        track.ComputeValue(&out, nullptr, 0.5f, &weight);
        EXPECT_EQ(track.mRefreshes, 0) << keys;
        track.mFlags = eNeedsRefresh;
        track.ComputeValue(&out, nullptr, 0.5f, &weight);
        EXPECT_EQ(track.mRefreshes, 1) << keys;
    }
}

TEST(KeyframedEvaluation, ObjectTracks) {
    { // Handles with knot keys: the second handle already at the first key's time.
        KeyframedValue<Handle<PropertySet>> handles;
        const Handle<PropertySet> first(new HandleObjectInfo(ResourceAddress("a.prop"), GetTypeDescription<PropertySet>(), nullptr, true));
        const Handle<PropertySet> second(new HandleObjectInfo(ResourceAddress("b.prop"), GetTypeDescription<PropertySet>(), nullptr, true));
        handles.AddSample(0.0f, first, eTangentKnot);
        handles.AddSample(1.0f, second, eTangentKnot);
        // Handles cannot be blended, so a knot segment hands over at its very start: t = 0 already
        // gives the second one. Comparing the info objects tests identity, not content.
        EXPECT_EQ(Evaluate(handles, 0.0f).mValue.GetHandleObjectInfo(), second.GetHandleObjectInfo());
        // Through the curve: a flat right key gives the left handle.
        handles.mSamples[1].mTangentMode = eTangentFlat;
        handles.mSamples[0].mTangentMode = eTangentSmooth;
        EXPECT_EQ(Evaluate(handles, 0.5f).mValue.GetHandleObjectInfo(), first.GetHandleObjectInfo());
    }
    { // Texts with knot keys switch at the middle.
        KeyframedValue<String> texts;
        texts.AddSample(0.0f, String("left"), eTangentKnot);
        texts.AddSample(1.0f, String("right"), eTangentKnot);
        // The switch point belongs to the right key: 0.49 still gives the left text, 0.5 gives the
        // right one.
        EXPECT_EQ(Evaluate(texts, 0.49f).mValue, String("left"));
        EXPECT_EQ(Evaluate(texts, 0.5f).mValue, String("right"));
    }
    { // Symbols through the curve: flat left key gives the right value, knot the left one,
      // smooth the key before.
        KeyframedValue<Symbol> names;
        // The first key is there to be the neighbour before the segment tested at 1.5, which runs
        // from the second key to the third; a smooth left key picks that neighbour's value.
        names.AddSample(0.0f, Symbol("before"), eTangentKnot);
        names.AddSample(1.0f, Symbol("left"), eTangentFlat);
        names.AddSample(2.0f, Symbol("right"), eTangentSmooth);
        EXPECT_EQ(Evaluate(names, 1.5f).mValue, Symbol("right"));
        names.mSamples[1].mTangentMode = eTangentSmooth;
        EXPECT_EQ(Evaluate(names, 1.5f).mValue, Symbol("before"));
        // An unknown mode yields the left key's value.
        names.mSamples[1].mTangentMode = eTangentUnknown;
        EXPECT_EQ(Evaluate(names, 1.5f).mValue, Symbol("left"));
    }
    { // Quaternion knots q and -q: q throughout.
        // One radian about z, so z = sin 0.5 = 0.479 and w = cos 0.5 = 0.878. q and -q are the
        // same rotation, but blending their components without flipping one sign would give zero
        // in the middle.
        const Quaternion q(Vector3(0, 0, 1), 1.0f);
        KeyframedValue<Quaternion> rotations;
        rotations.AddSample(0.0f, q, eTangentKnot);
        rotations.AddSample(1.0f, Quaternion(-q.x, -q.y, -q.z, -q.w), eTangentKnot);
        const Quaternion middle = Evaluate(rotations, 0.5f).mValue;
        EXPECT_NEAR(middle.z, q.z, 1e-6f);
        EXPECT_NEAR(middle.w, q.w, 1e-6f);
        // A curved rotation segment comes out normalised.
        rotations.mSamples[0].mTangentMode = eTangentSmooth;
        EXPECT_NEAR(Evaluate(rotations, 0.3f).mValue.LengthSquared(), 1.0f, 1e-6f);
    }
}

}  // namespace keyframed_evaluation_test
