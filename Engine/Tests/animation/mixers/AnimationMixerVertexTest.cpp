#include <gtest/gtest.h>

#include <vector>

#include "animation/mixers/AnimationMixerVertex.h"
#include "animation/mixers/MixerTestSupport.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"

namespace {

using PositionSample = K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>;
using NormalSample = K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>;

class VertexMixerTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        ThreadRegistry::Initialize();
        mbOwnScratch = !ThreadScratch::HasBlock() && ThreadScratch::Create(1 << 20);
        ASSERT_TRUE(ThreadScratch::HasBlock());
    }
    void TearDown() override {
        if (mbOwnScratch)
            ThreadScratch::Destroy();
        MixerFixture::TearDown();
    }

    // One vertex at x = value.
    static PositionSample At(float x) { return WithElements<PositionSample>({{x, 0, 0}}); }

    bool mbOwnScratch = false;
};

}  // namespace

TEST_F(VertexMixerTest, LayersMixVertexByVertex) {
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
    const Case cases[] = {
        {"one layer, 0.25 and 0.75", {{5, 0.25f, 0}, {5, 0.75f, 4}}, 0, 3, 0.75f},
        {"half over full", {{10, 0.5f, 2}, {5, 1.0f, 8}}, 0, 5, 1.0f},
        {"sum mode", {{10, 0.5f, 2}, {5, 1.0f, 8}}, eMixerSumLayers, 6, 1.5f},
        {"full hides", {{10, 1.0f, 2}, {5, 1.0f, 8}}, 0, 2, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        AnimationMixerPositions mixer;
        mixer.mFlags = c.mFlags;
        for (const Layer& layer : c.mLayers)
            Add(mixer, Controller(layer.mPriority, layer.mWeight), At(layer.mX));
        const int32_t mark = ThreadScratch::GetMark();
        const ComputedValue<PositionSample> out = Mix(mixer);
        ASSERT_TRUE(out.mValue.HasData());
        EXPECT_NEAR(Element(out.mValue.GetDataIfAny(), 0).x, c.mX, 1e-5f);
        EXPECT_NEAR(out.mContribution, c.mContribution, 1e-6f);
        // A top-level output keeps nothing of the scratch, which is given back.
        EXPECT_FALSE(out.mValue.GetDataIfAny()->IsTemporary());
        EXPECT_EQ(ThreadScratch::GetMark(), mark);
    }
    { // 1 at 0.3 over 0 at 0.9: laid over by 0.3 times the reciprocal of 0.9, to the last bit
      // (0.3 / 0.9 would give 0.333333343).
      AnimationMixerPositions mixer;
      Add(mixer, Controller(10, 0.3f), At(1));
      Add(mixer, Controller(5, 0.9f), At(0));
      EXPECT_EQ(Element(Mix(mixer).mValue.GetDataIfAny(), 0).x, 0.333333373f);
    }
}

TEST_F(VertexMixerTest, SharingLengthsAndNormals) {
    { // One full contribution: the output is a heap copy of its data, not the block itself.
      AnimationMixerPositions mixer;
      const PositionSample data = WithElements<PositionSample>({{1, 2, 3}, {4, 5, 6}});
      Add(mixer, Controller(5), data);
      const ComputedValue<PositionSample> out = Mix(mixer);
      EXPECT_NE(out.mValue.GetDataIfAny(), data.GetDataIfAny());
      EXPECT_EQ(Element(out.mValue.GetDataIfAny(), 1), Vector3(4, 5, 6));
      EXPECT_FLOAT_EQ(out.mContribution, 1.0f);
      EXPECT_EQ(data.GetDataIfAny()->GetRefCount(), 2);  // this sample and the probe's
    }
    { // 3 and 5 vertices at equal weight: 5 vertices, the last two half of the longer one.
      AnimationMixerPositions mixer;
      Add(mixer, Controller(5), WithElements<PositionSample>({{2, 0, 0}, {2, 0, 0}, {2, 0, 0}}));
      Add(mixer, Controller(5), WithElements<PositionSample>({{4, 0, 0}, {4, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}}));
      const ComputedValue<PositionSample> out = Mix(mixer);
      const K3PositionSampleData* data = out.mValue.GetDataIfAny();
      ASSERT_EQ(data->GetNumVerts(), 5);
      EXPECT_FLOAT_EQ(Element(data, 0).x, 3.0f);
      EXPECT_FLOAT_EQ(Element(data, 3).x, 3.0f);
      EXPECT_FLOAT_EQ(Element(data, 4).x, 4.0f);
    }
    { // Normals: half of (0, 1, 0) over (1, 0, 0) is renormalised; a zero normal stays zero.
      AnimationMixerNormals mixer;
      Add(mixer, Controller(10, 0.5f), WithElements<NormalSample>({{0, 1, 0}, {0, 0, 0}}));
      Add(mixer, Controller(5), WithElements<NormalSample>({{1, 0, 0}, {0, 0, 0}}));
      const ComputedValue<NormalSample> out = Mix(mixer);
      const K3NormalSampleData* data = out.mValue.GetDataIfAny();
      EXPECT_NEAR(Element(data, 0).x, 0.70710677f, 1e-6f);
      EXPECT_NEAR(Element(data, 0).y, 0.70710677f, 1e-6f);
      EXPECT_EQ(Element(data, 1), Vector3(0, 0, 0));
    }
}

TEST_F(VertexMixerTest, AdditiveSamplesAndEmptyResults) {
    { // The first additive sample passing in full is shared; a second one is summed on the heap.
      AnimationMixerPositions mixer;
      const PositionSample offset = At(3);
      Add(mixer, Controller(10), offset, eAdditive);
      Add(mixer, Controller(5), At(8));
      ComputedValue<PositionSample> out = Mix(mixer);
      EXPECT_EQ(out.mAdditiveValue.GetDataIfAny(), offset.GetDataIfAny());
      EXPECT_FLOAT_EQ(Element(out.mValue.GetDataIfAny(), 0).x, 8.0f);
      Add(mixer, Controller(10), At(1), eAdditive);
      out = Mix(mixer);
      EXPECT_NE(out.mAdditiveValue.GetDataIfAny(), offset.GetDataIfAny());
      EXPECT_FLOAT_EQ(Element(out.mAdditiveValue.GetDataIfAny(), 0).x, 4.0f);
      EXPECT_FLOAT_EQ(Element(offset.GetDataIfAny(), 0).x, 3.0f);  // the shared block untouched
    }
    { // Contributions that all report no weight: an empty heap block and no contribution.
      AnimationMixerPositions mixer;
      ProbeValue<PositionSample>* probe = Add(mixer, Controller(5), At(1));
      probe->mbFixedContribution = true;
      const ComputedValue<PositionSample> out = Mix(mixer);
      ASSERT_TRUE(out.mValue.HasData());
      EXPECT_EQ(out.mValue.GetDataIfAny()->GetNumVerts(), 0);
      EXPECT_FALSE(out.mValue.GetDataIfAny()->IsTemporary());
      EXPECT_EQ(out.mContribution, 0.0f);
    }
    { // Every contribution skipped as paused: the output stays without data.
      AnimationMixerPositions mixer;
      mixer.mFlags = eSkipPausedControllers;
      PlaybackController* paused = Controller(5);
      Add(mixer, paused, At(1));
      paused->mFlags.Set(ePlaybackPaused);
      EXPECT_FALSE(Mix(mixer).mValue.HasData());
    }
}

TEST_F(VertexMixerTest, ScratchFailuresAndNestedMixers) {
    { // Without room in the scratch the temporaries come from the heap; the result is the same.
      ThreadScratch::Destroy();
      ASSERT_TRUE(ThreadScratch::Create(64));
      AnimationMixerPositions mixer;
      std::vector<Vector3> many(100, Vector3(4, 0, 0));
      Add(mixer, Controller(5, 0.5f), WithElements<PositionSample>(many));
      Add(mixer, Controller(5, 0.5f), WithElements<PositionSample>(std::vector<Vector3>(100, Vector3(2, 0, 0))));
      const ComputedValue<PositionSample> out = Mix(mixer);
      EXPECT_FLOAT_EQ(Element(out.mValue.GetDataIfAny(), 99).x, 3.0f);
      EXPECT_FALSE(out.mValue.GetDataIfAny()->IsTemporary());
      ThreadScratch::Destroy();
      ASSERT_TRUE(ThreadScratch::Create(1 << 20));
    }
    { // A nested mixer fills its parent's record; the parent's output ends on the heap.
      auto* inner = new AnimationMixerPositions();
      inner->mFlags = eOwnedByHolder;
      for (int i = 0; i < 10; ++i)  // more entries than the inline records
          Add(*inner, Controller(5), At(static_cast<float>(i)));
      AnimationMixerPositions outer;
      Ptr<AnimationValueInterfaceBase> handed(inner);
      outer.AddValue(Controller(5), handed, HandleBase(), kFullContributionScale);
      const int32_t mark = ThreadScratch::GetMark();
      const ComputedValue<PositionSample> out = Mix(outer);
      EXPECT_FLOAT_EQ(Element(out.mValue.GetDataIfAny(), 0).x, 4.5f);
      EXPECT_FALSE(out.mValue.GetDataIfAny()->IsTemporary());
      EXPECT_EQ(ThreadScratch::GetMark(), mark);
    }
}
