// The light agent modules on agents of an open scene: how they attach, the registry lists they
// stand in, the environment light's key handlers, tiles, environments and probes, and that
// nothing stays listed once agents or scenes are gone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/prefs/GamePreferences.h"
#include "render/core/RenderObjectInterface.h"
#include "render/features/RenderFeatures.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/modules/CascadeShadowState.h"
#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/modules/LightModulesTestSupport.h"

namespace {

// Every test starts from the same opened scene, "quay". Its agents carry fixed sets of modules, so
// the counts expected below (three tiles, three environments, two probes) follow from the records
// added in SetUp and change if a record is added there.
class LightModules : public LightModuleGame {
protected:
    void SetUp() override {
        // The base SetUp has to run first: it puts the module defaults into the handle cache, and
        // the parents added below refer to those sets by handle.
        LightModuleGame::SetUp();
        // A class set two levels above the module's: lamps inherit it through "lamp".
        CachedSet("lamp_base.prop").AddParent(SetHandle(EnvironmentLight::kModuleFile), false, true, false, false);
        CachedSet("lamp.prop").AddParent(SetHandle("lamp_base.prop"), false, true, false, false);
        Scene quay;
        K3LightSceneInternalData baked;
        baked.mStationaryLightCount = 3;
        baked.mBakeVersion = 7;
        AddRecord(quay, "quay", {"module_scene.prop"})
            ->mAgentSceneProps.SetKeyValue(Symbol("LightEnv - Internal Data"), baked);
        AddRecord(quay, "spot", {"lamp.prop"});
        AddRecord(quay, "key", {EnvironmentLight::kModuleFile});
        // This agent has four modules at once, so it also counts in the tile, environment and
        // probe lists that later tests check.
        AddRecord(quay, "everything", {LightProbe::kModuleFile, EnvironmentTile::kModuleFile, EnvironmentLight::kModuleFile,
                                       Environment::kModuleFile});
        AddRecord(quay, "tile", {EnvironmentTile::kModuleFile});
        AddRecord(quay, "inner", {EnvironmentTile::kModuleFile});
        AddRecord(quay, "fogA", {Environment::kModuleFile})->mAgentSceneProps.SetKeyValue(Symbol("Env - Priority"), 3);
        AddRecord(quay, "fogB", {Environment::kModuleFile})->mAgentSceneProps.SetKeyValue(Symbol("Env - Priority"), 5);
        AddRecord(quay, "probe", {LightProbe::kModuleFile});
        AddRecord(quay, "crate", {});
        Open(quay, "quay");
        // The local quay is only the source that gets written out. The tests work on the scene
        // opened from that file, which is looked up by name. A failed ASSERT in SetUp keeps the
        // test body from running, so the bodies use mpScene and mpData without checking them.
        mpScene = Opened("quay");
        ASSERT_NE(mpScene, nullptr);
        mpData = mpScene->PeekLightingData();
        ASSERT_NE(mpData, nullptr);
    }

    // The list index each light stands in, or -1.
    int32_t ListOf(const char* agent) const {
        // The agent must exist and carry an EnvironmentLight, since its link is used without a
        // check. The first list that contains the link wins, so a light wrongly left in two lists
        // is reported under the lower index.
        const EnvironmentLight* light = ModuleOf<EnvironmentLight>(agent);
        for (int32_t index = 0; index < SceneLightingData::eList_Count; ++index)
            if (mpData->GetLightList(index).Contains(&light->mLink))
                return index;
        return -1;
    }

    Scene* mpScene = nullptr;
    SceneLightingData* mpData = nullptr;
};

}  // namespace

TEST_F(LightModules, AgentsGetTheModulesTheyInheritInTheFixedOrder) {
    EXPECT_NE(ModuleOf<EnvironmentLight>("spot"), nullptr);  // through a parent of a parent
    EXPECT_EQ(ModuleOf<EnvironmentLight>("crate"), nullptr);
    EXPECT_EQ(ModuleOf<LightProbe>("crate"), nullptr);
    struct Seen {
        std::vector<MetaClassDescription*> mTypes;
    } seen;
    // The callback is a plain function pointer and its lambda can capture nothing, so the result
    // vector travels through the user pointer.
    Find("everything")->GetNode()->ForEachObjData(
        [](void*, MetaClassDescription* type, void* user) { static_cast<Seen*>(user)->mTypes.push_back(type); }, &seen);
    const std::vector<MetaClassDescription*> expected = {GetTypeDescription<LightProbe>(), GetTypeDescription<EnvironmentTile>(),
                                                         GetTypeDescription<EnvironmentLight>(), GetTypeDescription<Environment>()};
    // The node may hold object data of other types, so only the four light modules are kept, in
    // the order the node reports them. A missing, doubled or misplaced module makes the two
    // vectors differ.
    std::vector<MetaClassDescription*> lightModules;
    for (MetaClassDescription* type : seen.mTypes)
        for (MetaClassDescription* wanted : expected)
            if (type == wanted)
                lightModules.push_back(type);
    EXPECT_EQ(lightModules, expected);
}

