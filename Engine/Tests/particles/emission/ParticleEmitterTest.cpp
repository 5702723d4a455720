// The emitter module on agents of an open scene: the key table and its store rules, the
// visibility trigger, bucket sharing, and emission counts and values with fixed frame times.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/math/numbers/RandomGenerator.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/SetDescription.h"
#include "particles/ParticleTypes.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/emission/ParticleEmitterKeys.h"
#include "particles/emitter/ParticleEnums.h"
#include "particles/properties/ParticleProperties.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/features/RenderFeatures.h"
#include "render/overlay/ParticleSprite.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/world/Camera.h"
#include "scene/base/SceneEffectsHooks.h"
#include "scene/SceneTestGame.h"

namespace {

// A constant in place of a varying seed, so a test can compare the state's turbulence seed with
// 12345.
uint32_t EmitterTestSeed() {
    return 12345u;
}

// The engine's generator written out again: xorshift128 from the published seeds, as uniform
// floats in [0, 1). The expected particles below are computed from these draws.
struct EmitterTestDraws {
    // The same starting words as a newly made RandomGenerator. A prediction therefore holds only
    // if the test resets the global generator and accounts for each draw taken since.
    uint32_t x = 123456789u, y = 362436069u, z = 521288629u, w = 88675123u;
    // Mixes the oldest word into the newest, moves the others down one place and scales the new w
    // by 2 to the power -32. The first call gives w = 3701687786, returned as about 0.862. The raw
    // value stays in w for tests that need the integer.
    float Next() {
        // Must be taken before the shift below, which overwrites x.
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return float(w) * (1.0f / 4294967296.0f);
    }
};

}  // namespace

// Opens a scene with two emitter agents ("torch" and "lamp"), one agent without the module ("guy")
// and a camera. A test sets keys on an agent, calls Update with a time of its choosing and reads
// the emitter, its state, its bucket or the records of the last spawn. Since time and random
// numbers are both under the test's control, counts and positions can be compared with values
// worked out by hand.
class ParticleEmitterTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Particles_RegisterTypes();
        ParticleRegistry_Install();
        // In place before any emitter exists, so whenever a state asks for a seed it gets the
        // fixed one.
        ParticleEmitterState::SetSeedSource(&EmitterTestSeed);
        ParticleEmitter::CreateModuleProps(CachedSet(ParticleEmitter::kModuleFile));
        auto* properties = new ParticleProperties();
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol("smoke.particle")), properties, GetTypeDescription<ParticleProperties>());
        // The flag keeps the object in the cache without relying on a handle; the same goes for
        // the sprite below.
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        mhProperties.SetObject(ResourceAddress(Symbol("smoke.particle")), GetTypeDescription<ParticleProperties>());
        HandleBase sheet = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol("ember.sprite")), new ParticleSprite(), GetTypeDescription<ParticleSprite>());
        sheet.GetHandleObjectInfo()->SetNonPurgable(true);
        mhSprite.SetObject(ResourceAddress(Symbol("ember.sprite")), GetTypeDescription<ParticleSprite>());
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "torch", {ParticleEmitter::kModuleFile});
        AddRecord(harbour, "lamp", {ParticleEmitter::kModuleFile});
        AddRecord(harbour, "guy", {});
        // An empty set is enough to stand for the camera module, but it has to be cached before
        // "cam" names it.
        CachedSet("module_camera.prop");
        AddRecord(harbour, "cam", {"module_camera.prop"});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        mpScene = Scene::FindActiveScene(Symbol("harbour")).Get();
        ASSERT_NE(mpScene, nullptr);
        // Comes last, so that whatever was drawn while the scene opened does not count: a test
        // body starts from the generator's first draw.
        RandomGenerator::Global() = RandomGenerator();
    }

    void TearDown() override {
        // The fixture's own handles are let go before the base class takes down what they refer
        // to.
        mhProperties = Handle<ParticleProperties>();
        mhSprite = Handle<ParticleSprite>();
        SceneTestGame::TearDown();
        // Hooks, attach routine and seed source are static registrations that outlast the fixture,
        // so they are put back once the scene has gone.
        SceneEffectsHooks::Install(SceneEffectsHooks());
        AgentModuleAttach::SetRoutine(ParticleEmitter::kModuleFile, 0, nullptr);
        ParticleEmitterState::SetSeedSource(nullptr);
    }

    // Gives null both for an agent that does not exist and for one without an emitter, so a test
    // that goes on to use the pointer relies on the agent having the module.
    static ParticleEmitter* EmitterOf(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<ParticleEmitter>(Symbol()) : nullptr;
    }
    // T has to be the key's exact type, which is why callers write int32_t(10) or 1.0f: a value of
    // another type is ignored by the emitter. The flush makes the change take effect before the
    // next line of the test.
    template <class T>
    static void SetKey(const char* agent, const char* key, const T& value) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    // An emitter that spawns: properties and a sheet set (without both it does nothing),
    // count-driven by default.
    static void Arm(const char* agent, const Handle<ParticleProperties>& properties,
                    const Handle<ParticleSprite>& sprite) {
        SetKey(agent, "Emitter - Properties", properties);
        SetKey(agent, "Emitter - Sprite", sprite);
    }
    // Arms "torch" only; a test that uses "lamp" arms it itself. The maximum stays at the key's
    // default of 1 until a test sets "Emitter - Max Particles".
    ParticleEmitter* Torch() {
        Arm("torch", mhProperties, mhSprite);
        return EmitterOf("torch");
    }

    Handle<ParticleProperties> mhProperties;
    Handle<ParticleSprite> mhSprite;
    // Not owned: valid from the end of SetUp until the base class tears the scene down.
    Scene* mpScene = nullptr;
};

// Walks the key table against the module's property set. A new row changes the count expected
// here, so the number has to be updated along with the table.
TEST_F(ParticleEmitterTest, TheModuleSetHoldsEveryKeyOfTheTableWithItsDefaultInOrder) {
    int32_t count = 0;
    const ParticleEmitterKey* rows = ParticleEmitterKeys::Get(&count);
    EXPECT_EQ(count, 143);
    PropertySet* set = HandleObjectCache::Get() != nullptr ? SetHandle(ParticleEmitter::kModuleFile).GetObject() : nullptr;
    ASSERT_NE(set, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].mpKey);
        EXPECT_EQ(set->GetKeyValueType(Symbol(rows[i].mpKey)), rows[i].mpType());
        // Comparing addresses also shows that names are unique: with two rows of the same name,
        // Find could return only one of them and the other row would fail.
        EXPECT_EQ(ParticleEmitterKeys::Find(rows[i].mpKey), &rows[i]);
    }
    // Two defaults are checked by value, one float and one integer; the loop above compares types
    // and lookup.
    EXPECT_EQ(*set->GetKeyValue<float>(Symbol("Emitter - Fade Far Start")), 299.0f);
    EXPECT_EQ(*set->GetKeyValue<int32_t>(Symbol("Emitter - Max Particles")), 1);
    // An unknown name gives null, not a neighbouring row.
    EXPECT_EQ(ParticleEmitterKeys::Find("Emitter - Nothing"), nullptr);
}

