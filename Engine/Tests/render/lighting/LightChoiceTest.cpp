// The per-object light choice: which lights reach a sphere (range and spot cone), the frame's
// per-group light lists, and K3LightEnvGroupInstance::Update's candidates, limits, medium2
// order, flags and change detection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/lighting/FrameLightingData.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/LightEnvParams.h"

namespace light_choice_test {

constexpr float kHalfPi = 1.57079633f;

LightEnvParams Point(const Vector3& position, float radius, int32_t mobility = LightEnvParams::eMoveable) {
    LightEnvParams p;
    p.mType = LightEnvParams::ePoint;
    p.mMobility = mobility;
    p.mPosition = position;
    p.mRadius = radius;
    return p;
}

// A spot at `position` shining along +z (or along `rotation`'s +z), 90 degrees outer angle.
LightEnvParams Spot(const Vector3& position, float radius, const Quaternion& rotation = Quaternion()) {
    LightEnvParams p = Point(position, radius);
    p.mType = LightEnvParams::eSpot;
    p.mRotation = rotation;
    p.mSpotAngleInner = 0.5f;
    p.mSpotAngleOuter = kHalfPi;
    return p;
}

// The entries of `record` as the indices of their lights in `lights` ("3 1").
std::string Chosen(const K3LightEnvGroupInstance& record, const int* lights) {
    std::string out;
    for (uint32_t i = 0; i < record.mEntryCount; ++i)
        out += (out.empty() ? "" : " ") + std::to_string(static_cast<const int*>(record.mEntries[i].mpLight) - lights);
    return out;
}

K3LightEnvGroupInstance::ObjectDescription AtOrigin(float radius = 1.0f) {
    K3LightEnvGroupInstance::ObjectDescription object;
    object.mRadius = radius;
    return object;
}

}  // namespace light_choice_test

TEST(LightEnvParams, RangeAndSpotConeReach) {
    using namespace light_choice_test;
    // A 90-degree spot at the origin along +z, radius 10: the side of its cone is 45 degrees
    // off the axis; a sphere at (5, 0, 1) is 4 sin 45 = 2.83 from it.
    const Quaternion quarterAboutY(0.0f, std::sin(kHalfPi / 2), 0.0f, std::cos(kHalfPi / 2));
    struct Case {
        LightEnvParams mLight;
        Vector3 mCentre;
        float mRadius;
        bool mbReaches;
    } cases[] = {
        {Point(Vector3(1, 2, 3), 2.0f), Vector3(1, 2, 6), 1.0f, true},   // exactly 3 apart
        {Point(Vector3(1, 2, 3), 2.0f), Vector3(1, 2, 6), 0.9f, false},
        {Spot(Vector3(), 10.0f), Vector3(0, 0, 5), 0.1f, true},          // on the axis
        {Spot(Vector3(), 10.0f), Vector3(5, 0, 1), 0.1f, false},         // outside the cone
        {Spot(Vector3(), 10.0f), Vector3(5, 0, 1), 3.0f, true},          // touching its side
        {Spot(Vector3(), 10.0f), Vector3(0, 0, -5), 1.0f, false},        // behind the light
        {Spot(Vector3(), 10.0f), Vector3(0, 0, -0.5f), 1.0f, true},      // around the apex
        {Spot(Vector3(), 10.0f), Vector3(0, 0, 11), 1.0f, true},         // at the end of the range
        {Spot(Vector3(), 10.0f), Vector3(0, 0, 12), 1.0f, false},        // beyond it
        {Spot(Vector3(), 10.0f, quarterAboutY), Vector3(5, 0, 0), 0.1f, true},  // turned to +x
        {Spot(Vector3(), 10.0f, quarterAboutY), Vector3(0, 0, 5), 0.1f, false},
    };
    for (const Case& c : cases) {
        const bool spot = c.mLight.mType == LightEnvParams::eSpot;
        const bool reaches = spot ? LightEnvParams::SphereInSpotCone(c.mCentre, c.mRadius, c.mLight)
                                  : LightEnvParams::SphereInRange(c.mCentre, c.mRadius, c.mLight);
        EXPECT_EQ(reaches, c.mbReaches) << (spot ? "spot " : "point ") << c.mCentre.x << " " << c.mCentre.y << " "
                                        << c.mCentre.z << " r " << c.mRadius;
    }
}