TEST_F(LightModules, TheRegistryReadsTheSceneBakeAndListsByTypeAndMobility) {
    EXPECT_EQ(mpData->GetStationaryLightCount(), 3);
    EXPECT_EQ(mpData->GetBakeVersion(), 7);
    EXPECT_EQ(mpData->GetCachedLightQuality(), 3);
    // Module defaults: point lights, stationary.
    EXPECT_EQ(ListOf("spot"), SceneLightingData::eList_Stationary);
    // The deltas in the table are measured from this count, taken while "spot" is still a local
    // light. Ambient and directional key lights are not local, which is why those steps expect one
    // less.
    const int32_t localBefore = mpData->GetLocalLightCount();

    struct Step {
        const char* mpWhat;
        int32_t mType, mMobility, mList, mLocalDelta;
    } const steps[] = {
        {"spot, static", LightEnvParams::eSpot, 0, SceneLightingData::eList_Static, 0},
        {"spot, moveable", LightEnvParams::eSpot, 2, SceneLightingData::eList_Moveable, 0},
        {"ambient", LightEnvParams::eAmbient, 2, SceneLightingData::eList_Ambient, -1},
        {"directional ambient", LightEnvParams::eDirectionalAmbient, 2, SceneLightingData::eList_Ambient, -1},
        {"directional key", LightEnvParams::eDirectionalKey, 1, SceneLightingData::eList_DirectionalKey, -1},
        {"point, stationary", LightEnvParams::ePoint, 1, SceneLightingData::eList_Stationary, 0},
    };
    // The steps run on one and the same light, so each also checks that it left the list of the
    // step before. The last step makes it a stationary point light again for the mobility checks
    // after the loop.
    for (const Step& step : steps) {
        Set("spot", "EnvLight - Type", Type(step.mType));
        Set("spot", "EnvLight - Mobility", Mobility(step.mMobility));
        EXPECT_EQ(ListOf("spot"), step.mList) << step.mpWhat;
        EXPECT_EQ(mpData->GetLocalLightCount(), localBefore + step.mLocalDelta) << step.mpWhat;
        // The lists up to eList_Moveable are the local ones. Summing their lengths checks the
        // separately reported local count against the lists themselves after each move.
        int32_t local = 0;
        for (int32_t index = 0; index <= SceneLightingData::eList_Moveable; ++index)
            local += mpData->GetLightList(index).mCount;
        EXPECT_EQ(local, mpData->GetLocalLightCount()) << step.mpWhat;
    }
    EXPECT_TRUE(mpData->HasLights());
    // Moveable lights leave their node free; stationary and static ones fix it.
    Set("spot", "EnvLight - Mobility", Mobility(2));
    // A static light registers one static listener on its node and a moveable one registers none,
    // so the change of mobility must also take the listener back.
    EXPECT_EQ(Find("spot")->GetNode()->GetStaticListenerCount(), 0);
    Set("spot", "EnvLight - Mobility", Mobility(0));
    EXPECT_EQ(Find("spot")->GetNode()->GetStaticListenerCount(), 1);
}

