// The float-component mixers' one-layer walk (MixOneLayerOfFloats, taken by MixActiveEntries)
// against the walk through priority layers it stands in for (MixEntriesInLayers): the same
// value, contribution, additive mix and additive value, bit for bit, over random mixers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "animation/mixers/MixerTestSupport.h"  // test helper

namespace animation_mixer_float_path_test {

namespace {

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class AnimationMixerFloatPathTest : public MixerFixture {
protected:
    template <class T>
    void ExpectBothWalksAgree(T (*make)(std::mt19937&)) {
        std::mt19937 random(17);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        int fast = 0;
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE(round);
            AnimationMixer<T> mixer;
            const int entries = 1 + static_cast<int>(random() % 10);  // past the inline records too
            const bool twoPriorities = round % 5 == 0;
            for (int i = 0; i < entries; ++i) {
                // Contributions of 0, below the threshold, and in between up to 1.
                const float pick = unit(random);
                const float contribution = pick < 0.1f ? 0.0f : (pick < 0.2f ? 0.000005f : unit(random));
                const int32_t priority = twoPriorities && i % 2 == 1 ? 3 : 7;
                PlaybackController* controller = Controller(priority, contribution, unit(random));
                if (round % 7 == 0 && i == 0)
                    controller->mFlags.Set(ePlaybackPaused);
                const int32_t flags = random() % 4 == 0 ? eAdditive : 0;
                Add(mixer, controller, make(random), flags);
            }
            if (round % 3 == 0)
                mixer.mFlags |= eSkipPausedControllers;
            const float weight = round % 4 == 0 ? 0.5f : 1.0f;
            ComputedValue<T> viaFastWalk, viaLayers;
            MixActiveEntries(mixer, viaFastWalk, weight);
            const int count = mixer.mActiveValues.mCount;
            fast += count <= kInlineMixRecords && !twoPriorities ? 1 : 0;
            MixEntriesInLayers(mixer, viaLayers, weight, count);
            EXPECT_TRUE(SameBits(viaFastWalk.mValue, viaLayers.mValue));
            EXPECT_TRUE(SameBits(viaFastWalk.mContribution, viaLayers.mContribution));
            EXPECT_TRUE(SameBits(viaFastWalk.mAdditiveMix, viaLayers.mAdditiveMix));
            EXPECT_TRUE(SameBits(viaFastWalk.mAdditiveValue, viaLayers.mAdditiveValue));
        }
        EXPECT_GT(fast, 100);
    }
};

float RandomFloat(std::mt19937& random) { return std::uniform_real_distribution<float>(-10.0f, 10.0f)(random); }

Vector3 RandomVector(std::mt19937& random) { return {RandomFloat(random), RandomFloat(random), RandomFloat(random)}; }

}  // namespace

TEST_F(AnimationMixerFloatPathTest, FloatsMixAsThroughTheLayers) {
    ExpectBothWalksAgree<float>(&RandomFloat);
}

TEST_F(AnimationMixerFloatPathTest, VectorsMixAsThroughTheLayers) {
    ExpectBothWalksAgree<Vector3>(&RandomVector);
}

}  // namespace animation_mixer_float_path_test