// Lights are listed per group and mobility in the order they are added; tiles and stationary
// numbers are found again.
TEST(FrameLightingData, ListsTilesAndStationaryMap) {
    using namespace light_choice_test;
    FrameLightingData lighting(1);
    int lights[3] = {};
    EXPECT_EQ(lighting.AddLocalLight(&lights[0], Point(Vector3(), 1), 0b110, 5), 0);
    EXPECT_EQ(lighting.AddLocalLight(&lights[1], Point(Vector3(), 1, LightEnvParams::eStationary), 0b10, 6), 1);
    EXPECT_EQ(lighting.AddLocalLight(&lights[2], Point(Vector3(), 1), 0b10, 7), 2);
    LightEnvParams odd = Point(Vector3(), 1);
    odd.mMobility = 3;
    EXPECT_EQ(lighting.AddLocalLight(&lights[0], odd, 0b10, 8), -1);
    const FrameLightingData::Group& one = lighting.GetGroup(1);
    EXPECT_EQ(one.mListHeads[LightEnvParams::eMoveable], 0);
    EXPECT_EQ(lighting.GetLocalLight(0).mNextInGroup[1], 2);
    EXPECT_EQ(lighting.GetLocalLight(2).mNextInGroup[1], -1);
    EXPECT_EQ(one.mListHeads[LightEnvParams::eStationary], 1);
    EXPECT_EQ(one.mListCounts[LightEnvParams::eMoveable], 2u);
    EXPECT_EQ(one.mLocalLightCount, 3u);
    EXPECT_EQ(lighting.GetGroup(2).mLocalLightCount, 1u);
    EXPECT_EQ(lighting.GetLocalLight(0).mNextInGroup[2], -1);

    int tiles[2] = {};
    EXPECT_EQ(lighting.FindTile(nullptr), 0);
    EXPECT_EQ(lighting.FindTile(&tiles[0]), -1);
    EXPECT_EQ(lighting.FindOrAddTile(&tiles[0]), 1);
    EXPECT_EQ(lighting.FindOrAddTile(&tiles[1]), 2);
    EXPECT_EQ(lighting.FindOrAddTile(&tiles[0]), 1);
    EXPECT_EQ(lighting.FindTile(&tiles[1]), 2);

    lighting.MapStationaryLight(3, 1);
    EXPECT_EQ(lighting.GetStationaryLightEntry(3), 1);
    EXPECT_EQ(lighting.GetStationaryLightEntry(2), -1);
    EXPECT_EQ(lighting.GetStationaryLightEntry(40), -1);
    EXPECT_EQ(lighting.GetKeyLight(1), nullptr);
    LightEnvParams turned = Point(Vector3(), 0);
    turned.mRotation = Quaternion(Vector3(1.0f, 0.0f, 0.0f), 1.5707964f);  // +z turns to -y
    EXPECT_TRUE(lighting.SetKeyLight(1, &lights[0], turned));
    ASSERT_NE(lighting.GetKeyLight(1), nullptr);
    const Vector3& keyDirection = lighting.GetKeyLight(1)->mDirection;
    EXPECT_NEAR(keyDirection.x, 0.0f, 1e-5f);
    EXPECT_NEAR(keyDirection.y, -1.0f, 1e-5f);
    EXPECT_NEAR(keyDirection.z, 0.0f, 1e-5f);
    EXPECT_FALSE(lighting.SetKeyLight(17, &lights[0], Point(Vector3(), 0)));
}

// Ten reaching lights: the largest sort keys are kept, 4 at the low technique, 8 otherwise,
// largest first; a light out of range and one of another group are never candidates.
TEST(K3LightEnvGroupInstanceUpdate, KeepsTheLargestSortKeysUpToTheLevelsLimit) {
    using namespace light_choice_test;
    struct Case {
        int32_t mLevel;
        const char* mpChosen;
    } cases[] = {
        {3, "7 2 9 0"},
        {2, "7 2 9 0 4 1 6 8"},  // no shadowed light: non-spot first, all are points
        {1, "7 2 9 0 4 1 6 8"},
        {0, "7 2 9 0 4 1 6 8"},
    };
    int lights[12] = {};
    const uint32_t keys[10] = {70, 40, 100, 20, 60, 10, 30, 110, 25, 80};
    for (const Case& c : cases) {
        FrameLightingData lighting(c.mLevel);
        for (int i = 0; i < 10; ++i)
            lighting.AddLocalLight(&lights[i], Point(Vector3(float(i) * 0.1f, 2, 0), 2.0f), 0b1000, keys[i]);
        lighting.AddLocalLight(&lights[10], Point(Vector3(0, 5, 0), 1.0f), 0b1000, 1000);  // out of range
        lighting.AddLocalLight(&lights[11], Point(Vector3(), 5.0f), 0b0100, 1000);         // group 2
        K3LightEnvGroupInstance record;
        record.Attach(nullptr, 3);
        EXPECT_TRUE(record.Update(lighting, AtOrigin()));
        EXPECT_EQ(Chosen(record, lights), c.mpChosen) << "level " << c.mLevel;
        EXPECT_EQ(record.mFlags, K3LightEnvGroupInstance::kFlagHasLights | K3LightEnvGroupInstance::kFlagNoContribution);
        EXPECT_EQ(record.mDirtyFlags, 0u);
        for (uint32_t i = record.mEntryCount; i < uint32_t(K3LightEnvGroupInstance::kMaxLights); ++i)
            EXPECT_EQ(record.mEntries[i].mpLight, nullptr);
    }
}

