// The light-probe module's settings on agents of an open scene, and the empty environment
// tile defaults.
#include <gtest/gtest.h>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/lighting/modules/EnvironmentTile.h"
#include "render/lighting/modules/LightProbe.h"
#include "scene/SceneTestGame.h"

namespace {

// Opens a scene of two agents, one of which lists the light-probe module file as a parent, and
// checks what reaches the probe attached to that agent's node. Set-up installs the module and
// creates its default properties before the scene is written and opened, then runs one frame. The
// first test follows property changes through the pending callbacks into the probe's fields; the
// last reads a cached property set directly.
class LightProbeModule : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        LightProbe::InstallModule();
        LightProbe::CreateModuleProps(CachedSet(LightProbe::kModuleFile));
        Scene cellar;
        cellar.mName = "cellar";
        AddRecord(cellar, "probe", {LightProbe::kModuleFile})
            ->mAgentSceneProps.SetKeyValue(Symbol("LightProbe - Lightmap Resolution Scale"), 2.0f);
        AddRecord(cellar, "guy", {});
        WriteScene(cellar, "cellar.scene");
        Scene::RequestOpen(ResourceAddress(String("cellar.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(LightProbe::kModuleFile, 0, nullptr);
    }
    // Gives null both for an agent that is not found and for one whose node carries no probe.
    static LightProbe* ProbeOf(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<LightProbe>(Symbol()) : nullptr;
    }
};

}  // namespace

TEST_F(LightProbeModule, InheritingAgentsGetAProbeThatStoresEveryKey) {
    EXPECT_EQ(ProbeOf("guy"), nullptr);
    LightProbe* probe = ProbeOf("probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->mExtentsMin, Vector3(-1.0f, -1.0f, -1.0f));
    EXPECT_EQ(probe->mExtentsMax, Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(probe->mLightmapResolutionScale, 2.0f);
    EXPECT_FALSE(probe->mbEnableProbes);
    Find("probe")->GetAgentProperties()->SetKeyValue(Symbol("LightProbe - Enable Probes"), true);
    // The change reaches the probe through a pending callback, so the field is read after the
    // flush.
    PropertySet::FlushPendingCallbacks();
    EXPECT_TRUE(probe->mbEnableProbes);
    probe->ClearAgent();
    // The field holds true here, so writing false would show if a callback still reached the
    // probe.
    Find("probe")->GetAgentProperties()->SetKeyValue(Symbol("LightProbe - Enable Probes"), false);
    PropertySet::FlushPendingCallbacks();
    EXPECT_TRUE(probe->mbEnableProbes);  // no callbacks after detaching
    EXPECT_EQ(probe->GetAgent(), nullptr);
}

TEST_F(LightProbeModule, TheEnvironmentTileDefaultsHaveNoKeys) {
    PropertySet& set = CachedSet(EnvironmentTile::kModuleFile);
    EnvironmentTile::CreateModuleProps(set);
    EXPECT_EQ(set.GetNumKeys(false), 0);
}
