// The float-component mixers' one-layer walk (MixOneLayerOfFloats, taken by MixActiveEntries)
// against the walk through priority layers it stands in for (MixEntriesInLayers): the same
// value, contribution, additive mix and additive value, bit for bit, over random mixers and
// after every kind of change to a mixer whose facts for the walk the last sort has kept.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "animation/mixers/MixerTestSupport.h"  // test helper

namespace animation_mixer_float_path_test {

namespace {

// A single weight is enough here, because the float-component mixers read only the first weight of
// a scale.
const float kHalfScale[1] = {0.5f};

// Compares object representations, so 0.0 and -0.0 differ and two NaNs with the same bits match,
// the reverse of operator== in both cases. Padding would be compared too, so T must have none.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class AnimationMixerFloatPathTest : public MixerFixture {
protected:
    // Builds 300 mixers from a fixed seed, so a failing round can be repeated, and evaluates each
    // twice. The walk under test runs first because it also brings the active list up to date; the
    // layered walk then takes its entry count from that list.
    template <class T>
    void ExpectBothWalksAgree(T (*make)(std::mt19937&)) {
        std::mt19937 random(17);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        int fast = 0;
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE(round);
            AnimationMixer<T> mixer;
            const int entries = 1 + static_cast<int>(random() % 10);  // past the inline records too
            // Every fifth round gives the odd entries priority 3 and the rest 7, which needs the
            // layered walk as soon as two such entries are active.
            const bool twoPriorities = round % 5 == 0;
            for (int i = 0; i < entries; ++i) {
                // Contributions of 0, below the threshold, and in between up to 1.
                const float pick = unit(random);
                // About a tenth of the entries get exactly 0 and another tenth 0.000005; the
                // others take a fresh draw, so the choice and the contribution stay independent.
                const float contribution = pick < 0.1f ? 0.0f : (pick < 0.2f ? 0.000005f : unit(random));
                const int32_t priority = twoPriorities && i % 2 == 1 ? 3 : 7;
                PlaybackController* controller = Controller(priority, contribution, unit(random));
                // Pausing happens in rounds divisible by 7 and skipping in rounds divisible by 3.
                // Rounds such as 0 and 21 have both, while round 7 has a paused controller that
                // must still be mixed.
                if (round % 7 == 0 && i == 0)
                    controller->mFlags.Set(ePlaybackPaused);
                const int32_t flags = random() % 4 == 0 ? eAdditive : 0;
                // Some entries weighed by a partial scale (only its first weight counts).
                const float* scale = round % 6 == 1 && i == entries - 1 ? kHalfScale : kFullContributionScale;
                Add(mixer, controller, make(random), flags, nullptr, scale);
            }
            if (round % 3 == 0)
                mixer.mFlags |= eSkipPausedControllers;
            const float weight = round % 4 == 0 ? 0.5f : 1.0f;
            ComputedValue<T> viaFastWalk, viaLayers;
            MixActiveEntries(mixer, viaFastWalk, weight);
            const int count = mixer.mActiveValues.mCount;
            // Counts the rounds whose shape suits the one-layer walk; it does not observe which
            // walk was taken. Rounds with two priorities are left out, so at most 240 of the 300
            // can count.
            fast += count <= kInlineMixRecords && !twoPriorities ? 1 : 0;
            MixEntriesInLayers(mixer, viaLayers, weight, count);
            EXPECT_TRUE(SameBits(viaFastWalk.mValue, viaLayers.mValue));
            EXPECT_TRUE(SameBits(viaFastWalk.mContribution, viaLayers.mContribution));
            EXPECT_TRUE(SameBits(viaFastWalk.mAdditiveMix, viaLayers.mAdditiveMix));
            EXPECT_TRUE(SameBits(viaFastWalk.mAdditiveValue, viaLayers.mAdditiveValue));
        }
        // Guards the test itself: if too few rounds suited the one-layer walk, the comparisons
        // above would mostly set the layered walk against itself.
        EXPECT_GT(fast, 100);
    }
};

float RandomFloat(std::mt19937& random) { return std::uniform_real_distribution<float>(-10.0f, 10.0f)(random); }

// A braced list is evaluated left to right, so x, y and z take their draws in a fixed order and
// the seed gives the same vectors everywhere.
Vector3 RandomVector(std::mt19937& random) { return {RandomFloat(random), RandomFloat(random), RandomFloat(random)}; }

}  // namespace

