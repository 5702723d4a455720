// BuildDrawList: the fade window and visibility of each particle's own emitter, the sort key
// of every sort mode and strip rule, slot order without sorting, and the caller's capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/Ptr.h"
#include "core/math/transforms/Matrix4.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEnums.h"
#include "particles/geometry/ParticleDrawList.h"

namespace particle_draw_list_test {

// A bucket of mask N with the given sort mode, geometry and unique owner.
template <int N>
class KeyedBucket : public ParticleBucketImpl<N> {
public:
    KeyedBucket(int32_t sortMode, int32_t geometry, ParticleEmitterState* owner)
        : ParticleBucketImpl<N>(nullptr, false) {
        this->mKey.mSortMode = sortMode;
        this->mKey.mGeometry = geometry;
        this->mKey.mpUniqueOwner = owner;
    }

    // A particle of `state` at draw value `drawValue` (identity view: depth -z, radius 0.5).
    void Add(ParticleEmitterState* state, float drawValue, float age) {
        auto* entry = this->GetParticles().AddElement();
        entry->mpEmitterState = state;
        entry->mRadius = 0.5f;
        entry->mPosition = Vector3(1.0f, 2.0f, 0.5f - drawValue);
        entry->mAge = age;
    }

    std::vector<int32_t> Slots(uint32_t capacity = 64) const {
        std::vector<ParticleDrawItem> items(capacity);
        const uint32_t count = this->BuildDrawList(Matrix4(), items.data(), capacity);
        std::vector<int32_t> slots;
        for (uint32_t i = 0; i < count; ++i)
            slots.push_back(items[i].mSlotIndex);
        return slots;
    }
};

Ptr<ParticleEmitterState> DrawListState(bool visible = true) {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    state->mFadeNearEnd = 0.5f;
    state->mFadeFarEnd = 300.0f;
    state->mbVisible = visible;
    return state;
}

using DrawSlots = std::vector<int32_t>;

}  // namespace particle_draw_list_test

TEST(ParticleDrawList, FadeWindowAndVisibility) {
    using namespace particle_draw_list_test;
    Ptr<ParticleEmitterState> shown = DrawListState();
    Ptr<ParticleEmitterState> hidden = DrawListState(false);
    KeyedBucket<0> bucket(EnumParticleSortMode::eNone, EnumParticleGeometryType::eSprite, nullptr);
    const float values[] = {0.5f, 0.6f, 299.0f, 300.0f, NAN, 10.0f};
    for (float value : values)
        bucket.Add(shown.Get(), value, 0.0f);
    bucket.Add(hidden.Get(), 10.0f, 0.0f);  // shares the bucket, left out
    bucket.Add(nullptr, 10.0f, 0.0f);
    EXPECT_EQ(bucket.Slots(), (DrawSlots{1, 2, 5}));

    // The draw value is the radius minus the view-space z.
    std::vector<ParticleDrawItem> items(8);
    Matrix4 view;
    view[3][2] = -4.0f;  // the camera 4 units back: draw values grow by 4
    ASSERT_EQ(bucket.BuildDrawList(view, items.data(), 8), 3u);
    EXPECT_EQ(items[0].mSlotIndex, 0);  // 4.5 now, inside the window
    EXPECT_FLOAT_EQ(items[0].mDrawValue, 4.5f);
    EXPECT_EQ(items[0].mSortKey, 0.0f);

    // Never more items than the array holds; no array, no items.
    EXPECT_EQ(bucket.Slots(2), (DrawSlots{1, 2}));
    EXPECT_EQ(bucket.BuildDrawList(Matrix4(), nullptr, 8), 0u);
    KeyedBucket<0> empty(EnumParticleSortMode::eByDistance, EnumParticleGeometryType::eSprite, nullptr);
    EXPECT_EQ(empty.Slots(), DrawSlots{});
}

TEST(ParticleDrawList, SortModesAndStripRules) {
    using namespace particle_draw_list_test;
    Ptr<ParticleEmitterState> state = DrawListState();
    Ptr<ParticleEmitterState> loose = DrawListState();
    loose->mConstraintType = EnumEmitterConstraintType::eNone;
    Ptr<ParticleEmitterState> chained = DrawListState();
    chained->mConstraintType = EnumEmitterConstraintType::e1Point;
    const int32_t sprite = EnumParticleGeometryType::eSprite;
    const int32_t strip = EnumParticleGeometryType::eStrip;
    const int32_t stripFacing = EnumParticleGeometryType::eStripFacing;
    const struct {
        int32_t mSortMode;
        int32_t mGeometry;
        ParticleEmitterState* mpOwner;
        DrawSlots mExpected;
    } cases[] = {
        {EnumParticleSortMode::eByDistance, sprite, nullptr, {1, 2, 0}},     // farthest first
        {EnumParticleSortMode::eYoungestFirst, sprite, nullptr, {1, 2, 0}},  // ages 2, 0.1, 1
        {EnumParticleSortMode::eOldestFirst, sprite, nullptr, {0, 2, 1}},
        {EnumParticleSortMode::eNone, sprite, nullptr, {0, 1, 2}},
        {EnumParticleSortMode::eByDistance, strip, loose.Get(), {1, 2, 0}},   // youngest first
        {EnumParticleSortMode::eByDistance, stripFacing, loose.Get(), {1, 2, 0}},
        {EnumParticleSortMode::eByDistance, strip, chained.Get(), {0, 2, 1}}, // oldest first
        {EnumParticleSortMode::eYoungestFirst, strip, nullptr, {0, 2, 1}},
        {EnumParticleSortMode::eNone, strip, loose.Get(), {0, 1, 2}},         // slot order
    };
    for (const auto& c : cases) {
        KeyedBucket<4> bucket(c.mSortMode, c.mGeometry, c.mpOwner);
        bucket.Add(state.Get(), 1.0f, 2.0f);
        bucket.Add(state.Get(), 5.0f, 0.1f);
        bucket.Add(state.Get(), 3.0f, 1.0f);
        EXPECT_EQ(bucket.Slots(), c.mExpected) << "sort mode " << c.mSortMode << " geometry " << c.mGeometry;
    }
}

TEST(ParticleDrawList, SortParticleKeys) {
    ParticleDrawItem items[] = {{0, 0.0f, 1.0f}, {1, 0.0f, 3.0f}, {2, 0.0f, 2.0f}};
    SortParticleKeys(items, items + 3);
    EXPECT_EQ(items[0].mSortKey, 3.0f);
    EXPECT_EQ(items[1].mSortKey, 2.0f);
    EXPECT_EQ(items[2].mSortKey, 1.0f);
    EXPECT_EQ(items[0].mSlotIndex, 1);
}