TEST_F(LightModules, AChangeNotifiesTheRecordsOfTheLightsGroupsOnly) {
    // There is one record for each of groups 0 to 5. Each record is attached to the registry,
    // which is how a light's change reaches it.
    K3LightEnvGroupInstance records[6];
    for (int32_t group = 0; group < 6; ++group)
        records[group].Attach(mpData, group);
    Set("key", "EnvLight - Type", Type(LightEnvParams::eDirectionalKey));
    // The mask sets bits 1, 4, 6 and 16. Only 1 and 4 have a record here, so the colour change
    // below must mark exactly those two; the higher bits must not spill onto another record.
    Set("key", "EnvLight - Groups", Groups(0x2 | 0x10 | 0x40 | 0x10000));
    // The type change above may already have marked records, so the flags are cleared to leave
    // only the effect of the colour.
    for (K3LightEnvGroupInstance& record : records)
        record.mDirtyFlags = 0;
    Set("key", "EnvLight - Color", Color(0.5f, 0.25f, 1.0f, 1.0f));
    for (int32_t group = 0; group < 6; ++group)
        EXPECT_EQ(records[group].mDirtyFlags != 0, group == 1 || group == 4) << group;

    // The groups themselves notify nobody; the same colour again neither.
    for (K3LightEnvGroupInstance& record : records)
        record.mDirtyFlags = 0;
    // The new mask covers all six records, so if the repeated colour still counted as a change,
    // every one of them would be marked.
    Set("key", "EnvLight - Groups", Groups(0x3F));
    Set("key", "EnvLight - Color", Color(0.5f, 0.25f, 1.0f, 1.0f));
    for (const K3LightEnvGroupInstance& record : records)
        EXPECT_EQ(record.mDirtyFlags, 0u);

    // A point light reaches only the records that chose it.
    Set("spot", "EnvLight - Groups", Groups(0x3F));
    // The entry is filled in by hand, as if record 2 had picked this light. The light is in all
    // six groups, yet only the record that holds it in its entries may be marked.
    records[2].mEntries[0].mpLight = ModuleOf<EnvironmentLight>("spot");
    records[2].mEntryCount = 1;
    Set("spot", "EnvLight - Intensity", 4.0f);
    for (int32_t group = 0; group < 6; ++group)
        EXPECT_EQ(records[group].mDirtyFlags != 0, group == 2) << group;
    // The records live on this stack frame and the registry outlives them, so they have to leave
    // it before they go out of scope.
    for (K3LightEnvGroupInstance& record : records)
        record.Detach(mpData);
}

TEST_F(LightModules, EnvironmentLightKeysAreClampedAndConverted) {
    // Each case writes one key and names, through a member pointer, the parameter field it must
    // end up in. The angle keys are in degrees and the fields in radians, with 0.017453292 as the
    // factor.
    struct Case {
        const char* mpKey;
        float mValue;
        float LightEnvParams::*mpField;
        float mStored;
    } const cases[] = {
        {"EnvLight - Distance Falloff", 0.0f, &LightEnvParams::mDistanceFalloff, 0.00001f},
        {"EnvLight - Distance Falloff", 50.0f, &LightEnvParams::mDistanceFalloff, 10.0f},
        {"EnvLight - Distance Falloff", 3.0f, &LightEnvParams::mDistanceFalloff, 3.0f},
        {"EnvLight - Spot Angle Outer", 200.0f, &LightEnvParams::mSpotAngleOuter, 179.0f * 0.017453292f},
        {"EnvLight - Spot Angle Outer", 0.0f, &LightEnvParams::mSpotAngleOuter, 0.1f * 0.017453292f},
        {"EnvLight - Spot Angle Inner", 90.0f, &LightEnvParams::mSpotAngleInner, 90.0f * 0.017453292f},
        {"EnvLight - Shadow Softness", -1.0f, &LightEnvParams::mShadowSoftness, 0.0f},
        {"EnvLight - Shadow Softness", 250.0f, &LightEnvParams::mShadowSoftness, 100.0f},
        {"EnvLight - Radius", 7.5f, &LightEnvParams::mRadius, 7.5f},
    };
    // This is a reference to the light's live parameters, so each Set in the loop is seen through
    // it without fetching the module again.
    const LightEnvParams& params = ModuleOf<EnvironmentLight>("spot")->GetParams();
    for (const Case& c : cases) {
        Set("spot", c.mpKey, c.mValue);
        EXPECT_FLOAT_EQ(params.*c.mpField, c.mStored) << c.mpKey << " " << c.mValue;
    }
    EXPECT_NEAR(179.0f * 0.017453292f, 3.1241f, 1e-4f);
    // The module's defaults arrived: 45 degrees outer, groups Group0, enabled, tile visible.
    const LightEnvParams& key = ModuleOf<EnvironmentLight>("key")->GetParams();
    EXPECT_FLOAT_EQ(key.mSpotAngleOuter, 45.0f * 0.017453292f);
    EXPECT_EQ(key.mGroups, 0x1u);
    EXPECT_EQ(key.mStateFlags, LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible |
                                   LightEnvParams::kStateEnabledGroup);
    // LOD Active keeps only its three quality bits; Enabled clears bit 0.
    K3LightEnvLOD lod;
    lod.mFlags = 0x20000 | 0x80000 | 0x1;
    Set("key", "EnvLight - LOD Active", lod);
    // The low three bits hold the other state flags and are masked out. Of the two high bits
    // written, 0x20000 stays and 0x80000 is dropped because it is not a quality bit.
    EXPECT_EQ(key.mStateFlags & ~0x7u, 0x20000u);
    Set("key", "EnvLight - Enabled", false);
    EXPECT_EQ(key.mStateFlags & LightEnvParams::kStateEnabled, 0u);
}

