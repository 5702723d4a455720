// The scripts' view of emitters: live count and spawn counter of an agent's emitter.
#include <gtest/gtest.h>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "particles/ParticleTypes.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/properties/ParticleProperties.h"
#include "render/overlay/ParticleSprite.h"
#include "particles/registry/SceneEffectsData.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/base/SceneEffectsHooks.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"

namespace {

// The scene "harbour" with a burst emitter "flare" (20 particles at once) and an agent "guy"
// without one.
class ScriptParticleFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        Particles_RegisterTypes();
        ParticleRegistry_Install();
        // The record "flare" below lists this module set, so it has to be in the cache and filled
        // before the scene opens.
        PropertySet& module = CachedSet(ParticleEmitter::kModuleFile);
        ParticleEmitter::CreateModuleProps(module);
        auto* properties = new ParticleProperties();
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol("flare.particle")), properties, GetTypeDescription<ParticleProperties>());
        // Without this the cache could purge the properties. They are made in memory here and the
        // test writes no file of that name to load them from again.
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        Handle<ParticleProperties> handle;
        // The handle is set by address and type, not by pointer, so the name must match the one
        // cached above.
        handle.SetObject(ResourceAddress(Symbol("flare.particle")), GetTypeDescription<ParticleProperties>());
        Scene harbour;
        harbour.mName = "harbour";
        PropertySet& flare = AddRecord(harbour, "flare", {ParticleEmitter::kModuleFile})->mAgentSceneProps;
        flare.SetKeyValue(Symbol("Emitter - Properties"), handle);
        HandleBase sheet = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol("flare.sprite")), new ParticleSprite(), GetTypeDescription<ParticleSprite>());
        sheet.GetHandleObjectInfo()->SetNonPurgable(true);
        Handle<ParticleSprite> sprite;
        sprite.SetObject(ResourceAddress(Symbol("flare.sprite")), GetTypeDescription<ParticleSprite>());
        flare.SetKeyValue(Symbol("Emitter - Sprite"), sprite);
        // With a burst of duration 0 this limit is also the number spawned at once, which is why
        // the test expects exactly 20.
        flare.SetKeyValue(Symbol("Emitter - Max Particles"), int32_t(20));
        flare.SetKeyValue(Symbol("Emitter - Spawn Burst Duration"), 0.0f);
        AddRecord(harbour, "guy", {});
        WriteScene(harbour, "harbour.scene");
        // The open is only requested here; the Frame() after it carries it out, so each test
        // starts with the scene open.
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
    }
    void TearDown() override {
        // The base goes first, while the effect hooks and the emitter's attach routine are still
        // in place. Both are set through static calls and would outlast the fixture, so they are
        // then put back to empty for later tests.
        SceneTestGame::TearDown();
        SceneEffectsHooks::Install(SceneEffectsHooks());
        AgentModuleAttach::SetRoutine(ParticleEmitter::kModuleFile, 0, nullptr);
    }
};

}  // namespace

TEST_F(ScriptParticleFunctions, CountsAnswerOnceAndZeroWithoutAnEmitter) {
    Frame();  // the first spawning frame
    EXPECT_EQ(RunChunk("return tostring(ParticleEmitterGetAndResetSpawnCounter('flare'))"), "20");
    // No frame runs between the two reads, so the 0 can only come from the first read's reset. The
    // live count below still says 20, as the reset leaves the particles alone.
    EXPECT_EQ(RunChunk("return tostring(ParticleEmitterGetAndResetSpawnCounter('flare'))"), "0");
    EXPECT_EQ(RunChunk("return tostring(ParticleEmitterGetCount('flare'))"), "20");
    EXPECT_EQ(RunChunk("return tostring(ParticleEmitterGetCount('guy'))"), "0");
    // An unknown agent gets the same number 0 as an agent without an emitter; a nil answer would
    // show here as "nil".
    EXPECT_EQ(RunChunk("return tostring(ParticleEmitterGetCount('nobody'))"), "0");
    EXPECT_EQ(RunChunk("return tostring(ParticleEmitterGetAndResetSpawnCounter('nobody'))"), "0");
}
