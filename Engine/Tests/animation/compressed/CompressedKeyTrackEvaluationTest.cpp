/*
 * Checks how a value is computed from a compressed track: choosing the segment, blending by the
 * tangent modes of its two keys, and filling the output for plain or additive use. Track packs
 * readable keys into values, times and 2-bit codes and passes them to ComputeCompressedTrackValue,
 * so the tests run the real evaluation on small tables. Value types differ in their rules: numbers
 * blend, while texts, names and handles pick one of the two keys. One test runs the same keys
 * through EvaluateSamples to pin down where the two evaluations differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/compressed/CompressedKeyTrackEvaluation.h"
#include "animation/locations/LocationBlending.h"
#include "animation/mixers/K3VertexSampleData.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"

namespace {

constexpr int S = eTangentStepped, K = eTangentKnot, M = eTangentSmooth, F = eTangentFlat;

template <class T>
struct Key {
    float time;
    T value;
    int mode;
};

// A track of keys held the way compressed tracks hold them: values, times and 2-bit codes.
// It counts its refreshes.
template <class T>
class Track : public AnimationValueInterfaceBase {
public:
    // One value more than there are keys, so a track without keys still has an element behind its
    // pointer.
    explicit Track(const std::vector<Key<T>>& keys) : mValues(new T[keys.size() + 1]), mCount(static_cast<int>(keys.size())) {
        // Two bits a key rounded up to whole bytes, plus a spare: 5 keys take (10 + 7) / 8 + 1 = 3
        // bytes, and no keys take 1.
        mCodes.assign((2 * keys.size() + 7) / 8 + 1, 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            mTimes.push_back(keys[i].time);
            mValues[i] = keys[i].value;
            // Stores the mode less one, four keys to a byte from the low bits up: key 5 goes into
            // byte 1, shifted left by 2. The mode must lie between 1 and 4, or its code would
            // spill into the next key's bits.
            mCodes[i / 4] |= static_cast<uint8_t>((keys[i].mode - 1) << (2 * (i % 4)));
        }
    }
    MetaClassDescription* GetValueDescription() const override { return nullptr; }
    void Refresh() override { ++mRefreshes; }
    void ComputeValue(void* pOut, PlaybackController*, float time, const float* contribution) override {
        // Only borrows the track's arrays for the length of this call.
        const CompressedTrackKeys<T> keys{mValues.get(), mTimes.data(), mCodes.data(), mCount};
        ComputeCompressedTrackValue(*static_cast<ComputedValue<T>*>(pOut), *this, keys, time, contribution);
    }
    // Evaluates into a fresh output. Tests that need to see what happens to values already in the
    // output call ComputeValue themselves.
    ComputedValue<T> At(float time, float weight = 1.0f) {
        ComputedValue<T> out;
        ComputeValue(&out, nullptr, time, &weight);
        return out;
    }

    std::unique_ptr<T[]> mValues;  // not a vector: vector<bool> has no data()
    int mCount;
    std::vector<float> mTimes;
    std::vector<uint8_t> mCodes;
    int mRefreshes = 0;
};

// Each call makes an info object of its own, so two handles can be told apart by comparing those
// pointers.
Handle<PropertySet> NamedHandle(const char* name) {
    return Handle<PropertySet>(new HandleObjectInfo(ResourceAddress(name), GetTypeDescription<PropertySet>(), nullptr, true));
}

}  // namespace

TEST(CompressedKeyTrackEvaluation, FloatSegments) {
    struct Case {
        const char* what;
        std::vector<Key<float>> keys;
        float time;
        float expected;
    };
    const std::vector<Key<float>> ramp = {{0, 0, K}, {1, 10, K}, {2, 20, K}};
    // The flat to flat cases follow 3u^2 - 2u^3: at u = 0.25 that is 0.1875 - 0.03125 = 0.15625.
    // Knot to flat leaves with the slope of the line and arrives with slope 0, which adds u^3 -
    // 2u^2 + u = 0.125 at the middle: 0.5 + 0.125 = 0.625. A time that is not a number gives the
    // first key, and a segment shorter than 1e-4 s holds its left key, so there is no division by
    // a tiny length.
    const Case cases[] = {
        {"linear", ramp, 0.5f, 5.0f},
        {"before the first key", ramp, -1.0f, 0.0f},
        {"at the last key", ramp, 2.0f, 20.0f},
        {"after the last key", ramp, 7.0f, 20.0f},
        {"not a number", ramp, std::nanf(""), 0.0f},
        {"right key stepped", {{0, 0, K}, {1, 10, S}, {2, 20, K}}, 1.5f, 10.0f},
        {"left key stepped", {{0, 0, S}, {1, 10, K}}, 0.5f, 0.0f},
        {"flat to flat, half", {{0, 0, F}, {1, 1, F}}, 0.5f, 0.5f},
        {"flat to flat, quarter", {{0, 0, F}, {1, 1, F}}, 0.25f, 0.15625f},
        {"knot to flat", {{0, 0, K}, {1, 1, F}}, 0.5f, 0.625f},
        {"knot to smooth", {{0, 0, K}, {1, 1, M}, {2, 2, K}}, 0.3f, 0.3f},
        {"segment below 1e-4 s", {{1.0f, 3, K}, {1.00005f, 9, K}}, 1.00002f, 3.0f},
        {"one key", {{2, 5, K}}, 0.0f, 5.0f},
        {"one key, late", {{2, 5, K}}, 100.0f, 5.0f},
    };
    for (const Case& c : cases) {
        Track<float> track(c.keys);
        // The weight of 0.7 must not show in the value: a plain track reports its weight in the
        // contribution and leaves the value unscaled.
        EXPECT_NEAR(track.At(c.time, 0.7f).mValue, c.expected, 1e-5f) << c.what;
    }
}

TEST(CompressedKeyTrackEvaluation, IntBoolAndRotationRules) {
    EXPECT_EQ(Track<int>({{0, 0, K}, {1, 3, K}}).At(0.5f).mValue, 1);
    // Halfway values of 1.5 and -1.5 give 1 and -1, so the fraction is cut towards zero; rounding
    // down would give -2 here.
    EXPECT_EQ(Track<int>({{0, 0, K}, {1, -3, K}}).At(0.5f).mValue, -1);
    Track<bool> flags({{0, false, K}, {1, true, K}});
    EXPECT_FALSE(flags.At(0.49f).mValue);
    EXPECT_TRUE(flags.At(0.5f).mValue);

    // The second key is a quarter turn about z. Halfway is 45 degrees, and a quaternion holds half
    // the angle: 22.5 degrees, or 0.3926991 radians.
    const float h = std::sqrt(0.5f);
    Track<Quaternion> turn({{0, Quaternion(0, 0, 0, 1), K}, {1, Quaternion(0, 0, h, h), K}});
    const Quaternion half = turn.At(0.5f).mValue;
    EXPECT_NEAR(half.z, std::sin(0.3926991f), 1e-5f);
    EXPECT_NEAR(half.w, std::cos(0.3926991f), 1e-5f);
}

TEST(CompressedKeyTrackEvaluation, OutputForms) {
    { // No keys, plain: zero value, contribution 0, additive value untouched.
      Track<float> empty({});
      ComputedValue<float> out;
      out.mAdditiveValue = 9.0f;
      const float weight = 0.7f;
      // Called directly because At starts from a fresh output and would lose the 9 set above.
      empty.ComputeValue(&out, nullptr, 1.0f, &weight);
      EXPECT_EQ(out.mValue, 0.0f);
      EXPECT_EQ(out.mAdditiveValue, 9.0f);
      EXPECT_EQ(out.mContribution, 0.0f); }
    { // No keys, additive: the zero rotation scaled by 0 is the identity.
      Track<Quaternion> empty({});
      empty.mFlags = eAdditive;
      EXPECT_EQ(empty.At(1.0f).mAdditiveValue, Quaternion(0, 0, 0, 1)); }
    { // Additive floats scale below full weight only; colours never.
      Track<float> additive({{0, 2, K}});
      additive.mFlags = eAdditive;
      // At half weight 2 becomes 1. The result goes into the additive value alone, while the plain
      // value and the contribution are 0.
      const ComputedValue<float> half = additive.At(0.0f, 0.5f);
      EXPECT_EQ(half.mAdditiveValue, 1.0f);
      EXPECT_EQ(half.mContribution, 0.0f);
      EXPECT_EQ(half.mValue, 0.0f);
      // This close to 1 the weight counts as full. Scaling would give 1.99999, so the exact
      // comparison shows that none took place.
      EXPECT_EQ(additive.At(0.0f, 0.999995f).mAdditiveValue, 2.0f);
      Track<Color> colour({{0, Color(0.2f, 0.4f, 0.6f, 1.0f), K}});
      colour.mFlags = eAdditive;
      EXPECT_EQ(colour.At(0.0f, 0.5f).mAdditiveValue, Color(0.2f, 0.4f, 0.6f, 1.0f)); }
    { // Transforms write both contributions; the additive mix keeps the caller's value.
      Track<Transform> moves({{0, Transform(), K}});
      ComputedValue<Transform> out;
      out.mAdditiveMix = 0.25f;
      const float weight = 0.3f;
      moves.ComputeValue(&out, nullptr, 0.0f, &weight);
      EXPECT_EQ(out.mContribution, 0.3f);
      EXPECT_EQ(out.mRotationContribution, 0.3f);
      EXPECT_EQ(out.mAdditiveMix, 0.25f); }
    { // The refresh bit stays set, so every call refreshes once.
      Track<float> track({{0, 1, K}});
      track.mFlags = eNeedsRefresh;
      track.At(0.0f);
      track.At(0.0f);
      EXPECT_EQ(track.mRefreshes, 2); }
}

TEST(CompressedKeyTrackEvaluation, KnotIntoSteppedIsACurveHereAndALineInKeyframedValues) {
    // Names: a line switches to the right key at u = 0.5; the curve of names is P0, which for
    // a knot key is the left key.
    const std::vector<Key<Symbol>> keys = {{0, Symbol("left"), K}, {1, Symbol("right"), S}};
    EXPECT_EQ(Track<Symbol>(keys).At(0.7f).mValue, Symbol("left"));
    KeyframedValueSample<Symbol> samples[2];
    for (int i = 0; i < 2; ++i) {
        samples[i].mTime = keys[i].time;
        samples[i].mValue = keys[i].value;
        samples[i].mTangentMode = keys[i].mode;
        // The keys are one second apart, so the reciprocal is 1.
        samples[i].mRecipTimeToNextSample = 1.0f;
    }
    EXPECT_EQ(EvaluateSamples(samples, 2, 0.7f), Symbol("right"));
}

TEST(CompressedKeyTrackEvaluation, ObjectValueRules) {
    const Handle<PropertySet> a = NamedHandle("a.prop"), b = NamedHandle("b.prop");
    // Handles are compared by the info object they refer to, not by name or content.
    auto same = [](const Handle<PropertySet>& x, const Handle<PropertySet>& y) {
        return x.GetHandleObjectInfo() == y.GetHandleObjectInfo();
    };
    struct HandleCase {
        int modeA, modeB;
        float time;
        bool expectB;
    };
    // Between two knots a handle is the right key from the first key's time on, even exactly at 0,
    // and the left key only before it. A stepped left key holds up to the next key. Knot to flat
    // takes the curve, which keeps the left key at 0.8 as well as at 0.3, with no switch at the
    // middle.
    const HandleCase handleCases[] = {
        {K, K, 0.0f, true}, {K, K, 0.01f, true}, {K, K, -1.0f, false}, {K, K, 1.0f, true},
        {S, K, 0.99f, false}, {K, F, 0.3f, false}, {K, F, 0.8f, false},
    };
    for (const HandleCase& c : handleCases) {
        Track<Handle<PropertySet>> track({{0, a, c.modeA}, {1, b, c.modeB}});
        EXPECT_TRUE(same(track.At(c.time).mValue, c.expectB ? b : a)) << c.modeA << c.modeB << " at " << c.time;
    }

    Track<String> texts({{0, String("A"), K}, {1, String("B"), K}});
    EXPECT_EQ(texts.At(0.49f).mValue, String("A"));
    EXPECT_EQ(texts.At(0.5f).mValue, String("B"));
    // Texts switch at the middle on the curve too, so a flat left key gives the same answers as
    // the line above.
    Track<String> flatTexts({{0, String("A"), F}, {1, String("B"), K}});
    EXPECT_EQ(flatTexts.At(0.49f).mValue, String("A"));
    EXPECT_EQ(flatTexts.At(0.5f).mValue, String("B"));

    Track<Symbol> names({{0, Symbol("X"), F}, {1, Symbol("Y"), K}});
    // With a flat left key the curve gives the right name for the whole segment, at 0.1 as at 0.9;
    // a switch at the middle would give "X" first.
    EXPECT_EQ(names.At(0.1f).mValue, Symbol("Y"));
    EXPECT_EQ(names.At(0.9f).mValue, Symbol("Y"));

    LocationInfo attached;
    attached.mAttachmentAgent = String("crab");
    // On this curve even two equal keys do not give their location back: the result is a default
    // one, without the attachment.
    EXPECT_EQ(Track<LocationInfo>({{0, attached, M}, {1, attached, K}}).At(0.5f).mValue, LocationInfo());
}

TEST(CompressedKeyTrackEvaluation, VertexSamples) {
    using Sample = K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>;
    Sample right;
    K3PositionSampleData* data = right.MakeDataUnique();
    ASSERT_TRUE(data != nullptr && data->Resize(2));
    // Fills the two vertices with 2, 4, 6 and 8, 10, 12. The last component, 2 * (3 + 2 + 1) = 12,
    // blended halfway with zero gives the 6 expected below.
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c)
            data->GetElement(k)[c] = static_cast<float>(2 * (3 * k + c + 1));
    // A left key without data blends as an empty sample grown with zeros.
    Track<Sample> track({{0, Sample(), K}, {1, right, K}});
    const ComputedValue<Sample> out = track.At(0.5f);
    ASSERT_TRUE(out.mValue.HasData());
    ASSERT_EQ(out.mValue.GetDataIfAny()->GetNumVerts(), 2);
    EXPECT_EQ(out.mValue.GetDataIfAny()->GetElement(1)[2], 6.0f);
    // The result must have data of its own; sharing the right key's would let a later change to
    // the result reach the key.
    EXPECT_NE(out.mValue.GetDataIfAny(), right.GetDataIfAny());
}