TEST_F(LightModules, ShadowStatesFollowTypeAndShadowType) {
    EnvironmentLight* light = ModuleOf<EnvironmentLight>("spot");
    Set("spot", "EnvLight - Type", Type(LightEnvParams::eSpot));
    // GetLightShadowState makes the state on demand when type and shadow type allow it, while
    // FindLightShadowState only reports one that already exists. Find is therefore used below to
    // see whether a state is gone without making a new one.
    EXPECT_EQ(light->GetLightShadowState(), nullptr);  // shadow type None: nothing made
    EXPECT_EQ(light->FindLightShadowState(), nullptr);
    Set("spot", "EnvLight - Shadow Type", ShadowType(EnumK3LightEnvShadowType::eDynamic));
    LightShadowState* state = light->GetLightShadowState();
    ASSERT_NE(state, nullptr);
    // A second call must return the same object, so the state is made once and then kept.
    EXPECT_EQ(light->GetLightShadowState(), state);
    EXPECT_EQ(light->GetCascadeShadowState(), nullptr);
    Set("spot", "EnvLight - Type", Type(LightEnvParams::eDirectionalKey));
    // The type change itself drops the old state. Find is asked before Get, so the null cannot
    // come from a later clean-up inside Get.
    EXPECT_EQ(light->FindLightShadowState(), nullptr);
    EXPECT_EQ(light->GetLightShadowState(), nullptr);
    CascadeShadowState* cascades = light->GetCascadeShadowState();
    ASSERT_NE(cascades, nullptr);
    // A newly made cascade state has no atlas tile yet; making the state does not reserve space.
    EXPECT_FALSE(cascades->mCascades[0].HasTile());
    Set("spot", "EnvLight - Shadow Type", ShadowType(EnumK3LightEnvShadowType::eNone));
    EXPECT_EQ(light->FindCascadeShadowState(), nullptr);
}

TEST_F(LightModules, BakedLightsAreNotCreatedWhileTheSceneBakes) {
    RenderFeatures::Create();
    RenderFeatures::SetTechniqueLevel(1);
    // The cases below mean something only while the bake is active, so this is asserted before the
    // loop.
    ASSERT_TRUE(EnvironmentLight::IsLightBakeActive(mpScene));
    // A stationary light is left out as baked when its LOD has the medium bit, but is still
    // created with the high bit or with no bit. A static light is left out even with no LOD bits
    // at all.
    struct Case {
        const char* mpName;
        int32_t mMobility;
        uint32_t mLOD;
        bool mbCreated;
    } const cases[] = {
        {"stationary_medium", EnumK3LightEnvMobility::eStationary, K3LightEnvLOD::kMedium, false},
        {"stationary_high", EnumK3LightEnvMobility::eStationary, K3LightEnvLOD::kHigh, true},
        {"stationary_none", EnumK3LightEnvMobility::eStationary, 0, true},
        {"static_none", EnumK3LightEnvMobility::eStatic, 0, false},
    };
    Agent* agent = Find("key");
    for (const Case& c : cases) {
        // The module attached at scene opening or by the case before has to go first; otherwise
        // the check after CreateForAgent could find the old one.
        agent->GetNode()->RemoveAllObjData();
        K3LightEnvLOD lod;
        lod.mFlags = c.mLOD;
        // The values go into both property sets, so the outcome does not depend on which one is
        // read. The runtime set may be null and is then skipped.
        for (PropertySet* props : {agent->GetAgentProperties(), agent->GetRuntimeProperties()}) {
            if (props == nullptr)
                continue;
            props->SetKeyValue(Symbol("EnvLight - LOD Active"), lod);
            props->SetKeyValue(Symbol("EnvLight - Mobility"), Mobility(c.mMobility));
        }
        PropertySet::FlushPendingCallbacks();
        EXPECT_EQ(EnvironmentLight::IsBakedForAgent(agent), !c.mbCreated) << c.mpName;
        EnvironmentLight::CreateForAgent(agent, SetHandle(EnvironmentLight::kModuleFile));
        EXPECT_EQ(agent->GetNode()->GetObjData<EnvironmentLight>(Symbol()) != nullptr, c.mbCreated) << c.mpName;
    }
    // The technique level and the features are global, so they are put back before the test ends;
    // otherwise later tests would run with the bake active.
    RenderFeatures::SetTechniqueLevel(0);
    RenderFeatures::Destroy();
}