TEST_F(ParticleEmitterTest, OnlyAgentsInheritingTheModuleGetAnEmitter) {
    EXPECT_NE(EmitterOf("torch"), nullptr);
    EXPECT_NE(EmitterOf("lamp"), nullptr);
    EXPECT_EQ(EmitterOf("guy"), nullptr);
    // The scene has four agents, but "guy" and "cam" do not name the module, which leaves two.
    EXPECT_EQ(mpScene->GetEffectsData()->GetEmitterCount(), 2);
    EXPECT_TRUE(EmitterOf("torch")->IsEnabled());
}

// Writes one key per case and reads the stored member back. The cases share one emitter and run in
// order, which matters where a key comes twice.
TEST_F(ParticleEmitterTest, KeysStoreByTheirRules) {
    ParticleEmitter* torch = EmitterOf("torch");
    struct Case {
        const char* mpName;
        std::function<void()> mSet;
        std::function<float()> mRead;
        float mExpected;
    };
    // References, so a read after a set sees the new value without asking the emitter again.
    const ParticleEmitterSettings& k = torch->Settings();
    const ParticleEmitterState& s = *torch->GetState();
    // Out-of-range values are moved to the nearest limit: 2 becomes 0.99, a life span of 0 becomes
    // 0.001. Drag comes twice on purpose: 20 is stored as 10, then a NaN is stored as 0, which
    // shows that it replaces the 10 and is not merely skipped. In the last case the integer 7 for
    // a float key leaves 0; a conversion would read 7.
    const Case cases[] = {
        {"constraint randomization 2", [] { SetKey("torch", "Emitter - Constraint Randomization", 2.0f); },
         [&] { return k.mConstraintRandomization; }, 0.99f},
        {"constraint length -5", [] { SetKey("torch", "Emitter - Constraint Length", -5.0f); },
         [&] { return k.mConstraintLength; }, 1.0f},
        {"lifespan min 0", [] { SetKey("torch", "Emitter - PP Lifespan Min", 0.0f); }, [&] { return k.mLifespanMin; }, 0.001f},
        {"rate scale min 0", [] { SetKey("torch", "Emitter - Spawn Rate Scale Min", 0.0f); },
         [&] { return k.mSpawnRateScaleMin; }, 0.0001f},
        {"rotation in radians", [] { SetKey("torch", "Emitter - PP Rotation Min", 180.0f); },
         [&] { return k.mRotationMin; }, 3.1415926f},
        {"time scale -1", [] { SetKey("torch", "Emitter - Time Scale", -1.0f); }, [&] { return s.mTimeScale; }, 0.0f},
        {"global drag 20", [] { SetKey("torch", "Emitter - Global Drag", 20.0f); }, [&] { return s.mGlobalDrag; }, 10.0f},
        {"global drag not a number", [] { SetKey("torch", "Emitter - Global Drag", std::nanf("")); },
         [&] { return s.mGlobalDrag; }, 0.0f},
        {"life update -1", [] { SetKey("torch", "Emitter - Global Life Update", -1.0f); },
         [&] { return s.mGlobalLifeUpdate; }, 0.0f},
        {"turbulence delay 0", [] { SetKey("torch", "Emitter - Geometry Turbulence Delay", 0.0f); },
         [&] { return s.mGeometryTurbulenceDelay; }, 0.01f},
        {"lighting contribution 3", [] { SetKey("torch", "Emitter - Lighting Contribution", 3.0f); },
         [&] { return s.mLightingContribution; }, 1.0f},
        {"max particles from data", [] { SetKey("torch", "Emitter - Max Particles", int32_t(1 << 30)); },
         [&] { return float(s.mMaxParticles); }, float(ParticleEmitter::kMaxParticlesLimit)},
        {"a value of the wrong type is ignored", [] { SetKey("torch", "Emitter - Spawn Delay", int32_t(7)); },
         [&] { return k.mSpawnDelay; }, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        c.mSet();
        // The tolerance is well below the smallest limit in the table, 0.0001, so a stored 0 could
        // not pass for it.
        EXPECT_NEAR(c.mRead(), c.mExpected, 1e-6f);
    }
}

// The wider of the two angles sets the cone and the other becomes a ratio to it: (30, 10) gives
// the cosine of half of 30 degrees, about 0.966, with scales 1 and 10 / 30. Swapping the angles
// swaps the scales.
TEST_F(ParticleEmitterTest, SpawnAngleGivesTheCone) {
    ParticleEmitter* torch = EmitterOf("torch");
    SetKey("torch", "Emitter - Spawn Angle", Vector2(30.0f, 10.0f));
    EXPECT_NEAR(torch->GetSpawnConeCos(), std::cos(15.0f * 0.017453292f), 1e-6f);
    EXPECT_FLOAT_EQ(torch->GetSpawnConeScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(torch->GetSpawnConeScaleY(), 1.0f / 3.0f);
    SetKey("torch", "Emitter - Spawn Angle", Vector2(10.0f, 30.0f));
    EXPECT_FLOAT_EQ(torch->GetSpawnConeScaleX(), 1.0f / 3.0f);
    // With both angles 0 the ratio would be 0 / 0; the expected result is a cone of cosine 1,
    // straight ahead, with scale 0.
    SetKey("torch", "Emitter - Spawn Angle", Vector2(0.0f, 0.0f));
    EXPECT_EQ(torch->GetSpawnConeCos(), 1.0f);
    EXPECT_EQ(torch->GetSpawnConeScaleX(), 0.0f);
}

// Expects the emitter to react to a change of "Runtime: Visible", not to its present value or to
// the choice of trigger.
TEST_F(ParticleEmitterTest, TriggerEnableAgentVisFollowsTheAgentOnlyWhenVisibilityChanges) {
    ParticleEmitter* torch = EmitterOf("torch");
    // Starts switched off, so that any later enabling must come from the trigger.
    SetKey("torch", "Emitter - Enabled", false);
    SetKey("torch", "Emitter - Trigger Enable", [] {
        EnumEmitterTriggerEnable e;
        e.mVal = EnumEmitterTriggerEnable::eAgentVis;
        return e;
    }());
    // Choosing the trigger does not by itself switch the emitter on.
    EXPECT_FALSE(torch->IsEnabled());
    // Hidden first, so that the true that follows is a real change from false.
    Find("torch")->SetVisible(false);
    SetKey("torch", "Runtime: Visible", false);
    EXPECT_FALSE(torch->IsEnabled());
    SetKey("torch", "Runtime: Visible", true);
    EXPECT_TRUE(torch->IsEnabled());
    SetKey("torch", "Runtime: Visible", false);
    EXPECT_FALSE(torch->IsEnabled());
}

// Buckets are shared by equal keys and found during Update. A setting that alters the key drops
// the bucket at once, so GetBucket gives null until the next Update has looked one up.
TEST_F(ParticleEmitterTest, LocalSpaceAndTurbulenceTakeABucketOfTheirOwn) {
    ParticleEmitter* torch = Torch();
    ParticleEmitter* lamp = EmitterOf("lamp");
    Arm("lamp", mhProperties, mhSprite);
    // Both emitters must be updated before the comparison: neither asks for a bucket until then.
    torch->Update(0.5f);
    lamp->Update(0.5f);
    ASSERT_NE(torch->GetBucket(), nullptr);
    EXPECT_EQ(torch->GetBucket(), lamp->GetBucket());
    EXPECT_EQ(torch->GetBucket()->GetUserCount(), 2);

    // Leaves "lamp" as the user of the old bucket, which is how "torch" can come back to the very
    // same one further down.
    SetKey("torch", "Emitter - Local Space", true);
    EXPECT_EQ(torch->GetBucket(), nullptr);
    torch->Update(0.5f);
    EXPECT_NE(torch->GetBucket(), lamp->GetBucket());
    SetKey("torch", "Emitter - Local Space", false);
    torch->Update(0.5f);
    EXPECT_EQ(torch->GetBucket(), lamp->GetBucket());

    // The unique member changes once: only the first change releases the bucket.
    SetKey("torch", "Emitter - Color Intensity Turbulence", 0.5f);
    EXPECT_EQ(torch->GetBucket(), nullptr);
    torch->Update(0.5f);
    ParticleBucket* own = torch->GetBucket();
    SetKey("torch", "Emitter - Color Intensity Turbulence", 0.7f);
    // Compared without an Update in between, so an equal pointer means the bucket was kept, not
    // given up and found again.
    EXPECT_EQ(torch->GetBucket(), own);
}

// "Emitter - Sprite" names a sprite sheet: the emitter's bucket takes the sheet's cells, size
// and blend mode, and "Emitter - Sprite Animations" chooses the sheet's animations by name.
TEST_F(ParticleEmitterTest, ASpriteSheetGivesTheBucketItsCellsAndTheEmitterItsAnimations) {
    // Passed to the cache as a raw pointer and not deleted here; the members are filled in before
    // any emitter can see the sheet.
    auto* sheet = new ParticleSprite();
    sheet->mTextureX = 4;
    sheet->mTextureY = 2;
    sheet->mSpriteSize = Vector2(0.25f, 0.5f);
    sheet->mBlendMode.mVal = BlendMode::eBlendMode_AlphaTest;
    // Two animations of four frames each share the 4 x 2 = 8 cells: "flap" has cells 0 to 3,
    // "glide" 4 to 7. The equal lengths matter for the rate check further down.
    sheet->mAnimations.AddElement(ParticleSprite::Animation{Symbol("flap"), 0, 4});
    sheet->mAnimations.AddElement(ParticleSprite::Animation{Symbol("glide"), 4, 4});
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("gull.sprite")), sheet,
                                                                  GetTypeDescription<ParticleSprite>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    Handle<ParticleSprite> gull;
    gull.SetObject(ResourceAddress(Symbol("gull.sprite")), GetTypeDescription<ParticleSprite>());

    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Sprite", gull);
    torch->Update(0.5f);
    ASSERT_NE(torch->GetBucket(), nullptr);
    EXPECT_EQ(torch->GetBucket()->GetKey().mhSprite, gull);
    EXPECT_EQ(torch->GetBucket()->GetSpriteBlock().mTextureX, 4);
    EXPECT_EQ(torch->GetBucket()->GetSpriteBlock().mTextureY, 2);
    EXPECT_EQ(torch->GetBucket()->GetSpriteSize(), Vector2(0.25f, 0.5f));
    EXPECT_EQ(torch->GetBucket()->GetBlendMode(), BlendMode::eBlendMode_AlphaTest);
    EXPECT_EQ(torch->GetSpriteAnimationIndices(), (std::vector<int32_t>{0, 1}));  // no names: every animation

    // The indices refer to the sheet's own list. "dive" is not in the sheet, and a choice that
    // matches nothing falls back to index 0, not to an empty list.
    struct Case {
        std::vector<const char*> mNames;
        std::vector<int32_t> mIndices;
    };
    for (const Case& c : {Case{{"glide"}, {1}}, Case{{"dive"}, {0}}, Case{{"flap", "glide"}, {0, 1}}}) {
        Set<Symbol> names;
        for (const char* name : c.mNames)
            names.insert(Symbol(name));
        SetKey("torch", "Emitter - Sprite Animations", names);
        // The list is read after an Update, which gives the emitter the chance to resolve the
        // names against the sheet.
        torch->Update(0.5f);
        EXPECT_EQ(torch->GetSpriteAnimationIndices(), c.mIndices) << c.mNames.front();
    }

    // The emitter's own blend mode, once it names one, goes before the sheet's.
    BlendMode add;
    add.mVal = BlendMode::eBlendMode_Add;
    SetKey("torch", "Emitter - Alpha Mode", add);
    // The blend mode is part of what tells buckets apart, so changing it gives up the one in use.
    EXPECT_EQ(torch->GetBucket(), nullptr);
    torch->Update(0.5f);
    ASSERT_NE(torch->GetBucket(), nullptr);
    EXPECT_EQ(torch->GetBucket()->GetBlendMode(), BlendMode::eBlendMode_Add);

    // A particle plays its animation's frames "Emitter - Sprite Animation Cycles" times over
    // its life (lifespan 1 here), one frame fewer when smoothed.
    SetKey("torch", "Emitter - Max Particles", int32_t(1));
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    // The expected rate is frames x cycles, less one when smoothed, over a life of 1: 4 x 1 = 4,
    // and 4 x 2 - 1 = 7. Whichever of the two animations the particle draws, the result is the
    // same, as both have four frames.
    struct Rate {
        float mCycles;
        bool mbSmooth;
        float mRate;
    };
    for (const Rate& r : {Rate{1.0f, false, 4.0f}, Rate{2.0f, true, 7.0f}}) {
        SetKey("torch", "Emitter - Sprite Animation Cycles", r.mCycles);
        SetKey("torch", "Emitter - Sprite Animation Smooth", r.mbSmooth);
        // Switching off and on starts a new emission, so the burst happens again in each round.
        SetKey("torch", "Emitter - Enabled", false);
        SetKey("torch", "Emitter - Enabled", true);
        // A negative count takes the particles of earlier rounds off the books, so each round
        // begins with none.
        torch->GetState()->AddParticles(-torch->GetParticleCount());
        torch->Update(0.1f);
        ASSERT_EQ(torch->GetLastSpawned().size(), 1u) << r.mCycles;
        EXPECT_FLOAT_EQ(torch->GetLastSpawned()[0].mSpriteAnimationRate, r.mRate) << r.mCycles;
    }

    // Another sheet, or none, gives up the bucket; without a sheet the emitter does nothing.
    SetKey("torch", "Emitter - Sprite", Handle<ParticleSprite>());
    EXPECT_EQ(torch->GetBucket(), nullptr);
    // Particles already alive are not removed when the sheet goes, so the check is that their
    // number stays put, not that it is 0.
    const int32_t before = torch->GetParticleCount();
    // Clears what earlier updates emitted; the last check then covers just the Update without a
    // sheet.
    torch->TakeEmittedCount();
    SetKey("torch", "Emitter - Enabled", false);
    SetKey("torch", "Emitter - Enabled", true);
    torch->Update(0.5f);
    EXPECT_EQ(torch->GetBucket(), nullptr);
    EXPECT_EQ(torch->GetParticleCount(), before);
    EXPECT_EQ(torch->TakeEmittedCount(), 0);
}

// Switching on picks a random fixed frame of the sheet (a strip of random frames keeps it for
// all its particles); the draw comes after the accumulator's and the time's, and before any
// bucket exists for the key.
TEST_F(ParticleEmitterTest, SwitchingOnPicksAFrameAmongTheSheetsCells) {
    // The two sizes give 8 cells and no animations are added, so the choice is among cells alone.
    auto* sheet = new ParticleSprite();
    sheet->mTextureX = 4;
    sheet->mTextureY = 2;
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("sparks.sprite")), sheet,
                                                                  GetTypeDescription<ParticleSprite>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    Handle<ParticleSprite> sparks;
    sparks.SetObject(ResourceAddress(Symbol("sparks.sprite")), GetTypeDescription<ParticleSprite>());
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Sprite", sparks);
    EnumParticleGeometryType strip;
    strip.mVal = 4;
    SetKey("torch", "Emitter - Geometry Type", strip);
    EnumEmitterSpriteAnimationType random;
    random.mVal = 2;
    SetKey("torch", "Emitter - Sprite Animation Type", random);
    SetKey("torch", "Emitter - Max Particles", int32_t(2));
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    // Off before the generator is reset, so that switching on below is the first thing to draw
    // from it.
    SetKey("torch", "Emitter - Enabled", false);
    // Confirms that the frame can come only from the sheet: there is no bucket yet to take a cell
    // count from.
    ASSERT_EQ(torch->GetBucket(), nullptr);
    RandomGenerator::Global() = RandomGenerator();
    SetKey("torch", "Emitter - Enabled", true);
    torch->Update(0.1f);
    ASSERT_EQ(torch->GetLastSpawned().size(), 2u);

    EmitterTestDraws draws;
    // The first two draws belong to the accumulator and the time. After the third, w holds the
    // integer the frame is picked from.
    for (int i = 0; i < 3; ++i)
        draws.Next();
    // The third draw is 2500872618, which leaves 2 when divided by 8. The record holds the
    // complement, ~2 = -3: a negative value cannot be confused with an animation index, which
    // starts at 0.
    const int32_t frame = ~int32_t(draws.w % 8u);
    // Both particles carry the same value, since it was drawn once at switch-on and not per
    // particle.
    for (const ParticleSpawnRecord& record : torch->GetLastSpawned())
        EXPECT_EQ(record.mSpriteAnimation, frame);
}