// Medium2 puts the first shadowed light of the chosen ones first (a spot with a gobo counts,
// a point sets 0x80) and the rest non-spot first; without one, all go non-spot first.
TEST(K3LightEnvGroupInstanceUpdate, Medium2PutsTheShadowedLightFirst) {
    using namespace light_choice_test;
    // Lights 0 and 2 are spots from below, 1 and 3 points; sort keys 50, 40, 30, 20.
    struct Case {
        bool mbSpot2Shadowed;
        bool mbPoint1Shadowed;
        bool mbSpot0Gobo;
        const char* mpChosen;
        uint32_t mFlags;
    } cases[] = {
        {false, false, false, "1 3 0 2", 0},
        {true, false, false, "2 1 3 0", K3LightEnvGroupInstance::kFlagShadowedFirst},
        {true, true, false, "1 3 0 2",
         K3LightEnvGroupInstance::kFlagShadowedFirst | K3LightEnvGroupInstance::kFlagShadowedPoint},
        {true, true, true, "0 1 3 2", K3LightEnvGroupInstance::kFlagShadowedFirst},
    };
    int lights[4] = {};
    for (const Case& c : cases) {
        FrameLightingData lighting(2);
        const uint32_t keys[4] = {50, 40, 30, 20};
        for (int i = 0; i < 4; ++i) {
            const LightEnvParams p =
                i % 2 == 0 ? Spot(Vector3(0, 0, -3), 10.0f) : Point(Vector3(1, 0, 0), 2.0f);
            lighting.AddLocalLight(&lights[i], p, 0b1, keys[i]);
        }
        lighting.GetLocalLight(2).mbShadowed = c.mbSpot2Shadowed;
        lighting.GetLocalLight(1).mbShadowed = c.mbPoint1Shadowed;
        lighting.GetLocalLight(0).mGoboIndex = c.mbSpot0Gobo ? 0 : -1;
        K3LightEnvGroupInstance record;
        record.Attach(nullptr, 0);
        record.Update(lighting, AtOrigin());
        EXPECT_EQ(Chosen(record, lights), c.mpChosen);
        EXPECT_EQ(record.mFlags & ~(K3LightEnvGroupInstance::kFlagHasLights | K3LightEnvGroupInstance::kFlagNoContribution),
                  c.mFlags)
            << c.mpChosen;
    }
}

// A change is a rebuild mark, another count, or another light or layer at some position; the
// same lights in another order count as a change.
TEST(K3LightEnvGroupInstanceUpdate, ChangesAreFoundByPosition) {
    using namespace light_choice_test;
    int lights[2] = {};
    const auto frame = [&](uint32_t key0, uint32_t key1, int32_t layer1) {
        FrameLightingData lighting(1);
        lighting.AddLocalLight(&lights[0], Point(Vector3(), 5.0f), 0b10, key0);
        lighting.AddLocalLight(&lights[1], Point(Vector3(), 5.0f), 0b10, key1, 0, layer1);
        return lighting;
    };
    K3LightEnvGroupInstance record;
    EXPECT_FALSE(record.Update(frame(2, 1, -1), AtOrigin()));  // in no group: never updated
    EXPECT_EQ(record.mEntryCount, 0u);
    record.Attach(nullptr, 1);
    EXPECT_TRUE(record.Update(frame(2, 1, -1), AtOrigin()));
    EXPECT_EQ(Chosen(record, lights), "0 1");
    EXPECT_FALSE(record.Update(frame(2, 1, -1), AtOrigin()));
    EXPECT_TRUE(record.Update(frame(1, 2, -1), AtOrigin()));  // swapped
    EXPECT_EQ(Chosen(record, lights), "1 0");
    EXPECT_TRUE(record.Update(frame(1, 2, 2), AtOrigin()));   // another stationary layer
    EXPECT_EQ(record.mEntries[0].mStationaryLayer, 2);
    EXPECT_FALSE(record.Update(frame(1, 2, 2), AtOrigin()));
    record.Invalidate();
    EXPECT_TRUE(record.Update(frame(1, 2, 2), AtOrigin()));
    FrameLightingData none(1);
    EXPECT_TRUE(record.Update(none, AtOrigin()));  // fewer lights
    EXPECT_EQ(record.mEntryCount, 0u);
    EXPECT_EQ(record.mEntries[0].mpLight, nullptr);
    EXPECT_EQ(record.mFlags, K3LightEnvGroupInstance::kFlagNoContribution);
}

