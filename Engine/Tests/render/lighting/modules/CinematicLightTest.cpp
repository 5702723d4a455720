// Cinematic lights and rigs on agents of an open scene: their defaults, the light's direction,
// how rig slots resolve, hold and let go of lights, and what a rig gives a mesh draw.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/vectors/Quaternion.h"
#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/packing/CinematicLightPacking.h"
#include "render/lighting/modules/LightModulesTestSupport.h"

namespace {

class CinematicLights : public LightModuleGame {
protected:
    void SetUp() override {
        LightModuleGame::SetUp();
        Scene stage;
        AddRecord(stage, "sun", {CinematicLight::kModuleFile});
        AddRecord(stage, "bounce", {CinematicLight::kModuleFile})
            ->mAgentSceneProps.SetKeyValue(Symbol("CinLight - Intensity"), 0.25f);
        AddRecord(stage, "rig", {CinematicLightRig::kModuleFile});
        AddRecord(stage, "lamp", {});
        Open(stage, "stage");
        mpScene = Opened("stage");
        ASSERT_NE(mpScene, nullptr);
        mpData = mpScene->PeekLightingData();
        ASSERT_NE(mpData, nullptr);
        mpRig = ModuleOf<CinematicLightRig>("rig");
        ASSERT_NE(mpRig, nullptr);
    }
    // How many slots of `rig` the light of `agent` counts for it (0 without an entry).
    static int32_t CountOf(const char* agent, const CinematicLightRig* rig) {
        for (const CinematicLight::LightRigEntry& entry : ModuleOf<CinematicLight>(agent)->GetRigs())
            if (entry.mpRig == rig)
                return entry.mCount;
        return 0;
    }
    void Destroy(const char* agent) {
        mpScene->DestroyAgent(Ptr<Agent>(Find(agent)));
        Frame();
    }

    void RenameThenDestroy(bool rigFirst) {
        Set("rig", "CinRig - Light Agent Key", Symbol("sun"));
        CinematicLight* sun = ModuleOf<CinematicLight>("sun");
        CinematicLight* bounce = ModuleOf<CinematicLight>("bounce");
        ASSERT_EQ(mpRig->GetLight(0), sun);
        mpScene->RenameAgent(Symbol("sun"), String("moon"));
        mpScene->RenameAgent(Symbol("bounce"), String("sun"));
        EXPECT_EQ(mpRig->GetLight(0), bounce);
        EXPECT_TRUE(sun->GetRigs().empty());
        EXPECT_EQ(CountOf("sun", mpRig), 1);  // the agent now named "sun" carries bounce
        if (rigFirst) {
            Destroy("rig");
            EXPECT_TRUE(bounce->GetRigs().empty());
            Destroy("moon");  // its detach calls no rig
        } else {
            Destroy("moon");
            EXPECT_EQ(mpRig->GetCachedLight(0), bounce);
            Destroy("rig");
            EXPECT_TRUE(bounce->GetRigs().empty());
        }
    }

    Scene* mpScene = nullptr;
    SceneLightingData* mpData = nullptr;
    CinematicLightRig* mpRig = nullptr;
};

}  // namespace

TEST_F(CinematicLights, TheModuleSetsHoldTheirKeysWithTheirDefaults) {
    PropertySet light;
    PropertySet rig;
    CinematicLight::CreateModuleProps(light);
    CinematicLightRig::CreateModuleProps(rig);
    EXPECT_EQ(light.GetNumKeys(false), 11);
    EXPECT_EQ(rig.GetNumKeys(false), 8);
    EXPECT_EQ(*light.GetKeyValue<Vector3>(Symbol("CinLight - NPR Band Thresholds")), Vector3(0.1f, 0.3f, 0.6f));
    EXPECT_EQ(*light.GetKeyValue<float>(Symbol("CinLight - Wrap")), 0.0f);
    EXPECT_EQ(*rig.GetKeyValue<float>(Symbol("CinRig - Shadow Max Distance")), 10.0f);
    EXPECT_EQ(*rig.GetKeyValue<float>(Symbol("CinRig - Shadow Softness")), 0.3f);
    EXPECT_FALSE(*rig.GetKeyValue<bool>(Symbol("CinRig - Shadow Enable")));

    // The agents' modules took them, and stand in the scene's lists by agent name.
    const CinematicLight* sun = ModuleOf<CinematicLight>("sun");
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(ModuleOf<CinematicLight>("lamp"), nullptr);
    EXPECT_EQ(sun->mColor, Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sun->mFlags, CinematicLight::kEnabled);
    EXPECT_EQ(ModuleOf<CinematicLight>("bounce")->mIntensity, 0.25f);
    EXPECT_EQ(mpRig->mIntensityCinematic, 1.0f);
    EXPECT_EQ(mpRig->mShadowSoftness, 0.3f);
    EXPECT_EQ(mpData->GetLightList(SceneLightingData::eList_CinematicLight).mCount, 2);
    EXPECT_EQ(mpData->FindCinematicLight(Symbol("bounce")), ModuleOf<CinematicLight>("bounce"));
    EXPECT_EQ(mpData->FindCinematicLight(Symbol("lamp")), nullptr);
    EXPECT_EQ(mpData->FindCinematicLightRig(Symbol("rig")), mpRig);
    Set("sun", "CinLight - Enabled", false);
    EXPECT_EQ(sun->mFlags, 0u);
}