// Each change is made after an evaluation has sorted the mixer (and kept its facts for the
// one-layer walk); the next evaluation must still agree with the layered walk, and take the
// one-layer walk exactly when the active entries then share one priority.
TEST_F(AnimationMixerFloatPathTest, ChangesAfterASortReachTheOneLayerWalk) {
    // What a change may touch. mControllers[i] drives entry i, and mpInner is a raw pointer to a
    // value the outer mixer holds.
    struct Scene {
        AnimationMixer<float>* mpMixer;
        std::vector<PlaybackController*> mControllers;
        AnimationMixer<float>* mpInner;  // the value of the last entry
    };
    struct Case {
        const char* mpName;
        int32_t mPriorities[3];
        float mContributions[3];
        // A std::function rather than a plain function pointer, since some changes capture the
        // fixture to create further controllers.
        std::function<void(Scene&)> mChange;
        bool mbOneLayerAfter;
    };
    // Where a case starts with priorities 5, 5 and 9, the third entry is the odd one and its value
    // is the nested mixer. Disabling that mixer or fading its controller to 0 leaves two active
    // entries at 5, hence one layer.
    const Case kCases[] = {
        {"a priority raised", {5, 5, 5}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) { s.mControllers[1]->SetPriority(9); }, false},
        {"a priority lowered to the others'", {5, 9, 5}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) { s.mControllers[1]->SetPriority(5); }, true},
        {"a priority raised and set back", {5, 5, 5}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) {
             s.mControllers[1]->SetPriority(9);
             s.mControllers[1]->SetPriority(5);
         }, true},
        {"an entry added at another priority", {5, 5, 5}, {0.6f, 0.3f, 0.8f},
         [this](Scene& s) { Add(*s.mpMixer, Controller(9, 0.7f), 4.0f); }, false},
        {"an entry added with a partial scale", {5, 5, 5}, {0.6f, 0.3f, 0.8f},
         [this](Scene& s) {
             Add(*s.mpMixer, Controller(5, 0.7f), 4.0f, 0, nullptr, kHalfScale);
         }, true},
        {"the entry of another priority removed", {5, 5, 9}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) { s.mpMixer->RemoveValues(s.mControllers[2]); }, true},
        {"the entry of another priority faded out", {5, 5, 9}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) { s.mControllers[2]->SetContribution(0.0f); }, true},
        {"an entry of another priority faded in", {5, 5, 9}, {0.6f, 0.3f, 0.0f},
         [](Scene& s) { s.mControllers[2]->SetContribution(0.8f); }, false},
        {"an additive mix below one", {5, 5, 5}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) { s.mControllers[0]->SetAdditiveMix(0.5f); }, true},
        {"a nested mixer made additive", {5, 5, 5}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) { s.mpInner->SetAdditive(true); }, true},
        {"a nested mixer disabled", {5, 5, 9}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) { s.mpInner->SetEnabled(false); }, true},
        {"paused roots skipped", {5, 5, 5}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) {
             // Both halves are needed: the mixer's flag permits skipping, and the controller's
             // flag marks what to skip.
             s.mpMixer->mFlags |= eSkipPausedControllers;
             s.mControllers[0]->mFlags.Set(ePlaybackPaused);
         }, true},
        {"a controller stopped", {5, 5, 5}, {0.6f, 0.3f, 0.8f},
         [](Scene& s) { s.mControllers[1]->Stop(); }, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mpName);
        AnimationMixer<float> mixer;
        Scene scene{&mixer, {}, new AnimationMixer<float>()};
        for (int i = 0; i < 3; ++i)
            scene.mControllers.push_back(Controller(c.mPriorities[i], c.mContributions[i]));
        Add(mixer, scene.mControllers[0], 1.0f);
        Add(mixer, scene.mControllers[1], 2.0f);
        // Set before the pointer is handed over, so that the holder owns the nested mixer by the
        // time AddValue takes it.
        scene.mpInner->mFlags |= eOwnedByHolder;
        Add(*scene.mpInner, Controller(1), 3.0f);
        Ptr<AnimationValueInterfaceBase> handed(scene.mpInner);
        mixer.AddValue(scene.mControllers[2], handed, HandleBase(), kFullContributionScale);
        // Sorts the mixer before the change. Without this the evaluation below would be the first
        // sort, and stale facts could not show.
        Mix(mixer);

        c.mChange(scene);
        ComputedValue<float> viaFastWalk, viaLayers;
        MixActiveEntries(mixer, viaFastWalk, 1.0f);
        // Read after MixActiveEntries, which refreshes the flag, and before the layered walk. The
        // bitwise checks alone would also pass if the layered walk were taken every time.
        EXPECT_EQ(mixer.mbOneActivePriority, c.mbOneLayerAfter);
        MixEntriesInLayers(mixer, viaLayers, 1.0f, mixer.mActiveValues.mCount);
        EXPECT_TRUE(SameBits(viaFastWalk.mValue, viaLayers.mValue)) << viaFastWalk.mValue << " " << viaLayers.mValue;
        EXPECT_TRUE(SameBits(viaFastWalk.mContribution, viaLayers.mContribution));
        EXPECT_TRUE(SameBits(viaFastWalk.mAdditiveMix, viaLayers.mAdditiveMix));
        EXPECT_TRUE(SameBits(viaFastWalk.mAdditiveValue, viaLayers.mAdditiveValue));
    }
}

TEST_F(AnimationMixerFloatPathTest, FloatsMixAsThroughTheLayers) {
    ExpectBothWalksAgree<float>(&RandomFloat);
}

// Three components share one weight per entry, so the one-element partial scale serves here as
// well.
TEST_F(AnimationMixerFloatPathTest, VectorsMixAsThroughTheLayers) {
    ExpectBothWalksAgree<Vector3>(&RandomVector);
}

}  // namespace animation_mixer_float_path_test
