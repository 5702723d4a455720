// The light module: an agent's LightInstance mirrors its keys, joins the light groups it names
// and tells them of its changes; the groups summarise their lights' kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PropertySetSource.h"
#include "support/engine/LayoutTestSupport.h"
#include "render/lighting/modules/LightModulesTestSupport.h"
#include "meta/containers/SetDescription.h"
#include "scene/lighting/LightGroup.h"

namespace {

// Opens a fresh "pier" scene for each test, with two agents that inherit the light module ("lamp"
// and "sun") and one that does not ("rope"). Tests change a light by storing property keys on its
// agent, then read the result from the LightInstance, its groups or the scene's lights-changed
// flag.
class LightInstances : public LightModuleGame {
protected:
    void SetUp() override {
        LightModuleGame::SetUp();
        Scene pier;
        AddRecord(pier, "pier", {"module_scene.prop"});
        AddRecord(pier, "lamp", {LightInstance::kModuleFile});
        AddRecord(pier, "sun", {LightInstance::kModuleFile});
        AddRecord(pier, "rope", {});
        Open(pier, "pier");
        // The local pier only describes the scene to open. The running one is looked up by name,
        // and it is the one whose groups and agents the tests inspect.
        mpScene = Opened("pier");
        ASSERT_NE(mpScene, nullptr);
    }
    // Takes a raw number so that tests can also store values they have no enumerator for, such as
    // 11 and 12 below.
    static LightType Kind(int32_t value) {
        LightType type;
        type.mLightType = value;
        return type;
    }
    // The leading :: picks the container, because plain Set in these tests is the call that stores
    // a key on an agent.
    static ::Set<Symbol> GroupNames(std::initializer_list<const char*> names) {
        ::Set<Symbol> set;
        for (const char* name : names)
            set.insert(Symbol(name));
        return set;
    }
    // Passing false looks a group up without making it, so a group found here was made by
    // something else, such as a light joining it. Null means that no such group exists.
    LightGroup* Group(const char* name) const { return mpScene->GetLightGroupInstance(Symbol(name), false); }
    // Clears the scene's lights-changed flag.
    void Settle() { mpScene->UpdateLightGroupChannels(); }

    Scene* mpScene = nullptr;
};

}  // namespace