// Taking the count also sets it to 0, so a second call gives nothing until more is emitted. The
// live counts of the emitter and of its bucket are separate and stay at 20.
TEST_F(ParticleEmitterTest, TakeEmittedCountAnswersOnce) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(20));
    // A burst duration of 0 releases the whole maximum in one Update.
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    torch->Update(0.1f);
    EXPECT_EQ(torch->TakeEmittedCount(), 20);
    EXPECT_EQ(torch->TakeEmittedCount(), 0);
    EXPECT_EQ(torch->GetParticleCount(), 20);
    EXPECT_EQ(torch->GetBucket()->GetParticleCount(), 20);
}

TEST_F(ParticleEmitterTest, LODCountScaleRoundsTheMaximum) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(10));
    SetKey("torch", "Emitter - LOD Platform Mid", ParticleLODKey{0.25f, 1.0f, 1.0f});
    SetKey("torch", "Emitter - LOD Platform Low", ParticleLODKey{0.24f, 1.0f, 1.0f});
    // Level 1 takes the Mid key and level 2 the Low key. An Update of 0 seconds is enough to work
    // out the maximum again.
    mpScene->GetEffectsData()->SetLODLevel(1);
    torch->Update(0.0f);
    EXPECT_EQ(torch->GetEffectiveMaxParticles(), 3);
    mpScene->GetEffectsData()->SetLODLevel(2);
    torch->Update(0.0f);
    EXPECT_EQ(torch->GetEffectiveMaxParticles(), 2);
}