TEST_F(LightModules, NodesFindTheNearestTileAboveThem) {
    Node* tile = Find("tile")->GetNode();
    Node* inner = Find("inner")->GetNode();
    Node* spot = Find("spot")->GetNode();
    Node* crate = Find("crate")->GetNode();
    EnvironmentTile* outerTile = ModuleOf<EnvironmentTile>("tile");
    EnvironmentTile* innerTile = ModuleOf<EnvironmentTile>("inner");
    crate->AttachTo(tile, true, true);
    spot->AttachTo(crate, true, true);
    EXPECT_EQ(EnvironmentTile::FindForNode(spot), outerTile);  // two levels below
    // The chain is now spot, crate, inner, tile from the bottom up. The walk upwards has to stop
    // at inner and not go on to the outer tile.
    inner->AttachTo(tile, true, true);
    crate->AttachTo(inner, true, true);
    EXPECT_EQ(EnvironmentTile::FindForNode(spot), innerTile);  // the nearer of two
    // A light on the tile agent itself is not inside its own tile.
    EXPECT_EQ(EnvironmentTile::FindForNode(inner->GetParent()), outerTile);
    EXPECT_EQ(EnvironmentTile::FindForNode(nullptr), nullptr);
    // A marked node without a tile is passed over.
    crate->SetFlags(Node::kReportsSource);
    EXPECT_EQ(EnvironmentTile::FindForNode(spot), innerTile);
    crate->ClearFlags(Node::kReportsSource);

    // A light follows the tile above its node whenever its node is re-parented, and that
    // tile agent's visibility.
    EnvironmentLight* light = ModuleOf<EnvironmentLight>("spot");
    // The light keeps the tile found when its own node was last attached. Moving crate under inner
    // did not attach spot anew, so the light still names the outer tile while FindForNode already
    // returns the inner one.
    EXPECT_EQ(light->GetTile(), outerTile);  // the tile found when the node was attached
    spot->AttachTo(inner, true, true);
    EXPECT_EQ(light->GetTile(), innerTile);
    Set("inner", "Runtime: Visible", false);
    EXPECT_EQ(light->GetParams().mStateFlags & LightEnvParams::kStateTileVisible, 0u);
    Set("inner", "Runtime: Visible", true);
    EXPECT_NE(light->GetParams().mStateFlags & LightEnvParams::kStateTileVisible, 0u);
    // The tile is hidden again before it is removed, so the visible flag found afterwards can only
    // come from the light leaving the tile.
    Set("inner", "Runtime: Visible", false);

    // Removing the tile detaches its node's children: the light leaves it and shows again.
    inner->RemoveAllObjData();
    EXPECT_EQ(crate->GetParent(), nullptr);
    EXPECT_EQ(spot->GetParent(), nullptr);
    EXPECT_EQ(light->GetTile(), nullptr);
    EXPECT_NE(light->GetParams().mStateFlags & LightEnvParams::kStateTileVisible, 0u);
    // The mark goes away with the module, so later searches no longer stop to look at this node.
    EXPECT_EQ(inner->GetFlags() & Node::kReportsSource, 0);
    // There were three tiles at first: "everything", "tile" and "inner".
    EXPECT_EQ(mpData->GetEnvironmentTiles().mCount, 2);  // "everything" and "tile"
    // An agent destroyed under a tile hands its children to its parent: the light is in the
    // outer tile then.
    inner->AttachTo(tile, true, true);
    spot->AttachTo(inner, true, true);
    ASSERT_TRUE(mpScene->DeleteAgentInfo(Symbol("inner")));
    EXPECT_EQ(spot->GetParent(), tile);
    EXPECT_EQ(light->GetTile(), outerTile);
}