TEST_F(CinematicLights, TheDirectionIsTheNodesForwardAxisInWorldSpace) {
    const CinematicLight* sun = ModuleOf<CinematicLight>("sun");
    EXPECT_EQ(sun->mDirection, Vector3(0.0f, 0.0f, 1.0f));
    Node* node = Find("sun")->GetNode();
    node->SetLocalRotation(Quaternion(Vector3(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f));
    node->GetWorldTransform();
    EXPECT_NEAR(sun->mDirection.x, 1.0f, 1e-5f);
    EXPECT_NEAR(sun->mDirection.z, 0.0f, 1e-5f);
    // A turn whose squared change stays under 1e-8 keeps the stored direction.
    const Vector3 before = sun->mDirection;
    node->SetLocalRotation(Quaternion(Vector3(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f + 5e-5f));
    node->GetWorldTransform();
    EXPECT_EQ(sun->mDirection, before);
}

TEST_F(CinematicLights, SlotsResolveOnRequestAndCountTheirHoldsOnTheLight) {
    Set("rig", "CinRig - Light Agent Key", Symbol("sun"));
    Set("rig", "CinRig - Light Agent Rim", Symbol("sun"));
    Set("rig", "CinRig - Light Agent Fill", Symbol("lamp"));  // no cinematic light
    EXPECT_EQ(CountOf("sun", mpRig), 0);                          // nothing resolves in the handlers
    const CinematicLight* sun = ModuleOf<CinematicLight>("sun");
    EXPECT_EQ(mpRig->GetLight(0), sun);
    EXPECT_EQ(mpRig->GetLight(2), sun);
    EXPECT_EQ(mpRig->GetLight(1), nullptr);
    EXPECT_EQ(mpRig->GetLight(1), nullptr);
    EXPECT_EQ(mpRig->GetLight(0), sun);  // cached: no second hold
    ASSERT_EQ(sun->GetRigs().size(), 1u);
    EXPECT_EQ(CountOf("sun", mpRig), 2);

    // Renaming lets the old light go at once; the new one is found on the next request.
    Set("rig", "CinRig - Light Agent Rim", Symbol("bounce"));
    EXPECT_EQ(CountOf("sun", mpRig), 1);
    EXPECT_EQ(CountOf("bounce", mpRig), 0);
    EXPECT_EQ(mpRig->GetLight(2), ModuleOf<CinematicLight>("bounce"));
    EXPECT_EQ(CountOf("bounce", mpRig), 1);
    Set("rig", "CinRig - Light Agent Key", Symbol());
    EXPECT_TRUE(sun->GetRigs().empty());
    EXPECT_EQ(mpRig->GetLight(0), nullptr);

    // A light whose agent is renamed is released before the slot resolves again.
    Set("rig", "CinRig - Light Agent Key", Symbol("sun"));
    EXPECT_EQ(mpRig->GetLight(0), sun);
    mpScene->RenameAgent(Symbol("sun"), String("moon"));
    EXPECT_EQ(mpRig->GetLight(0), nullptr);
    EXPECT_TRUE(sun->GetRigs().empty());
}

TEST_F(CinematicLights, TheShadowLightIsTheFirstSlotThatResolves) {
    Set("rig", "CinRig - Light Agent Fill", Symbol("bounce"));
    Set("rig", "CinRig - Light Agent Rim", Symbol("sun"));
    EXPECT_EQ(mpRig->GetShadowLight(), nullptr);  // Shadow Enable off
    Set("rig", "CinRig - Shadow Enable", true);
    EXPECT_EQ(mpRig->GetShadowLight(), ModuleOf<CinematicLight>("bounce"));
    Set("rig", "CinRig - Light Agent Fill", Symbol("nobody"));
    EXPECT_EQ(mpRig->GetShadowLight(), ModuleOf<CinematicLight>("sun"));
}

TEST_F(CinematicLights, IntensityFlagsFollowTheRigsScales) {
    struct Case {
        float mCinematic;
        float mEnvironment;
        uint32_t mFlags;
        uint32_t mEnvironmentFlags;
    };
    const Case cases[] = {
        {0.0000005f, 1.0f, 0x1, 0xFF},
        {0.000002f, 1.0f, 0x21, 0xFF},
        {1.0f, 0.000001f, 0x21, 0xFF},  // exactly the threshold: left alone
        {1.0f, 0.0000005f, 0x21, 0xAF},
    };
    for (const Case& c : cases) {
        Set("rig", "CinRig - Intensity CinLight", c.mCinematic);
        Set("rig", "CinRig - Intensity EnvLight", c.mEnvironment);
        uint32_t flags = 0x1;
        uint32_t environmentFlags = 0xFF;
        mpRig->ApplyIntensityFlags(flags, environmentFlags);
        EXPECT_EQ(flags, c.mFlags) << c.mCinematic;
        EXPECT_EQ(environmentFlags, c.mEnvironmentFlags) << c.mEnvironment;
    }
}

TEST_F(CinematicLights, ALightThatGoesIsForgottenByItsRigs) {
    Set("rig", "CinRig - Light Agent Key", Symbol("sun"));
    Set("rig", "CinRig - Light Agent Fill", Symbol("sun"));
    ASSERT_NE(mpRig->GetLight(0), nullptr);
    ASSERT_NE(mpRig->GetLight(1), nullptr);
    Destroy("sun");
    EXPECT_EQ(mpRig->GetCachedLight(0), nullptr);
    EXPECT_EQ(mpRig->GetCachedLight(1), nullptr);
    EXPECT_EQ(mpRig->GetLightName(0), Symbol("sun"));
    EXPECT_EQ(mpRig->GetLight(0), nullptr);
    EXPECT_EQ(mpData->GetLightList(SceneLightingData::eList_CinematicLight).mCount, 1);
}

TEST_F(CinematicLights, ARigThatGoesLeavesNoEntryOnItsLights) {
    Set("rig", "CinRig - Light Agent Key", Symbol("sun"));
    Set("rig", "CinRig - Light Agent Rim", Symbol("bounce"));
    ASSERT_NE(mpRig->GetLight(0), nullptr);
    ASSERT_NE(mpRig->GetLight(2), nullptr);
    Destroy("rig");
    EXPECT_TRUE(ModuleOf<CinematicLight>("sun")->GetRigs().empty());
    EXPECT_TRUE(ModuleOf<CinematicLight>("bounce")->GetRigs().empty());
    EXPECT_EQ(mpData->FindCinematicLightRig(Symbol("rig")), nullptr);
    Destroy("sun");  // its detach calls no rig
}

// A slot whose light's agent was renamed, and whose name another light's agent then took,
// resolves to the new light and lets the old one go first: the old light keeps no entry, so
// neither order of destroying the rig and the old light reaches freed memory (ASan).
TEST_F(CinematicLights, ARenamedLightIsLetGoBeforeItsSlotResolvesAgainRigDestroyedFirst) { RenameThenDestroy(true); }
TEST_F(CinematicLights, ARenamedLightIsLetGoBeforeItsSlotResolvesAgainLightDestroyedFirst) { RenameThenDestroy(false); }

TEST_F(CinematicLights, ADrawGathersTheResolvedLightsIntoTheRigBlock) {
    Set("rig", "CinRig - Light Agent Key", Symbol("sun"));
    Set("rig", "CinRig - Light Agent Rim", Symbol("bounce"));
    Set("rig", "CinRig - Intensity EnvLight", 0.5f);
    CinematicRigLighting rig;
    mpRig->GatherLighting(rig);
    EXPECT_EQ(rig.mLights[0].mFlags, CinematicRigLighting::kEnabled);
    EXPECT_EQ(rig.mLights[1].mFlags, 0u);  // no fill light
    EXPECT_EQ(rig.mLights[2].mIntensity, 0.25f);
    EXPECT_EQ(rig.mIntensityEnvLight, 0.5f);
    float block[kBufferLightCinScalars] = {};
    FillBufferLightCin(block, rig);
    EXPECT_EQ(block[10], -1.0f);  // towards the key light, z
    EXPECT_EQ(block[16 + 3], 0.25f);  // the rim's diffuse intensity (the block holds key, rim, fill)
    EXPECT_EQ(block[32 + 3], 0.0f);   // no fill
    EXPECT_EQ(block[66], 0.5f);
}