// Unforced, the registry follows the renderer's technique level; a forced level wins.
TEST_F(ParticleEmitterTest, LODLevelFollowsTheTechniqueLevelUnlessForced) {
    // Pairs of technique level and expected LOD level. Levels 1 and 2 share one result, and values
    // outside 0 to 3 give 0.
    const int32_t kExpected[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 0}};
    for (const auto& row : kExpected)
        EXPECT_EQ(SceneEffectsData::LODLevelForTechniqueLevel(row[0]), row[1]) << "technique level " << row[0];
    SceneEffectsData* registry = mpScene->GetEffectsData();
    EXPECT_EQ(registry->GetLODLevel(), 0);  // no render features: level 0
    RenderFeatures::Create();
    // Nothing tells the registry of the change; the next line expects it to read the level when
    // asked.
    RenderFeatures::SetTechniqueLevel(3);
    EXPECT_EQ(registry->GetLODLevel(), 2);
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(10));
    SetKey("torch", "Emitter - LOD Platform Low", ParticleLODKey{0.24f, 1.0f, 1.0f});
    torch->Update(0.0f);
    EXPECT_EQ(torch->GetEffectiveMaxParticles(), 2);
    // A forced 0 is a real level and not "no choice": it has to win over the 2 that technique
    // level 3 would give, which brings the maximum back from 2 to 10.
    registry->SetLODLevel(0);
    EXPECT_EQ(registry->GetLODLevel(), 0);
    torch->Update(0.0f);
    EXPECT_EQ(torch->GetEffectiveMaxParticles(), 10);
    // -1 ends the forcing. The features are destroyed as well, because other tests count on there
    // being none at the start.
    registry->SetLODLevel(-1);
    RenderFeatures::Destroy();
}

// "Emitter - Low Resolution" reaches the bucket key only while the renderer's low-resolution
// alpha feature is enabled; otherwise a change is ignored.
TEST_F(ParticleEmitterTest, LowResolutionIsTakenOnlyUnderItsRenderFeature) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Low Resolution", true);
    // The property set now holds true although the bucket key does not; the two can differ, since
    // the feature is looked at when the change arrives.
    EXPECT_FALSE(torch->BucketKey().mbLowResolution);  // no render features
    RenderFeatures::Create();
    int32_t level = 0;
    // Raises the technique level until one includes the feature. The bound of 8 ends the loop if
    // none does, and the assertion after it then reports that.
    while (level < 8 && !RenderFeatures::IsInLevel(eRenderFeature_LowResAlpha))
        RenderFeatures::SetTechniqueLevel(++level);
    ASSERT_TRUE(RenderFeatures::IsInLevel(eRenderFeature_LowResAlpha));
    RenderFeatures::SetEnabled(eRenderFeature_LowResAlpha, true);
    // The property is already true from the ignored change, so it goes to false first; setting
    // true then counts as a change.
    SetKey("torch", "Emitter - Low Resolution", false);
    SetKey("torch", "Emitter - Low Resolution", true);
    EXPECT_TRUE(torch->BucketKey().mbLowResolution);
    RenderFeatures::SetEnabled(eRenderFeature_LowResAlpha, false);
    SetKey("torch", "Emitter - Low Resolution", false);
    // With the feature off, a change to false is ignored just as one to true was, and the key
    // keeps its earlier true.
    EXPECT_TRUE(torch->BucketKey().mbLowResolution);  // ignored
    RenderFeatures::Destroy();
}