TEST_F(LightModules, RenderObjectsFollowTheirTilesVisibility) {
    EnvironmentTile* tile = ModuleOf<EnvironmentTile>("tile");
    Set("tile", "Runtime: Visible", false);
    // The object is made while the tile is hidden, so SetEnvironmentTile has to read the tile's
    // present visibility and cannot wait for the next change of the key.
    RenderObjectInterface object(mpScene, RenderObjectInterface::kCategoryMesh, 0);
    object.SetEnvironmentTile(tile);
    EXPECT_FALSE(object.IsCategoryVisible());  // hidden at once
    EXPECT_EQ(object.mRenderChangeCount, 1);
    object.SetEnvironmentTile(tile);
    EXPECT_EQ(object.mRenderChangeCount, 1);  // the same tile: no change
    Set("tile", "Runtime: Visible", true);
    EXPECT_TRUE(object.IsCategoryVisible());
    Set("tile", "Runtime: Visible", false);
    // The object leaves the tile while the tile is hidden, so leaving must undo the hiding by
    // itself.
    object.SetEnvironmentTile(nullptr);
    EXPECT_TRUE(object.IsCategoryVisible());
    // The count stands at two after the attachment, the two visibility changes and the detachment.
    // Attaching the tile is counted in mRenderChangeCount instead.
    EXPECT_EQ(object.mRenderParamChangeCount, 2);
    // The old tile's key is toggled after the object has left. If the object were still registered
    // there, the last change would hide it again.
    Set("tile", "Runtime: Visible", true);
    Set("tile", "Runtime: Visible", false);
    EXPECT_TRUE(object.IsCategoryVisible());  // no callback left on the old tile's agent
}

TEST_F(LightModules, ARemovedTileIsForgottenByEveryLightAndObjectInIt) {
    Node* tile = Find("tile")->GetNode();
    Node* crate = Find("crate")->GetNode();
    Node* spot = Find("spot")->GetNode();
    crate->AttachTo(tile, true, true);
    spot->AttachTo(crate, true, true);
    EnvironmentLight* light = ModuleOf<EnvironmentLight>("spot");
    ASSERT_EQ(light->GetTile(), ModuleOf<EnvironmentTile>("tile"));
    Set("tile", "Runtime: Visible", false);
    RenderObjectInterface object(mpScene, RenderObjectInterface::kCategoryMesh, 0);
    object.SetEnvironmentTile(ModuleOf<EnvironmentTile>("tile"));
    ASSERT_FALSE(object.IsCategoryVisible());
    // The light is a grandchild of the tile's node: only the crate is detached.
    tile->RemoveAllObjData();
    EXPECT_EQ(crate->GetParent(), nullptr);
    EXPECT_EQ(spot->GetParent(), crate);
    // The light's own parent did not change, so it cannot learn of the removal from being
    // re-parented. The tile has to release lights at any depth below it, not just those on direct
    // children.
    EXPECT_EQ(light->GetTile(), nullptr);
    EXPECT_NE(light->GetParams().mStateFlags & LightEnvParams::kStateTileVisible, 0u);
    EXPECT_EQ(object.GetEnvironmentTile(), nullptr);
    // The agent's visible key is still false here. The object shows again because its tile is
    // gone, not because the key changed.
    EXPECT_TRUE(object.IsCategoryVisible());
}

