/*
 * Exercises the blending of Transform values by priority, weight and flags, and holds the results
 * against hand-worked numbers or, in the last test, against a second path through the same mixer.
 * The tests fill a mixer with probe values under controllers, run Mix and read the ComputedValue
 * that comes back. Translation and rotation carry separate contributions there, and
 * SplitTransformValue lets a test make the two differ. Evaluation counters show whether a lower
 * layer was reached at all. Two tests switch the shared mirroring preference and set it back to
 * false at their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "animation/mixers/MixerTestSupport.h"
#include "app/prefs/GamePreferences.h"
#include "core/text/KeySymbols.h"

namespace {

using TransformMixerTest = MixerFixture;

// The rotation stays identity, so the expected results come down to arithmetic on x and y.
Transform Moved(float x, float y = 0.0f) {
    return Transform(Quaternion::kIdentity, Vector3(x, y, 0.0f));
}

// A transform value that reports its own translation and rotation contributions.
class SplitTransformValue : public ProbeValue<Transform> {
public:
    SplitTransformValue(const Transform& value, float translation, float rotation)
        : ProbeValue<Transform>(value), mTranslation(translation), mRotation(rotation) {}
    // Both shares are scaled by the incoming contribution, so 0.5 for translation under a weight
    // of 0.5 reports 0.25. The pointer is read without a check and must not be null; controller
    // and time play no part.
    void ComputeValue(void* pOut, PlaybackController*, float, const float* contribution) override {
        auto& out = *static_cast<ComputedValue<Transform>*>(pOut);
        out.mValue = mValue;
        out.mContribution = mTranslation * *contribution;
        out.mRotationContribution = mRotation * *contribution;
    }
    // The second evaluation marks what it delivers.
    void ComputeDerivativeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override {
        // This has to run first: it assigns the whole mValue and would wipe out a mark set before
        // it.
        ComputeValue(pOut, controller, time, contribution);
        static_cast<ComputedValue<Transform>*>(pOut)->mValue.mTrans.z = 99.0f;
    }
    float mTranslation, mRotation;
};

}  // namespace

TEST_F(TransformMixerTest, LayersWeighTranslationAndRotationApart) {
    struct Layer {
        int32_t mPriority;
        float mWeight, mX;
    };
    struct Case {
        const char* mpName;
        std::vector<Layer> mLayers;
        int32_t mFlags;
        float mX, mContribution;
    };
    // Without the sum flag the expected x fits laying the upper level over the lower by the ratio
    // of their weights: 0.5 / 0.5 = 1 gives 2, while 0.5 / 1 = 0.5 gives halfway from 8 to 2,
    // which is 5. Entries of one priority form a weighted average instead: (1 * 2 + 0.5 * 8) / 1.5
    // = 4, with the summed weight of 1.5 reported as 1.
    const Case cases[] = {
        {"two halves, higher wins", {{10, 0.5f, 2}, {5, 0.5f, 8}}, 0, 2, 0.5f},
        {"two halves averaged", {{10, 0.5f, 2}, {5, 0.5f, 8}}, eMixerSumLayers, 5, 1.0f},
        {"half over full", {{10, 0.5f, 2}, {5, 1.0f, 8}}, 0, 5, 1.0f},
        {"full hides", {{10, 1.0f, 2}, {5, 1.0f, 8}}, 0, 2, 1.0f},
        {"one level averages", {{5, 1.0f, 2}, {5, 0.5f, 8}}, 0, 4, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        AnimationMixer<Transform> mixer;
        mixer.mFlags = c.mFlags;
        // Sized once before the loop, because Add is handed the addresses of its elements and
        // growing the vector later would leave those pointers dangling.
        std::vector<int> evaluations(c.mLayers.size(), 0);
        for (std::size_t i = 0; i < c.mLayers.size(); ++i)
            Add(mixer, Controller(c.mLayers[i].mPriority, c.mLayers[i].mWeight), Moved(c.mLayers[i].mX), 0, &evaluations[i]);
        const ComputedValue<Transform> out = Mix(mixer);
        EXPECT_NEAR(out.mValue.mTrans.x, c.mX, 1e-5f);
        EXPECT_NEAR(out.mContribution, c.mContribution, 1e-6f);
        EXPECT_NEAR(out.mRotationContribution, c.mContribution, 1e-6f);
        EXPECT_NEAR(out.mValue.mRot.w, 1.0f, 1e-6f);
        // Wrapping the name in a string compares the text; == on the bare pointers would compare
        // addresses. Index 1 is the lower layer, since the cases list the higher priority first.
        if (std::string(c.mpName) == "full hides") {
            EXPECT_EQ(evaluations[1], 0);
        }
    }

    { // Rotation alone at full weight does not hide the level below: translation still mixes.
      AnimationMixer<Transform> mixer;
      // Half a translation and a full rotation: the upper level is complete in one part only.
      auto* top = new SplitTransformValue(Moved(2), 0.5f, 1.0f);
      top->mFlags = eOwnedByHolder;
      Ptr<AnimationValueInterfaceBase> handed(top);
      mixer.AddValue(Controller(10), handed, HandleBase(), kFullContributionScale);
      int lowEvaluations = 0;
      Add(mixer, Controller(5), Moved(8), 0, &lowEvaluations);
      const ComputedValue<Transform> out = Mix(mixer);
      EXPECT_EQ(lowEvaluations, 1);
      // Translation is laid over by 0.5, so 0.5 * 2 + 0.5 * 8 = 5, while the rotation contribution
      // is already full and stays at 1.
      EXPECT_NEAR(out.mValue.mTrans.x, 5.0f, 1e-5f);
      EXPECT_FLOAT_EQ(out.mRotationContribution, 1.0f); }
}

TEST_F(TransformMixerTest, RotationsNormaliseAndNothingActiveLeavesTheValue) {
    { // One level of two quarter turns apart sums to a non-unit rotation, normalised at the end.
      AnimationMixer<Transform> mixer;
      Add(mixer, Controller(5), Transform(Quaternion(Vector3(0, 0, 1), 0.0f), Vector3()));
      Add(mixer, Controller(5), Transform(Quaternion(Vector3(0, 0, 1), 1.5707964f), Vector3()));
      const Quaternion rot = Mix(mixer).mValue.mRot;
      EXPECT_NEAR(rot.LengthSquared(), 1.0f, 1e-5f);
      // The sum of the two has z = 0.7071 and w = 1.7071, with length 1.848. Dividing gives z =
      // 0.3827, the same as a turn of 45 degrees, halfway between the inputs.
      EXPECT_NEAR(rot.z, Quaternion(Vector3(0, 0, 1), 0.7853982f).z, 1e-5f); }
    { // No active entry: both contributions 0, the value untouched.
      AnimationMixer<Transform> mixer;
      Add(mixer, Controller(5, 0.0f), Moved(3));
      ComputedValue<Transform> out;
      out.mValue = Moved(7);
      // Starting from a non-zero contribution shows that the mixer writes the zeros itself.
      out.mContribution = out.mRotationContribution = 0.5f;
      const float weight = 1.0f;
      // Called directly instead of through Mix, so that the record can be filled beforehand and
      // checked for what the mixer leaves alone.
      mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
      EXPECT_EQ(out.mValue, Moved(7));
      EXPECT_EQ(out.mContribution, 0.0f);
      EXPECT_EQ(out.mRotationContribution, 0.0f); }
}

TEST_F(TransformMixerTest, AdditiveTransformsComposeDownTheLayers) {
    { // An additive offset at priority 10 over a plain value at 5: offset kept apart.
      AnimationMixer<Transform> mixer;
      Add(mixer, Controller(10), Moved(0, 3), eAdditive);
      Add(mixer, Controller(5), Moved(8));
      // The additive entry has full weight at the higher priority, yet it does not hide the plain
      // value: x comes from the level below and y arrives only in the additive part.
      const ComputedValue<Transform> out = Mix(mixer);
      EXPECT_FLOAT_EQ(out.mValue.mTrans.x, 8.0f);
      EXPECT_FLOAT_EQ(out.mAdditiveValue.mTrans.y, 3.0f);
      EXPECT_FLOAT_EQ(out.mContribution, 1.0f);
      EXPECT_FLOAT_EQ(out.mAdditiveMix, 1.0f); }
    { // A full layer at 20 that lets no additive through ends the walk and blocks the offset.
      AnimationMixer<Transform> mixer;
      // The third argument of 0 is what holds back the additive entry at 10; the full weight is
      // what hides the plain value at 5.
      Add(mixer, Controller(20, 1.0f, 0.0f), Moved(4));
      int lowEvaluations = 0;
      Add(mixer, Controller(10), Moved(0, 3), eAdditive);
      Add(mixer, Controller(5), Moved(8), 0, &lowEvaluations);
      const ComputedValue<Transform> out = Mix(mixer);
      EXPECT_FLOAT_EQ(out.mValue.mTrans.x, 4.0f);
      EXPECT_FLOAT_EQ(out.mAdditiveValue.mTrans.y, 0.0f);
      EXPECT_FLOAT_EQ(out.mAdditiveMix, 0.0f);
      EXPECT_EQ(lowEvaluations, 0); }
    { // Two additive offsets compose: the second translation is turned by the first rotation.
      AnimationMixer<Transform> mixer;
      const Quaternion quarter(Vector3(0, 0, 1), 1.5707964f);
      Add(mixer, Controller(10), Transform(quarter, Vector3()), eAdditive);
      // The order decides the result, since composing transforms is not commutative. With the
      // quarter turn first, (1, 0) becomes (0, 1); the other way round the translation would stay
      // (1, 0).
      mixer.SortValues();  // the rotation first in the active list
      Add(mixer, Controller(10), Moved(1), eAdditive);
      Add(mixer, Controller(5), Moved(0));
      const Transform additive = Mix(mixer).mAdditiveValue;
      EXPECT_NEAR(additive.mTrans.x, 0.0f, 1e-5f);
      EXPECT_NEAR(additive.mTrans.y, 1.0f, 1e-5f);
      EXPECT_NEAR(additive.mRot.z, quarter.z, 1e-5f); }
}

TEST_F(TransformMixerTest, MirroringAndAbsoluteNodesBelowTheAdditivePriorities) {
    // A reference to shared state, so the change made in the loop outlasts the mixers and has to
    // be undone before the test returns.
    EnginePreferenceValues& preferences = GetEnginePreferenceValues();
    const Transform turned(Quaternion(Vector3(0, 1, 0), 0.5f), Vector3(2, 1, 0));
    for (const bool mirror : {false, true}) {
        preferences.mbMirrorNonSkeletalAnimations = mirror;
        AnimationMixer<Transform> mixer;
        PlaybackController* mirrored = Controller(5);
        mirrored->mFlags.Set(ePlaybackMirrored);
        Add(mixer, mirrored, turned);
        const Transform out = Mix(mixer).mValue;
        // Mirroring takes both the controller's flag and the preference. It negates the x
        // translation and the y component of the rotation; with the preference off, the flagged
        // controller changes nothing.
        EXPECT_FLOAT_EQ(out.mTrans.x, mirror ? -2.0f : 2.0f);
        EXPECT_NEAR(out.mRot.y, mirror ? -turned.mRot.y : turned.mRot.y, 1e-6f);

        // At or above the lowest additive priority the record is taken as evaluated.
        AnimationMixer<Transform> layered;
        Add(layered, Controller(9), Moved(0, 1), eAdditive);
        Add(layered, mirrored, turned);
        // The priority changes after the value was added, so the mix has to pick up the new one.
        // At 10 the entry is above the additive one at 9 and x stays 2 even with mirroring on; at
        // 5 it would become -2.
        mirrored->SetPriority(10);
        EXPECT_FLOAT_EQ(Mix(layered).mValue.mTrans.x, 2.0f);
        mirrored->SetPriority(5);
    }
    preferences.mbMirrorNonSkeletalAnimations = false;

    // An "absoluteNode" value under a controller with the flag uses its second evaluation;
    // a zero-weight entry in the plain pass is kept and averages in at weight 0.
    AnimationMixer<Transform> mixer;
    auto* absolute = new SplitTransformValue(Moved(1), 1.0f, 1.0f);
    absolute->mName = kSymAbsoluteNode;
    absolute->mFlags = eOwnedByHolder;
    PlaybackController* controller = Controller(5);
    controller->mFlags.Set(eControllerAbsoluteNode);
    Ptr<AnimationValueInterfaceBase> handed(absolute);
    mixer.AddValue(controller, handed, HandleBase(), kFullContributionScale);
    // The controller has full weight here, and it is the value itself that reports 0. If it
    // counted, its x of 50 would pull the result away from 1.
    auto* silent = new SplitTransformValue(Moved(50), 0.0f, 0.0f);
    silent->mFlags = eOwnedByHolder;
    Ptr<AnimationValueInterfaceBase> quiet(silent);
    mixer.AddValue(Controller(5), quiet, HandleBase(), kFullContributionScale);
    const ComputedValue<Transform> out = Mix(mixer);
    // Only ComputeDerivativeValue writes 99, so this z proves which evaluation ran.
    EXPECT_FLOAT_EQ(out.mValue.mTrans.z, 99.0f);
    EXPECT_FLOAT_EQ(out.mValue.mTrans.x, 1.0f);
}

// Mixers of one priority below the additive ones take a shorter walk: over random mixers it
// gives what the walk through the levels gives, bit for bit.
TEST_F(TransformMixerTest, OnePlainLevelMatchesTheLevelWalkToTheBit) {
    EnginePreferenceValues& preferences = GetEnginePreferenceValues();
    // A fixed seed repeats the same sequence of raw draws on each run, and SCOPED_TRACE names the
    // round that failed.
    std::mt19937 random(29);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> signedUnit(-1.0f, 1.0f);
    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal.
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    int shortWalks = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        preferences.mbMirrorNonSkeletalAnimations = round % 4 == 1;
        AnimationMixer<Transform> mixer;
        const int entries = 1 + static_cast<int>(random() % 10);  // past the inline records too
        for (int i = 0; i < entries; ++i) {
            const float pick = unit(random);
            // In every ninth round the second entry, if there is one, goes to priority 3 and makes
            // a second level. About one entry in ten gets weight 0, to cover inactive entries.
            PlaybackController* controller = Controller(round % 9 == 0 && i == 1 ? 3 : 7, pick < 0.1f ? 0.0f : unit(random));
            if (round % 5 == 0 && i == 0)
                controller->mFlags.Set(ePlaybackPaused);
            if (random() % 3 == 0)
                controller->mFlags.Set(ePlaybackMirrored);
            // Rotations of any length and sign, so that the shorter arc flips some.
            const Transform value(Quaternion(signedUnit(random), signedUnit(random), signedUnit(random), signedUnit(random)),
                                  Vector3(signedUnit(random) * 10, signedUnit(random), unit(random)));
            // Independent shares for translation and rotation make the two totals differ, so a
            // walk that mixed them up would show.
            auto* split = new SplitTransformValue(value, unit(random), unit(random));
            split->mFlags = eOwnedByHolder | (round % 11 == 0 && i == 0 ? eAdditive : 0);
            Ptr<AnimationValueInterfaceBase> handed(split);
            mixer.AddValue(controller, handed, HandleBase(), kFullContributionScale);
        }
        if (round % 3 == 0)
            mixer.mFlags |= eSkipPausedControllers;
        if (round % 2 == 0)
            mixer.mFlags |= eMixerSumLayers;
        const float weight = round % 4 == 0 ? 0.5f : 1.0f;
        // This mix has to come first: the flags read on the next line are taken as it leaves them.
        const ComputedValue<Transform> viaShortWalk = Mix(mixer, weight);
        shortWalks += mixer.mbOneActivePriority && !mixer.mbOnePriorityAdditive && entries <= kInlineMixRecords ? 1 : 0;
        // The comparison means something only while the second Mix does not set this flag again;
        // otherwise both results would come from the same walk.
        mixer.mbOneActivePriority = false;  // the sort's facts withheld: the walk through the levels
        const ComputedValue<Transform> viaLevels = Mix(mixer, weight);
        EXPECT_TRUE(same(viaShortWalk.mValue, viaLevels.mValue));
        EXPECT_TRUE(same(viaShortWalk.mAdditiveValue, viaLevels.mAdditiveValue));
        EXPECT_TRUE(same(viaShortWalk.mContribution, viaLevels.mContribution));
        EXPECT_TRUE(same(viaShortWalk.mRotationContribution, viaLevels.mRotationContribution));
        EXPECT_TRUE(same(viaShortWalk.mAdditiveMix, viaLevels.mAdditiveMix));
    }
    preferences.mbMirrorNonSkeletalAnimations = false;
    // Guards against an empty success: if the conditions for the shorter walk were rarely met, the
    // comparisons above would pass without testing it. More than half of the 300 rounds must
    // qualify.
    EXPECT_GT(shortWalks, 150);
}