// Without a spawn rate the pace follows from the maximum and the life span: 10 particles over 2
// seconds make 5 per second, or one in each frame of 0.2 s. The cycle index counts up to the
// maximum and then starts again at 0.
TEST_F(ParticleEmitterTest, CountDrivenEmissionSpawnsFivePerSecondAndWrapsTheCycle) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(10));
    SetKey("torch", "Emitter - PP Lifespan Min", 2.0f);
    SetKey("torch", "Emitter - PP Lifespan Max", 2.0f);
    // Without this the accumulator would start at a random fraction and the total could be off by
    // one.
    SetKey("torch", "Emitter - Spawn Randomize Initial", false);
    // Restarts the emitter so that it begins with the settings just made.
    SetKey("torch", "Emitter - Enabled", false);
    SetKey("torch", "Emitter - Enabled", true);
    int32_t total = 0;
    for (int frame = 0; frame < 10; ++frame) {
        torch->Update(0.2f);
        // Taking resets the count, so the sum has each frame's particles once.
        total += torch->TakeEmittedCount();
    }
    EXPECT_EQ(total, 10);  // two seconds at five per second
    EXPECT_EQ(torch->GetCycleIndex(), 0);  // wrapped after the tenth
    EXPECT_EQ(torch->GetReservedCount(), 10);
}

TEST_F(ParticleEmitterTest, SpawnDelayAndBurstAndRateLimits) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(10));
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    SetKey("torch", "Emitter - Spawn Delay", 1.0f);
    SetKey("torch", "Emitter - Enabled", false);
    SetKey("torch", "Emitter - Enabled", true);
    // The elapsed times add up to 0.5, 0.9 and 1.1 seconds; the delay of 1 second is passed in the
    // third Update, and the burst comes then.
    torch->Update(0.5f);
    EXPECT_EQ(torch->TakeEmittedCount(), 0);
    torch->Update(0.4f);
    EXPECT_EQ(torch->TakeEmittedCount(), 0);
    torch->Update(0.2f);
    EXPECT_EQ(torch->TakeEmittedCount(), 10);  // the whole burst at once
    torch->Update(0.2f);
    EXPECT_EQ(torch->TakeEmittedCount(), 0);
    EXPECT_TRUE(torch->IsEnabled());  // its particles still live

    // A rate-driven emitter whose maximum is 0 spawns nothing and asks for no bucket.
    ParticleEmitter* lamp = EmitterOf("lamp");
    Arm("lamp", mhProperties, mhSprite);
    SetKey("lamp", "Emitter - Max Particles", int32_t(0));
    // A rate above 0 turns the emitter from count-driven to rate-driven. The 100 particles due in
    // this second are still held back by the maximum of 0.
    SetKey("lamp", "Emitter - Spawn Rate", 100.0f);
    lamp->Update(1.0f);
    EXPECT_EQ(lamp->TakeEmittedCount(), 0);
    EXPECT_EQ(lamp->GetBucket(), nullptr);

    // A very long frame of a fast rate is capped per frame.
    SetKey("lamp", "Emitter - Max Particles", int32_t(10));
    // A million per second over 1000 seconds would be a thousand million particles in one call;
    // the limit per frame bounds that work.
    SetKey("lamp", "Emitter - Spawn Rate", 1e6f);
    // A life far longer than the frame, because particles older than their life are skipped and
    // would make the count fall short of the cap.
    SetKey("lamp", "Emitter - PP Lifespan Min", 1e6f);
    SetKey("lamp", "Emitter - PP Lifespan Max", 1e6f);
    lamp->Update(1000.0f);
    EXPECT_EQ(lamp->TakeEmittedCount(), ParticleEmitter::kMaxSpawnPerFrame);
}

// Pre-roll: the first spawning frame after switch-on spawns as if the longest life span had
// passed as well, each particle aged by its place in the batch; those already older than their
// life are not made. Rate 10, life 2, frames of 0.25 s: 22.5 due, the first two too old.
TEST_F(ParticleEmitterTest, PreRollSpawnsALifeSpanAtOnceAndOnlyOnce) {
    struct Case {
        const char* mpAgent;
        bool mbPreRoll;
        int32_t mFirst;
        int32_t mSecond;  // 0.5 left over + 2.5
    };
    // Each case has its own agent, so no accumulator or pre-roll carries over. The second counts
    // agree, which shows that the pre-roll is not repeated.
    const Case cases[] = {{"torch", true, 20, 3}, {"lamp", false, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpAgent);
        Arm(c.mpAgent, mhProperties, mhSprite);
        SetKey(c.mpAgent, "Emitter - Max Particles", int32_t(100));
        SetKey(c.mpAgent, "Emitter - Spawn Rate", 10.0f);
        SetKey(c.mpAgent, "Emitter - PP Lifespan Min", 2.0f);
        SetKey(c.mpAgent, "Emitter - PP Lifespan Max", 2.0f);
        SetKey(c.mpAgent, "Emitter - Pre Roll", c.mbPreRoll);
        SetKey(c.mpAgent, "Emitter - Spawn Randomize Initial", false);
        // Pre-roll belongs to switching on, so the emitter is restarted after the key has been
        // set.
        SetKey(c.mpAgent, "Emitter - Enabled", false);
        SetKey(c.mpAgent, "Emitter - Enabled", true);
        ParticleEmitter* emitter = EmitterOf(c.mpAgent);
        emitter->Update(0.25f);
        EXPECT_EQ(emitter->TakeEmittedCount(), c.mFirst);
        // Strictly less: a particle whose age equals its life must not be made.
        for (const ParticleSpawnRecord& record : emitter->GetLastSpawned())
            EXPECT_LT(record.mAge, record.mLifetime);
        emitter->Update(0.25f);
        EXPECT_EQ(emitter->TakeEmittedCount(), c.mSecond);
    }
}