TEST_F(LightInstances, InheritingAgentsGetALightWithTheModuleDefaults) {
    // The rope inherits no light module, so asking for one gives null instead of a default light.
    EXPECT_EQ(ModuleOf<LightInstance>("rope"), nullptr);
    LightInstance* lamp = ModuleOf<LightInstance>("lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->mLightType, LightType::eLightType_Point);
    EXPECT_TRUE(lamp->mbTurnedOn);
    EXPECT_FLOAT_EQ(lamp->mMaxDistance, 2.0f);
    EXPECT_FLOAT_EQ(lamp->mMinDistance, 0.01f);
    EXPECT_EQ(lamp->mSpotAlphaMode, BlendMode::eBlendMode_Alpha);
    EXPECT_EQ(lamp->mSpotTextureShearOrigin, Vector2(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(lamp->mCellBand1Color.g, 0.3f);
    EXPECT_EQ(lamp->mGroups.size(), 1u);
    ASSERT_NE(Group("default"), nullptr);
    // The test stores no groups on the lamp: the single name in the module's default set is what
    // puts it in "default".
    EXPECT_TRUE(Group("default")->HasLight(lamp));
    // White at intensity 1, dimmer 1: the effective colour is white, correction 0.
    EXPECT_FLOAT_EQ(lamp->mEffectiveColor.r, 1.0f);
    EXPECT_FLOAT_EQ(lamp->mEffectiveColor.a, 0.0f);
}

TEST(LightInstanceDescription, ListsTheAgentFirstThenTheStoredMembers) {
    MetaClassDescription* type = GetTypeDescription<LightInstance>();
    const std::vector<String> expected = {
        "mpAgent",        "mColor",          "mIntensity",         "mDiffuseIntensity",     "mSpecularIntensity",
        "mCellBand0Color", "mCellBand1Color", "mCellBand2Color",     "mCellBand3Color",       "mNPRSpecularIntensity",
        "mCellBlendMode", "mCellBlendWeight", "mMaxDistance",       "mDimmer",               "mColorCorrection",
        "mLightType",     "mGroups",          "mbDynamicOnLightMap", "mLightBlendMask"};
    // The comparison covers order as well as names. Members such as mbTurnedOn and mMinDistance
    // exist on the light but are not in the described list.
    EXPECT_EQ(layouttest::MemberNames(type), expected);
    // The agent is described as a reference the stream never writes.
    EXPECT_EQ(type->mpFirstMember->mpMemberDesc, GetTypeDescription<Ptr<PtrBase>>());
}

TEST_F(LightInstances, KeysAreStoredWithTheirClamps) {
    // The lower limit sits just above -1: -5 is stored as -0.999999, while values inside the range
    // pass unchanged. The gap to -1 is about 17 float steps, more than the 4 that EXPECT_FLOAT_EQ
    // tolerates, so a clamp to exactly -1 would fail.
    struct Case {
        float mWrap, mStoredWrap;
    } const wraps[] = {{-5.0f, -0.999999f}, {-0.5f, -0.5f}, {0.25f, 0.25f}};
    LightInstance* lamp = ModuleOf<LightInstance>("lamp");
    for (const Case& c : wraps) {
        Set("lamp", "Light Wrap Around", c.mWrap);
        EXPECT_FLOAT_EQ(lamp->mWrapAround, c.mStoredWrap) << c.mWrap;
    }
    // The stored count stays within 1 to 10: 0 and -3 rise to 1, 11 and 400 drop to 10, and both
    // limits are themselves accepted.
    struct Cascades {
        int32_t mValue, mStored;
    } const cascades[] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {10, 10}, {11, 10}, {400, 10}};
    for (const Cascades& c : cascades) {
        Set("lamp", "Light Shadow Cascades", c.mValue);
        EXPECT_EQ(lamp->mShadowCascades, c.mStored) << c.mValue;
    }
}

TEST_F(LightInstances, TheEffectiveColourBlendsFromDarkByTheDimmer) {
    LightInstance* lamp = ModuleOf<LightInstance>("lamp");
    Set("lamp", "Light Intensity", 3.0f);
    Set("lamp", "Light Dimmer", 0.5f);
    // The light is still white and its dark colour adds nothing yet, so each channel is 1 * 0.5 *
    // 3 = 1.5.
    for (float channel : {lamp->mEffectiveColor.r, lamp->mEffectiveColor.g, lamp->mEffectiveColor.b})
        EXPECT_FLOAT_EQ(channel, 1.5f);
    // Dimmer 0: the linearised dark colour times the intensity.
    Set("lamp", "Light Color Dark", Color(0.5f, 0.0f, 1.0f, 1.0f));
    Set("lamp", "Light Dimmer", 0.0f);
    // 0.5 to the power 2.2 is about 0.218, and times 3 about 0.653. Channels 0 and 1 are unchanged
    // by the power, so green and blue can be checked against plain 0 and 3.
    EXPECT_NEAR(lamp->mEffectiveColor.r, std::pow(0.5f, 2.2f) * 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(lamp->mEffectiveColor.g, 0.0f);
    EXPECT_FLOAT_EQ(lamp->mEffectiveColor.b, 3.0f);
    Set("lamp", "Light Color Correction", 0.75f);
    // The alpha of the effective colour carries the colour correction, not an opacity.
    EXPECT_FLOAT_EQ(lamp->mEffectiveColor.a, 0.75f);
    // The same colour again does nothing at all.
    lamp->mEffectiveColor = Color(9.0f, 9.0f, 9.0f, 9.0f);
    // The 9s are a marker no computation here would produce. Storing an equal colour must leave
    // them in place, whereas a recomputation would overwrite them.
    Set("lamp", "Light Color Dark", Color(0.5f, 0.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(lamp->mEffectiveColor.r, 9.0f);
}

TEST_F(LightInstances, DirectionalLightsLieFarBehindTheirNode) {
    LightInstance* sun = ModuleOf<LightInstance>("sun");
    Node* node = Find("sun")->GetNode();
    node->SetWorldPosition(Vector3(1.0f, 2.0f, 3.0f), true);
    // The node faces +z, so 1000 units behind it is z = 3 - 1000 = -997 for the three directional
    // kinds. The other named kinds sit at the node itself, and the unnamed kind 11 reports the
    // origin wherever the node is.
    struct Case {
        int32_t mType;
        Vector3 mPosition;
    } const cases[] = {
        {LightType::eLightType_Directional, Vector3(1.0f, 2.0f, -997.0f)},
        {LightType::eLightType_DirectionalShadows, Vector3(1.0f, 2.0f, -997.0f)},
        {LightType::eLightType_DirectionalSceneShadows, Vector3(1.0f, 2.0f, -997.0f)},
        {LightType::eLightType_Point, Vector3(1.0f, 2.0f, 3.0f)},
        {LightType::eLightType_GoboColor, Vector3(1.0f, 2.0f, 3.0f)},
        {LightType::eLightType_LightmapSpecular, Vector3(1.0f, 2.0f, 3.0f)},
        {11, Vector3(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        Set("sun", "Light Type", Kind(c.mType));
        const Vector3 position = sun->GetPosition();
        EXPECT_NEAR(position.x, c.mPosition.x, 1e-3f) << c.mType;
        EXPECT_NEAR(position.y, c.mPosition.y, 1e-3f) << c.mType;
        EXPECT_NEAR(position.z, c.mPosition.z, 1e-3f) << c.mType;
    }
    EXPECT_NEAR(sun->GetDirection().z, 1.0f, 1e-6f);
}

TEST_F(LightInstances, GroupsAreJoinedByNameAndMadeWhenMissing) {
    LightInstance* lamp = ModuleOf<LightInstance>("lamp");
    LightInstance* sun = ModuleOf<LightInstance>("sun");
    // The new set replaces the old one, so the lamp leaves "default" as well as joining "a" and
    // "b", neither of which existed before.
    Set("lamp", "Light Groups", GroupNames({"a", "b"}));
    EXPECT_FALSE(Group("default")->HasLight(lamp));
    ASSERT_NE(Group("a"), nullptr);
    ASSERT_NE(Group("b"), nullptr);
    EXPECT_TRUE(Group("a")->HasLight(lamp));
    Set("sun", "Light Groups", GroupNames({"a"}));
    // Lights are listed in the order they joined, which the rejoin check below depends on.
    EXPECT_EQ(Group("a")->GetLights(), (std::vector<LightInstance*>{lamp, sun}));
    // No equality test: the same set again leaves and rejoins, at the end of each group.
    lamp->SetGroups(lamp->mGroups);
    // Leaving turns {lamp, sun} into {sun}, and rejoining appends the lamp. In "b" the lamp is
    // alone, so its order cannot change.
    EXPECT_EQ(Group("a")->GetLights(), (std::vector<LightInstance*>{sun, lamp}));
    EXPECT_EQ(Group("b")->GetLights(), (std::vector<LightInstance*>{lamp}));
    // A destroyed light leaves every group.
    ASSERT_TRUE(mpScene->DeleteAgentInfo(Symbol("lamp")));
    EXPECT_EQ(Group("a")->GetLights(), (std::vector<LightInstance*>{sun}));
    EXPECT_TRUE(Group("b")->GetLights().empty());
}

TEST_F(LightInstances, TheSummaryFollowsKindsAndOnlyKindChangesMakeItStale) {
    LightGroup* group = Group("default");
    LightInstance* sun = ModuleOf<LightInstance>("sun");
    // mSunBits is the sun's share of the summary. A shadow gobo gives 0x10 for its kind and a
    // further 0x20 only while turned on, whereas a simple point light gives 0x2 even when off.
    // Kind 12 adds nothing. With the lamp's 0x2, the first case reads 0x30 | 0x2 = 0x32.
    struct Case {
        int32_t mType;
        bool mbOn;
        uint32_t mSunBits;
    } const cases[] = {
        {LightType::eLightType_GoboShadows, true, 0x30}, {LightType::eLightType_GoboShadows, false, 0x10},
        {LightType::eLightType_Directional, true, 0x4},  {LightType::eLightType_LocalAmbient, true, 0x8},
        {LightType::eLightType_PointSimple, false, 0x2}, {12, true, 0x0},
    };
    for (const Case& c : cases) {
        Set("sun", "Light Type", Kind(c.mType));
        Set("sun", "Light Turned On", c.mbOn);
        // The lamp is a point light: bit 1 always.
        EXPECT_EQ(group->GetLightSummary(), c.mSunBits | 0x2u) << c.mType << " " << c.mbOn;
    }
    Set("sun", "Light Type", Kind(LightType::eLightType_GoboShadows));
    Set("sun", "Light Turned On", true);
    EXPECT_TRUE(group->HasShadowLights());
    EXPECT_TRUE(group->HasActiveShadowLights());
    EXPECT_TRUE(group->HasPointLights());
    // An active shadow light alone does not make this true, so it is not interchangeable with
    // HasActiveShadowLights.
    EXPECT_FALSE(group->NeedsShadows());
    EXPECT_TRUE(sun->IsActiveShadowLight());

    // Colour, spot texture and shadow keys leave the summary valid and the scene's lights as
    // they were.
    Settle();
    // The flag has just been cleared, so if it were set after these three stores, one of them must
    // have raised it.
    Set("sun", "Light Color", Color(0.2f, 0.4f, 0.6f, 1.0f));
    Set("sun", "Light Spot Texture Scale", Vector2(2.0f, 2.0f));
    Set("sun", "Light Shadow Bias", 0.7f);
    EXPECT_FALSE(mpScene->AreLightsDirty());
    EXPECT_EQ(group->GetLightSummary() & LightGroup::kSummaryStale, 0u);
    // The sun was on, so this is a real change. It alters the summary bits, and that reaches the
    // scene as changed lights.
    Set("sun", "Light Turned On", false);
    EXPECT_TRUE(mpScene->AreLightsDirty());
}

TEST_F(LightInstances, GroupsHoldALightOncePerJoin) {
    LightInstance* lamp = ModuleOf<LightInstance>("lamp");
    // Passing true makes the missing group. The lamp is then added directly, without the name
    // appearing in its own mGroups.
    LightGroup* group = mpScene->GetLightGroupInstance(Symbol("twice"), true);
    group->AddLight(lamp);
    group->AddLight(lamp);
    EXPECT_EQ(group->GetLights().size(), 2u);
    // The lamp is a point light, so neither join lists it as a shadow caster.
    EXPECT_EQ(group->GetShadowCasters().size(), 0u);
    // One removal takes out both entries, so joins are not counted against removals.
    group->RemoveLight(lamp);
    EXPECT_TRUE(group->GetLights().empty());
    // Clears whatever the joins and the removal above left in the flag, so that the next check
    // sees only the second, empty removal.
    Settle();
    group->RemoveLight(lamp);  // not in the group: no change
    EXPECT_FALSE(mpScene->AreLightsDirty());
}

// A light source's "enum Light Type = <n>" (the game-data tool's statement) stores the number
// in the inherited type's one named-value member; other words are refused.
TEST(LightTypeStatement, TheNumberGoesIntoTheLightType) {
    PropertySet set;
    // The key has to be present first, because the statement takes the value's type from it.
    // "Light Size" below is refused for want of such a key.
    set.SetKeyValue(Symbol("Light Type"), LightType());
    std::string error;
    ASSERT_TRUE(ApplyPropertySetStatement("enum Light Type = 3", set, &error)) << error;
    const LightType* type = set.GetKeyValue<LightType>(Symbol("Light Type"), false);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->mLightType, LightType::eLightType_DirectionalShadows);
    // The key exists here, so the refusal is due to the word: even a kind has to be given as its
    // number.
    EXPECT_FALSE(ApplyPropertySetStatement("enum Light Type = shadows", set, &error));
    EXPECT_FALSE(ApplyPropertySetStatement("enum Light Size = 3", set, &error));  // no such key inherited
}