TEST_F(LightModules, EnvironmentsArePickedByPriorityThenAttachOrder) {
    std::vector<std::string> order;
    // Environments are listed in the order they attached, which here is the order of the records
    // in SetUp. ChooseForGroup relies on it to settle ties.
    for (const SceneLightingLink* at = mpData->GetEnvironments().mpFirst; at != nullptr; at = at->mpNext)
        order.push_back(SceneLightingData::GetEnvironment(at)->GetAgent()->GetName().c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"everything", "fogA", "fogB"}));
    EXPECT_EQ(Environment::ChooseForGroup(*mpData, 0), ModuleOf<Environment>("fogB"));  // 5 beats 3 and 0
    Set("fogB", "Env - Enabled", false);
    // A disabled environment is passed over whatever its priority, so 3 now wins although the
    // entry with 5 is still listed.
    EXPECT_EQ(Environment::ChooseForGroup(*mpData, 0), ModuleOf<Environment>("fogA"));
    Set("fogA", "Env - Priority", 0);
    EXPECT_EQ(Environment::ChooseForGroup(*mpData, 0), ModuleOf<Environment>("everything"));  // a tie: the first
    // By default none of the environments is in group 3, so there is nothing to choose and the
    // result is null.
    EXPECT_EQ(Environment::ChooseForGroup(*mpData, 3), nullptr);
    // 0x8 is bit 3, the mask of group 3. fogA has priority 0 by now and still wins, being the only
    // candidate.
    Set("fogA", "Env - Groups", Groups(0x8));
    EXPECT_EQ(Environment::ChooseForGroup(*mpData, 3), ModuleOf<Environment>("fogA"));
    const Environment* fog = ModuleOf<Environment>("fogA");
    EXPECT_FLOAT_EQ(fog->mFogKeyLightPower, 8.0f);
    EXPECT_EQ(fog->mFlags, Environment::kEnabled);
    Set("fogA", "Env - Fog Enabled", true);
    EXPECT_EQ(fog->mFlags, Environment::kEnabled | Environment::kFogEnabled);
}

TEST_F(LightModules, ProbesKeepTheirDefaultsAndJoinAndLeaveWithTheirAgent) {
    LightProbe* probe = ModuleOf<LightProbe>("probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->mExtentsMin, Vector3(-1.0f, -1.0f, -1.0f));
    EXPECT_EQ(probe->mExtentsMax, Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(probe->mLightmapResolutionScale, 1.0f);
    EXPECT_TRUE(mpData->GetLightProbes().Contains(&probe->mLink));
    // The two are "everything" and "probe".
    EXPECT_EQ(mpData->GetLightProbes().mCount, 2);
    Set("probe", "LightProbe - Extents Min", Vector3(5.0f, 5.0f, 5.0f));  // min above max is kept
    EXPECT_EQ(probe->mExtentsMin, Vector3(5.0f, 5.0f, 5.0f));
    // The probe pointer is dead after this line; only the list's count is looked at.
    ASSERT_TRUE(mpScene->DeleteAgentInfo(Symbol("probe")));
    EXPECT_EQ(mpData->GetLightProbes().mCount, 1);
    // A probe without an agent keeps zero extents, so the -1 to 1 box checked above comes from the
    // defaults set through the agent's keys and not from the constructor.
    LightProbe unattached;
    EXPECT_EQ(unattached.mExtentsMax, Vector3(0.0f, 0.0f, 0.0f));
}

TEST_F(LightModules, EachModuleWritesItsDefaultsFile) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol("<Game>/"));
    ASSERT_TRUE(location);
    // Each row pairs a module's writer with its file, the number of keys it must write and one
    // sample value. The counts are exact, so adding or removing a default key means changing the
    // row too.
    struct Case {
        void (*mpWrite)(Ptr<ResourceConcreteLocation>&);
        const char* mpFile;
        int32_t mKeys;
        const char* mpFloatKey;  // one float default of the set, or null
        float mFloat;
    };
    const Case cases[] = {
        {&EnvironmentLight::CreateModuleProperties, "module_env_light.prop", 28, "EnvLight - Distance Falloff", 2.0f},
        {&EnvironmentTile::CreateModuleProperties, "module_env_tile.prop", 0, nullptr, 0.0f},
        {&CinematicLight::CreateModuleProperties, "module_cin_light.prop", 11, "CinLight - Shadow Intensity", 1.0f},
        {&CinematicLightRig::CreateModuleProperties, "module_cin_lightrig.prop", 8, "CinRig - Shadow Max Distance", 10.0f},
        {&Environment::CreateModuleProperties, "module_environment.prop", 16, "Env - Fog KeyLight Power", 8.0f},
        {&LightProbe::CreateModuleProperties, "module_lightprobe.prop", 6, "LightProbe - Lightmap Resolution Scale", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpFile);
        c.mpWrite(location);
        PropertySet written;
        // The file is read back into an empty set, so the checks cover what was really stored and
        // not a cached copy of the defaults.
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol(c.mpFile), &written));
        EXPECT_EQ(written.GetNumKeys(false), c.mKeys);
        if (c.mpFloatKey != nullptr) {
            const float* value = written.GetKeyValue<float>(Symbol(c.mpFloatKey));
            ASSERT_NE(value, nullptr);
            // Exact comparison works because the sample values 1, 2, 8 and 10 have an exact float
            // form.
            EXPECT_EQ(*value, c.mFloat);
        }
    }
}