// "Emitter - Attach to Camera": the emitter takes the active camera's rotation and moves from
// its agent towards the camera by the weight of each axis, held within the tether of each axis
// whose size is not negative.
TEST_F(ParticleEmitterTest, AttachToCameraWeighsAndTethersEachAxis) {
    Camera* camera = Find("cam")->GetNode()->GetObjData<Camera>(Symbol());
    ASSERT_NE(camera, nullptr);
    // Having the module does not make the camera active; it is pushed first, and the check below
    // confirms it.
    mpScene->PushCamera(camera);
    ASSERT_EQ(mpScene->GetActiveCamera(), camera);
    // A quarter turn about y takes +z to the x axis, far enough from the default direction to show
    // that the rotation was taken over.
    const Quaternion turned(Vector3(0.0f, 1.0f, 0.0f), 1.5707964f);
    Find("cam")->GetNode()->SetWorldPosition(Vector3(10.0f, 4.0f, -2.0f), true);
    Find("cam")->GetNode()->SetWorldRotation(turned, true);
    Find("torch")->GetNode()->SetWorldPosition(Vector3(1.0f, 0.0f, 0.0f), true);
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Attach to Camera", true);
    SetKey("torch", "Emitter - Matrix Camera Position Weight", Vector3(0.5f, 1.0f, 1.0f));
    // -1 means no tether on that axis. On y the full weight asks for a move of 4, which the size 1
    // cuts to 1.
    SetKey("torch", "Emitter - Matrix Tether Size", Vector3(-1.0f, 1.0f, -1.0f));
    torch->Update(0.1f);
    const Matrix4& world = torch->GetState()->mWorldMatrix;
    EXPECT_NEAR(world.m[3][0], 5.5f, 1e-5f);   // 1 + (10 - 1) x 0.5, no tether
    EXPECT_NEAR(world.m[3][1], 1.0f, 1e-5f);   // 0 + 4, held within 1
    EXPECT_NEAR(world.m[3][2], -2.0f, 1e-5f);  // all the way, no tether
    EXPECT_NEAR(torch->GetDirection().x, (turned * Vector3(0.0f, 0.0f, 1.0f)).x, 1e-5f);
    EXPECT_NEAR(torch->GetDirection().z, (turned * Vector3(0.0f, 0.0f, 1.0f)).z, 1e-5f);

    // Without the camera's agent rotation inherited the rotation is the identity again.
    SetKey("torch", "Emitter - Inherit Agent Rotation", false);
    torch->Update(0.1f);
    EXPECT_NEAR(torch->GetDirection().z, 1.0f, 1e-5f);
    // The position is still drawn towards the camera: the key turns off the rotation alone.
    EXPECT_NEAR(torch->GetState()->mWorldMatrix.m[3][0], 5.5f, 1e-5f);
}

// "Emitter - Inherit Agent Scale": the effect scale (here seen in the speed) times the mesh's
// object scale and the y of its axis scale; an agent without a mesh takes the mesh of the
// agent it is attached to; no mesh, or the key off, leaves the scale.
TEST_F(ParticleEmitterTest, InheritAgentScaleTakesTheMeshOfTheAgentOrOfItsAttachment) {
    auto* mesh = new RenderObject_Mesh();
    mesh->mObjectScale = 2.0f;
    mesh->mAxisScale = Vector3(5.0f, 1.5f, 7.0f);
    // The node takes the mesh under its own care here; the test does not delete it.
    ASSERT_NE(Find("torch")->GetNode()->AddObjData(mesh, Symbol()), nullptr);
    // "lamp" has no mesh, so the 3 expected of it can only come from "torch".
    Find("lamp")->SetAttachment(Find("torch")->GetNode(), false);
    struct Case {
        const char* mpAgent;
        bool mbInherit;
        float mSpeed;
    };
    // "torch" comes first with the key on and last with it off, so the last case also shows that
    // the scale goes back to 1 although the mesh is still there.
    const Case cases[] = {{"torch", true, 3.0f}, {"lamp", true, 3.0f}, {"torch", false, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpAgent);
        Arm(c.mpAgent, mhProperties, mhSprite);
        SetKey(c.mpAgent, "Emitter - Max Particles", int32_t(1));
        SetKey(c.mpAgent, "Emitter - Spawn Burst Duration", 0.0f);
        SetKey(c.mpAgent, "Emitter - Inherit Agent Scale", c.mbInherit);
        // With no rotation taken from the agent and a cone of angle 0, the velocity runs along +z
        // and its z is the speed.
        SetKey(c.mpAgent, "Emitter - Inherit Agent Rotation", false);
        SetKey(c.mpAgent, "Emitter - PP Speed Min", 1.0f);
        SetKey(c.mpAgent, "Emitter - PP Speed Max", 1.0f);
        SetKey(c.mpAgent, "Emitter - Enabled", false);
        SetKey(c.mpAgent, "Emitter - Enabled", true);
        ParticleEmitter* emitter = EmitterOf(c.mpAgent);
        // "torch" is used twice with a maximum of 1; its count is set back so that both uses start
        // alike.
        emitter->GetState()->AddParticles(-emitter->GetParticleCount());
        emitter->Update(0.1f);
        ASSERT_EQ(emitter->GetLastSpawned().size(), 1u);
        EXPECT_NEAR(emitter->GetLastSpawned()[0].mVelocity.z, c.mSpeed, 1e-5f);
    }
}

// The count is the squared move divided by the spawn distance: moving 1 gives 1 / 0.5 = 2, moving
// 2 gives 4 / 0.5 = 8. A count by plain distance would give 4 for the second move.
TEST_F(ParticleEmitterTest, SpawnDistanceSpawnsBySquaredDistance) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(10));
    SetKey("torch", "Emitter - Spawn Distance", 0.5f);
    // The first Update has no earlier position to measure from and emits nothing, but later moves
    // are measured from here.
    torch->Update(0.1f);
    EXPECT_EQ(torch->TakeEmittedCount(), 0);
    Find("torch")->GetNode()->SetLocalPosition(Vector3(1.0f, 0.0f, 0.0f));
    torch->Update(0.1f);
    EXPECT_EQ(torch->TakeEmittedCount(), 2);
    Find("torch")->GetNode()->SetLocalPosition(Vector3(3.0f, 0.0f, 0.0f));
    torch->Update(0.1f);
    EXPECT_EQ(torch->TakeEmittedCount(), 8);
}

// Covers two separate rules on two agents: "torch" shows that a twist halves the size, "lamp" that
// particles too old at birth are left out.
TEST_F(ParticleEmitterTest, TwistHalvesTheSizeAndLifespanShorterThanItsAgeIsSkipped) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(4));
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    SetKey("torch", "Emitter - PP Twist Min", 1.0f);
    torch->Update(0.1f);
    ASSERT_FALSE(torch->GetLastSpawned().empty());
    // With the default scale of 1, halving gives 0.5.
    EXPECT_FLOAT_EQ(torch->GetLastSpawned()[0].mScale.x, 0.5f);

    // A frame of 3 s with particles living 1 s: only the last ones of the batch are young enough.
    ParticleEmitter* lamp = EmitterOf("lamp");
    Arm("lamp", mhProperties, mhSprite);
    SetKey("lamp", "Emitter - Max Particles", int32_t(10));
    SetKey("lamp", "Emitter - Spawn Randomize Initial", false);
    SetKey("lamp", "Emitter - Spawn Rate", 2.0f);
    // Rate 2 over 3 seconds gives 6 particles, half a second apart: 2.5, 2, 1.5, 1, 0.5 and 0
    // seconds old. With a life of 1 the one aged exactly 1 is dropped too, and two remain.
    lamp->Update(3.0f);
    const int32_t made = lamp->TakeEmittedCount();
    EXPECT_EQ(made, 2);  // 6 accumulated, ages 2.5 ... 0: those of age below 1
    for (const ParticleSpawnRecord& record : lamp->GetLastSpawned())
        EXPECT_LT(record.mAge, record.mLifetime);
}