// Static objects: only the stationary lights of their explicit list (in their tile, without a
// reach test), none without a list; moving objects: stationary then moveable lights that
// reach. Restricted to a tile, only lights of the object's tile. A key light sets 0x40; a
// key or chosen light with opacity or NPR banding clears 0x1.
TEST(K3LightEnvGroupInstanceUpdate, StaticObjectsTilesAndFlags) {
    using namespace light_choice_test;
    int lights[4] = {};
    int tile = 0;
    FrameLightingData lighting(1);
    ASSERT_EQ(lighting.FindOrAddTile(&tile), 1);
    const int32_t far = LightEnvParams::eStationary;
    lighting.AddLocalLight(&lights[0], Point(Vector3(0, 50, 0), 1.0f, far), 0b1, 40, 0, 1);  // out of reach
    lighting.AddLocalLight(&lights[1], Point(Vector3(), 5.0f, far), 0b1, 30, 1, 0);
    lighting.AddLocalLight(&lights[2], Point(Vector3(), 5.0f), 0b1, 20, 1);
    lighting.AddLocalLight(&lights[3], Point(Vector3(), 5.0f), 0b1, 10, 0);
    lighting.MapStationaryLight(0, 0);
    lighting.MapStationaryLight(1, 1);
    const uint16_t list[] = {0, 1, 7};
    struct Case {
        bool mbStatic;
        bool mbList;
        bool mbRestrict;
        const char* mpChosen;
    } cases[] = {
        {false, false, false, "1 2 3"},
        {false, false, true, "1 2"},
        {true, false, false, "2 3"},
        {true, true, false, "0 2 3"},  // light 1 is in another tile than the object's (none)
    };
    for (const Case& c : cases) {
        K3LightEnvGroupInstance record;
        record.Attach(nullptr, 0);
        K3LightEnvGroupInstance::ObjectDescription object = AtOrigin();
        object.mbStatic = c.mbStatic;
        object.mbRestrictToTile = c.mbRestrict;
        object.mpTile = c.mbRestrict ? &tile : nullptr;
        if (c.mbList) {
            object.mpStationaryLights = list;
            object.mStationaryLightCount = 3;
        }
        record.Update(lighting, object);
        EXPECT_EQ(Chosen(record, lights), c.mpChosen) << c.mbStatic << c.mbList << c.mbRestrict;
    }

    LightEnvParams key = Point(Vector3(), 0.0f);
    key.mType = LightEnvParams::eDirectionalKey;
    lighting.SetKeyLight(0, &lights[0], key);
    K3LightEnvGroupInstance record;
    record.Attach(nullptr, 0);
    record.Update(lighting, AtOrigin());
    EXPECT_EQ(record.mFlags, K3LightEnvGroupInstance::kFlagKeyLight | K3LightEnvGroupInstance::kFlagHasLights |
                                 K3LightEnvGroupInstance::kFlagNoContribution);
    key.mOpacity = 0.5f;
    lighting.SetKeyLight(0, &lights[0], key);
    record.Update(lighting, AtOrigin());
    EXPECT_EQ(record.mFlags, K3LightEnvGroupInstance::kFlagKeyLight | K3LightEnvGroupInstance::kFlagHasLights);
    FrameLightingData banded(1);
    LightEnvParams npr = Point(Vector3(), 5.0f);
    npr.mNPRBanding = 1.0f;
    banded.AddLocalLight(&lights[3], npr, 0b1, 1);
    record.Update(banded, AtOrigin());
    EXPECT_EQ(record.mFlags, K3LightEnvGroupInstance::kFlagHasLights);
}