TEST_F(LightModules, DestroyedAgentsLeaveEveryListAndTheirKeys) {
    struct Case {
        const char* mpName;
        int32_t mType, mMobility;
    } const cases[] = {
        {"p0", LightEnvParams::ePoint, 0},          {"s1", LightEnvParams::eSpot, 1},
        {"s2", LightEnvParams::eSpot, 2},           {"k", LightEnvParams::eDirectionalKey, 1},
        {"a", LightEnvParams::eAmbient, 2},         {"da", LightEnvParams::eDirectionalAmbient, 0},
    };
    Agent* agent = Find("key");
    PropertySet* props = agent->GetAgentProperties();
    agent->GetNode()->RemoveAllObjData();
    // The count is taken after the agent's own light was removed, so it is the level to return to
    // once each case's light has come and gone.
    const int32_t before = mpData->GetLocalLightCount();
    for (const Case& c : cases) {
        // A fresh light is made for each case from keys that still hold the values of the case
        // before, so type and mobility are set again each time.
        EnvironmentLight::CreateForAgent(agent, SetHandle(EnvironmentLight::kModuleFile));
        Set("key", "EnvLight - Type", Type(c.mType));
        Set("key", "EnvLight - Mobility", Mobility(c.mMobility));
        EnvironmentLight* light = ModuleOf<EnvironmentLight>("key");
        ASSERT_NE(light, nullptr) << c.mpName;
        EXPECT_EQ(ListOf("key"), SceneLightingData::GetLightListIndex(c.mType, c.mMobility)) << c.mpName;
        // The node lets the module go, as when its agent is destroyed.
        agent->GetNode()->RemoveAllObjData();
        // The light is gone by now and its pointer serves only as an address to compare. All lists
        // are walked, not just the expected one, to catch a link left in a list the light passed
        // through on the way.
        for (int32_t index = 0; index < SceneLightingData::eList_Count; ++index)
            for (const SceneLightingLink* at = mpData->GetLightList(index).mpFirst; at != nullptr; at = at->mpNext)
                EXPECT_NE(at->mpOwner, static_cast<void*>(light)) << c.mpName;
        // False means that no callback was left to remove, so the light had already taken its
        // handlers off the agent's keys.
        EXPECT_FALSE(props->RemoveCallbackFromKeys(light, Symbol())) << c.mpName;
    }
    EXPECT_EQ(mpData->GetLocalLightCount(), before);
    // A destroyed agent takes its light out of the lists too.
    const int32_t stationary = mpData->GetLightList(SceneLightingData::eList_Stationary).mCount;
    ASSERT_TRUE(mpScene->DeleteAgentInfo(Symbol("spot")));
    EXPECT_EQ(mpData->GetLightList(SceneLightingData::eList_Stationary).mCount, stationary - 1);
}

TEST_F(LightModules, ClosingTheSceneLeavesNoRegistry) {
    const int32_t before = SceneLightingData::GetLiveCount();
    // The record outlives the registry it is attached to. Closing the scene must therefore detach
    // it, or it would keep pointing at a registry that no longer exists.
    K3LightEnvGroupInstance record;
    record.Attach(mpData, 2);
    Scene::RemoveAll();
    // Only one registry goes, that of "quay". mpScene and mpData are dangling from here on and
    // must not be used.
    EXPECT_EQ(SceneLightingData::GetLiveCount(), before - 1);
    EXPECT_FALSE(record.IsAttached());
}

TEST(SceneLightingDataAlone, WithoutBakedDataTheAtlasesAreEmpty) {
    // This runs without the game fixture: the scene is never opened and has no agents, so the
    // registry finds no baked record and has to fall back to empty values.
    Scene scene("bare");
    SceneLightingData data(&scene);
    for (int32_t quality = 0; quality < 3; ++quality)
        EXPECT_EQ(data.GetStaticShadowAtlas(quality).GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(data.GetStationaryLightCount(), 0);
    EXPECT_FALSE(data.HasLights());
    // A type that belongs to no list gives -1, so callers must check the index before using it.
    EXPECT_EQ(SceneLightingData::GetLightListIndex(7, 0), -1);
    EXPECT_EQ(SceneLightingData::GetLightListIndex(LightEnvParams::eSpot, 2), SceneLightingData::eList_Moveable);
}