// Runs the same spawn twice from the same generator state. Volume randomization 0 makes the first
// position predictable by hand; the second run must then reproduce it exactly.
TEST_F(ParticleEmitterTest, BoxSpawnPlacesTheFirstParticleOnTheCornerAndRepeatsWithTheSeed) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(1));
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    SetKey("torch", "Emitter - Spawn Extent Min", Vector3(-2.0f, -2.0f, -2.0f));
    SetKey("torch", "Emitter - Spawn Extent Max", Vector3(2.0f, 2.0f, 2.0f));
    SetKey("torch", "Emitter - Spawn Volume Randomization", Vector3(0.0f, 0.0f, 0.0f));
    SetKey("torch", "Emitter - PP Speed Min", 3.0f);
    SetKey("torch", "Emitter - PP Speed Max", 3.0f);
    uint32_t start[4];
    // Saved just before the Update, after the keys are set, so it is the state the first
    // particle's draws begin from.
    RandomGenerator::Global().GetState(start);
    torch->Update(0.1f);
    ASSERT_EQ(torch->GetLastSpawned().size(), 1u);
    // A copy, not a reference: the next Update fills the list anew.
    const ParticleSpawnRecord first = torch->GetLastSpawned()[0];
    // Order parameter 0 with no randomization: (frac(0) - 0.5) x 2 = -1 on every axis, half
    // of the half extent 2.
    EXPECT_NEAR(first.mPosition.x, -1.0f, 1e-5f);
    EXPECT_NEAR(first.mPosition.y, -1.0f, 1e-5f);
    EXPECT_NEAR(first.mPosition.z, -1.0f, 1e-5f);
    // A cone of angle 0: straight along +z at the speed.
    EXPECT_NEAR(first.mVelocity.z, 3.0f, 1e-5f);
    EXPECT_EQ(first.mColor, Color(1.0f, 1.0f, 1.0f, 1.0f));

    SetKey("torch", "Emitter - Enabled", false);
    SetKey("torch", "Emitter - Enabled", true);
    // Restored after switching on, because switching on takes draws of its own and would otherwise
    // shift the sequence.
    RandomGenerator::Global().SetState(start);
    torch->Update(0.1f);
    ASSERT_EQ(torch->GetLastSpawned().size(), 1u);
    EXPECT_EQ(torch->GetLastSpawned()[0].mPosition, first.mPosition);
    // The turbulence seed comes from the seed source of the fixture, not from the generator that
    // was just set back.
    EXPECT_EQ(torch->GetState()->mGeometryTurbulenceSeed, 12345u);
}

// Particle k of n takes its colour at k / (n - 1) between the two: with three particles 0, 0.5 and
// 1, so the first and last have the pure colours.
TEST_F(ParticleEmitterTest, IndexLerpColoursRunFromTheFirstToTheSecond) {
    ParticleEmitter* torch = Torch();
    Set<Color> colours;
    colours.insert(Color(0.0f, 0.0f, 0.0f, 1.0f));
    colours.insert(Color(1.0f, 1.0f, 1.0f, 1.0f));
    SetKey("torch", "Emitter - PP Color", colours);
    EnumEmitterColorType type;
    type.mVal = EnumEmitterColorType::eIndexLerp;
    SetKey("torch", "Emitter - PP Color Type", type);
    SetKey("torch", "Emitter - Max Particles", int32_t(3));
    // All three have to be in one batch, since the checks read the records of a single Update.
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    torch->Update(0.1f);
    const auto& records = torch->GetLastSpawned();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NEAR(records[0].mColor.r, 0.0f, 1e-5f);
    EXPECT_NEAR(records[1].mColor.r, 0.5f, 1e-5f);
    EXPECT_NEAR(records[2].mColor.r, 1.0f, 1e-5f);
}

// Unlike the box, whose first particle lies at half the half extent, these shapes reach the full
// 2: the unit shape is multiplied by the half extent directly.
TEST_F(ParticleEmitterTest, SphereAndCylinderPlaceTheFirstParticleAtOrderZero) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(1));
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    SetKey("torch", "Emitter - Spawn Extent Min", Vector3(-2.0f, -2.0f, -2.0f));
    SetKey("torch", "Emitter - Spawn Extent Max", Vector3(2.0f, 2.0f, 2.0f));
    SetKey("torch", "Emitter - Spawn Volume Randomization", Vector3(0.0f, 0.0f, 0.0f));
    // Thickness 0 leaves only the outer shell, so the radius is 1 and does not depend on a draw.
    SetKey("torch", "Emitter - Spawn Volume Thickness", 0.0f);
    struct Case {
        int32_t mShape;
        Vector3 mExpected;
    };
    // Order 0: azimuth 0; the sphere's polar angle acos(-1) puts it at -z on the unit shell;
    // the cylinder's height is -1 at radius 1 along +y. Both times the half extent 2.
    const Case cases[] = {{EnumEmitterSpawnShape::eSphere, Vector3(0.0f, 0.0f, -2.0f)},
                          {EnumEmitterSpawnShape::eCylinder, Vector3(0.0f, 2.0f, -2.0f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mShape);
        EnumEmitterSpawnShape shape;
        shape.mVal = c.mShape;
        SetKey("torch", "Emitter - Spawn Shape", shape);
        // Both shapes run on the same emitter, so it is restarted and its count cleared before
        // each.
        SetKey("torch", "Emitter - Enabled", false);
        SetKey("torch", "Emitter - Enabled", true);
        torch->GetState()->AddParticles(-torch->GetParticleCount());
        torch->Update(0.1f);
        ASSERT_EQ(torch->GetLastSpawned().size(), 1u);
        const Vector3& p = torch->GetLastSpawned()[0].mPosition;
        EXPECT_NEAR(p.x, c.mExpected.x, 1e-5f);
        EXPECT_NEAR(p.y, c.mExpected.y, 1e-5f);
        EXPECT_NEAR(p.z, c.mExpected.z, 1e-5f);
    }
}

// Fully randomised shells (sweep 1, randomization 1, thickness 0.5): the draws after life span
// and size are the order draw, then the azimuth (x), the polar angle or height (z) and the
// radius (y), each a uniform draw u scaled by its sweep.
TEST_F(ParticleEmitterTest, RandomisedSphereAndCylinderFollowTheDrawOrder) {
    struct Case {
        const char* mpAgent;
        int32_t mShape;
    };
    const Case cases[] = {{"torch", EnumEmitterSpawnShape::eSphere}, {"lamp", EnumEmitterSpawnShape::eCylinder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mShape);
        Arm(c.mpAgent, mhProperties, mhSprite);
        SetKey(c.mpAgent, "Emitter - Max Particles", int32_t(1));
        SetKey(c.mpAgent, "Emitter - Spawn Burst Duration", 0.0f);
        SetKey(c.mpAgent, "Emitter - Spawn Extent Min", Vector3(-2.0f, -2.0f, -2.0f));
        SetKey(c.mpAgent, "Emitter - Spawn Extent Max", Vector3(2.0f, 2.0f, 2.0f));
        SetKey(c.mpAgent, "Emitter - Spawn Volume Thickness", 0.5f);
        EnumEmitterSpawnShape shape;
        shape.mVal = c.mShape;
        SetKey(c.mpAgent, "Emitter - Spawn Shape", shape);
        ParticleEmitter* emitter = EmitterOf(c.mpAgent);
        // Reset after the last key and right before the Update, so that u[0] is the particle's
        // first draw.
        RandomGenerator::Global() = RandomGenerator();
        emitter->Update(0.1f);
        ASSERT_EQ(emitter->GetLastSpawned().size(), 1u);
        const Vector3& p = emitter->GetLastSpawned()[0].mPosition;

        EmitterTestDraws draws;
        float u[6];
        for (float& value : u)
            value = draws.Next();
        // u[0] life span, u[1] size, u[2] the order (r stays 0 without order randomization).
        const float azimuth = u[3] * 6.2831855f;
        // Thickness 0.5 spreads the radius from 0.5 to 1, the outer half of the shape.
        const float radius = u[5] * 0.5f + 0.5f;
        Vector3 expected;
        if (c.mShape == EnumEmitterSpawnShape::eSphere) {
            // The draw is even in the cosine, not in the angle, so points do not crowd at the
            // poles: u = 0.25 gives a cosine of -0.5, an angle of 120 degrees.
            const float polar = std::acos(u[4] * 2.0f - 1.0f);
            expected = Vector3(std::sin(azimuth) * std::sin(polar), std::cos(azimuth) * std::sin(polar), std::cos(polar)) *
                       radius;
        } else {
            // The radius applies to x and y only; the height runs from -1 to 1 by itself.
            expected = Vector3(std::sin(azimuth) * radius, std::cos(azimuth) * radius, u[4] * 2.0f - 1.0f);
        }
        expected = expected * 2.0f;  // the half extent
        EXPECT_NEAR(p.x, expected.x, 1e-4f);
        EXPECT_NEAR(p.y, expected.y, 1e-4f);
        EXPECT_NEAR(p.z, expected.z, 1e-4f);
    }
}

// One particle's random draws, in the order the emitter takes them: life span, size, the box
// position (order, three axes, the face axis and its value), the cone (height, turn),
// intensity, alpha, colour, bounce, twist, twist speed, speed.
TEST_F(ParticleEmitterTest, RandomVelocityColourAndSizeFollowTheDrawOrder) {
    ParticleEmitter* torch = Torch();
    SetKey("torch", "Emitter - Max Particles", int32_t(1));
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    SetKey("torch", "Emitter - PP Lifespan Min", 10.0f);
    SetKey("torch", "Emitter - PP Lifespan Max", 30.0f);
    SetKey("torch", "Emitter - PP Scale Min", 1.0f);
    SetKey("torch", "Emitter - PP Scale Max", 2.0f);
    SetKey("torch", "Emitter - PP ScaleX", 3.0f);
    SetKey("torch", "Emitter - Spawn Angle", Vector2(90.0f, 90.0f));
    SetKey("torch", "Emitter - PP Speed Min", 2.0f);
    SetKey("torch", "Emitter - PP Speed Max", 4.0f);
    SetKey("torch", "Emitter - PP Intensity Min", 0.5f);
    Set<Color> colours;
    colours.insert(Color(0.0f, 0.0f, 0.0f, 1.0f));
    colours.insert(Color(1.0f, 1.0f, 1.0f, 1.0f));
    SetKey("torch", "Emitter - PP Color", colours);
    EnumEmitterColorType type;
    type.mVal = EnumEmitterColorType::eRandomLerp;
    SetKey("torch", "Emitter - PP Color Type", type);
    RandomGenerator::Global() = RandomGenerator();
    torch->Update(0.1f);
    ASSERT_EQ(torch->GetLastSpawned().size(), 1u);
    const ParticleSpawnRecord& p = torch->GetLastSpawned()[0];

    EmitterTestDraws draws;
    // Seventeen draws: 2 for life and size, 6 for the box, 2 for the cone, then intensity, alpha,
    // colour, bounce, twist, twist speed, and last the speed at u[16].
    float u[17];
    for (float& value : u)
        value = draws.Next();
    // The first draw, about 0.862, gives a life of 10 + 17.24 = 27.24.
    EXPECT_NEAR(p.mLifetime, 10.0f + u[0] * 20.0f, 1e-4f);
    // Scale randomization 1: the random size alone, times ScaleX 3 and ScaleY 1.
    EXPECT_NEAR(p.mScale.x, 3.0f * (1.0f + u[1]), 1e-5f);
    EXPECT_NEAR(p.mScale.y, 1.0f + u[1], 1e-5f);
    // u[2..7]: the box position. A cone of 90 degrees: height cos 45 .. 1, turned by u[9].
    const float c = std::cos(0.25f * 3.14159265f);
    const float height = c + u[8] * (1.0f - c);
    const float turn = u[9] * 6.2831855f;
    // The part of a unit vector that is left across the axis; the height is at most 1, so the root
    // is of a number not below 0.
    const float sine = std::sqrt(1.0f - height * height);
    const float speed = 2.0f + u[16] * 2.0f;
    EXPECT_NEAR(p.mVelocity.x, std::cos(turn) * sine * speed, 1e-4f);
    EXPECT_NEAR(p.mVelocity.y, std::sin(turn) * sine * speed, 1e-4f);
    EXPECT_NEAR(p.mVelocity.z, height * speed, 1e-4f);
    // Colour: between black and white at u[12], times the intensity 0.5 .. 1 of u[10]; alpha
    // 1 (u[11] draws between 1 and 1).
    const float grey = u[12] * (1.0f - 1e-6f) * (0.5f + u[10] * 0.5f);
    EXPECT_NEAR(p.mColor.r, grey, 1e-5f);
    EXPECT_NEAR(p.mColor.g, grey, 1e-5f);
    EXPECT_NEAR(p.mColor.b, grey, 1e-5f);
    EXPECT_NEAR(p.mColor.a, 1.0f, 1e-6f);
}

// Shape 4 spawns along the way to the target agent: the order parameter places particle k of
// n at k / (n - 1) of the way, unturned by the emitter.
TEST_F(ParticleEmitterTest, ToTargetShapeSpawnsAlongTheWayToTheTarget) {
    ParticleEmitter* torch = Torch();
    Find("torch")->GetNode()->SetWorldPosition(Vector3(1.0f, 0.0f, 0.0f), true);
    Find("lamp")->GetNode()->SetWorldPosition(Vector3(1.0f, 0.0f, 10.0f), true);
    // The target is given by agent name, and "lamp" serves just as a place here: it is not armed
    // or updated.
    SetKey("torch", "Emitter - Target Agent", Symbol("lamp"));
    SetKey("torch", "Emitter - Max Particles", int32_t(3));
    SetKey("torch", "Emitter - Spawn Burst Duration", 0.0f);
    // Zero extents and no randomization take away any offset from the shape, so what is left is
    // the place along the way.
    SetKey("torch", "Emitter - Spawn Extent Min", Vector3());
    SetKey("torch", "Emitter - Spawn Extent Max", Vector3());
    SetKey("torch", "Emitter - Spawn Volume Randomization", Vector3());
    EnumEmitterSpawnShape shape;
    shape.mVal = EnumEmitterSpawnShape::eToTarget;
    SetKey("torch", "Emitter - Spawn Shape", shape);
    torch->Update(0.1f);
    const auto& records = torch->GetLastSpawned();
    ASSERT_EQ(records.size(), 3u);
    const float expectedZ[] = {0.0f, 5.0f, 10.0f};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(records[k].mPosition.x, 1.0f, 1e-5f);
        EXPECT_NEAR(records[k].mPosition.y, 0.0f, 1e-5f);
        EXPECT_NEAR(records[k].mPosition.z, expectedZ[k], 1e-5f);
    }
}
