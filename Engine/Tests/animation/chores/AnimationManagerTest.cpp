/*
 * Checks how an AnimationManager turns animated values into key values on an agent. The usual path
 * is the same throughout: constant values go into an Animation, ApplyAnimation binds them under a
 * PlaybackController, Update or UpdateAll blends them into the agent's properties, and stopping
 * the controller unbinds them again. The fixture supplies the scene, the agents and the
 * controllers, while the tests look directly into the manager's public records. Managers are also
 * counted and walked globally, so checks on their number compare with a count taken earlier in the
 * same test. An applied animation has to outlive its binding, which is why tests whose animations
 * are local to a loop stop the controllers before leaving the round.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/MeshTextureAnimationHooks.h"
#include "animation/mixers/AnimationTypeOperations.h"
#include "animation/procedural/AnimOrChore.h"
#include "core/callbacks/FunctionBase.h"
#include "core/math/vectors/Polar.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "scene/world/LocationInfo.h"
#include "animation/values/interface/SingleValue.h"
#include "scene/world/Mover.h"
#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialInstance.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/data/D3DMesh.h"
#include "animation/BeachSceneTest.h"  // test helper

namespace animation_manager_test {

// Agents "crab" and "lobster" with a float key "Glow" of 0 in its scene properties; animations of
// constant property values applied to it through its manager.
class AnimationManagerTest : public BeachSceneTest {
protected:
    // "Glow" is set here because a property value binds only to a key the agent already has. A
    // failed assertion in SetUp makes gtest skip the test body, so the tests use mpCrab without
    // checking it again.
    void SetUp() override {
        BeachSceneTest::SetUp();
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "crab", {})->mAgentSceneProps.SetKeyValue(Symbol("Glow"), 0.0f);
            AddRecord(beach, "lobster", {})->mAgentSceneProps.SetKeyValue(Symbol("Glow"), 0.0f);
        });
        mpCrab = Find("crab");
        ASSERT_NE(mpCrab, nullptr);
    }
    // The fixture's own references go first, then the scene closes, and StopAll comes last to end
    // whatever controllers are still registered by then.
    void TearDown() override {
        mControllers.clear();
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    // An animation of one constant property value (the animation owns it).
    static void AddConstant(Animation& animation, const char* key, float value, int32_t flags = 0) {
        auto* constant = new SingleValue<float>(value);
        constant->mName = Symbol(key);
        // Or-ed in, so flags set by the value's constructor survive. The transient test passes
        // eBehaviour2 here to send the value to the transient properties.
        constant->mFlags |= flags;
        constant->SetType(eValueKind_Property);
        animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(constant));
    }
    // The contribution is the controller's weight: 1 takes the animated value whole, 0.5 goes half
    // way on each update. The fixture keeps a reference as well, so a test can hand Play()
    // straight to ApplyAnimation, or look at its controllers after the manager is gone.
    Ptr<PlaybackController> Play(float contribution = 1.0f) {
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetLength(10.0f);
        controller->SetContribution(contribution);
        controller->Play();
        mControllers.push_back(controller);
        return controller;
    }
    // A missing key reads as -1. No test expects a negative value, so a key that was never written
    // cannot pass for a right result.
    float Runtime(const char* key) {
        const float* value = mpCrab->GetRuntimeProperties()->GetKeyValue<float>(Symbol(key));
        return value != nullptr ? *value : -1.0f;
    }

    // A plain pointer that holds no reference; tests that pass the agent on to SetAgent wrap it in
    // a Ptr first.
    Agent* mpCrab = nullptr;
    std::vector<Ptr<PlaybackController>> mControllers;
};

TEST_F(AnimationManagerTest, PropertyValuesMoveByTheirContributionAndGoWithTheirController) {
    AnimationManager* manager = AnimationManager::GetOrCreate(mpCrab->GetNode());
    ASSERT_NE(manager, nullptr);
    // Asking again must return the manager already on the node. A second one would split the
    // agent's controllers and value records between two managers.
    EXPECT_EQ(AnimationManager::GetOrCreate(mpCrab->GetNode()), manager);
    EXPECT_EQ(manager->GetAgent(), mpCrab);
    Animation glow;
    AddConstant(glow, "Glow", 1.0f);
    AddConstant(glow, "Unknown Key", 1.0f);  // the agent has no such key: not bound
    Ptr<PlaybackController> half = Play(0.5f);
    half->SetName(Symbol("half"));
    manager->ApplyAnimation(half, &glow, 0xFFFFFFFDu, HandleBase());
    EXPECT_EQ(Mover::Find(mpCrab->GetNode()), nullptr);  // 0xFFFFFFFD never makes a mover
    // Two values were applied but one record exists: the unknown key is dropped without stopping
    // "Glow" from being bound.
    EXPECT_EQ(manager->mRuntimeValues.size(), 1u);
    EXPECT_EQ(manager->mControllers.size(), 1u);
    EXPECT_EQ(manager->FindController(Symbol("half")), half);

    // Halfway towards the mixed value on each update.
    for (float expected : {0.5f, 0.75f, 0.875f}) {
        // Each step starts from the value written before, not from the scene's 0: 0 + 0.5 * (1 -
        // 0) = 0.5, then 0.5 + 0.5 * 0.5 = 0.75, then 0.75 + 0.5 * 0.25 = 0.875.
        manager->Update(eUpdateProperties);
        EXPECT_FLOAT_EQ(Runtime("Glow"), expected);
    }
    // The last controller stopping removes the record and keeps the last value written.
    half->Stop();
    EXPECT_TRUE(manager->mRuntimeValues.empty());
    EXPECT_TRUE(manager->mControllers.empty());
    // The manager listens for the stop through a callback on the controller, and that callback has
    // to go along with the binding.
    EXPECT_EQ(half->mStopCallbacks.GetCount(), 0);
    // With the record still bound, this update would move the key on to 0.9375; falling back to
    // the scene value would give 0.
    manager->Update(eUpdateProperties);
    EXPECT_FLOAT_EQ(Runtime("Glow"), 0.875f);
}

// Object data of a node names its type: the manager's description makes and copies managers.
TEST_F(AnimationManagerTest, ItsDescriptionMakesAndCopiesManagers) {
    AnimationManager* manager = AnimationManager::GetOrCreate(mpCrab->GetNode());
    MetaClassDescription* type = GetTypeDescription<AnimationManager>();
    EXPECT_STREQ(type->mpTypeInfoName, "class AnimationManager");
    // The lambda below captures nothing, so its input and its result travel through the user
    // pointer: first is the manager to look for, second receives the description the node stored
    // with it.
    std::pair<void*, MetaClassDescription*> seen{manager, nullptr};
    mpCrab->GetNode()->ForEachObjData(
        [](void* object, MetaClassDescription* objectType, void* user) {
            auto* found = static_cast<std::pair<void*, MetaClassDescription*>*>(user);
            if (object == found->first)
                found->second = objectType;
        },
        &seen);
    EXPECT_EQ(seen.second, type);

    Animation glow;
    AddConstant(glow, "Glow", 1.0f);
    Ptr<PlaybackController> playing = Play();
    manager->ApplyAnimation(playing, &glow, eApplyAll, HandleBase());
    manager->mAnimationSet.insert(String("wade"));
    manager->mbTrace = true;
    // Taken as a baseline because the count covers every live manager, not just those made in this
    // test.
    const int32_t managers = AnimationManager::GetManagerCount();
    // Raw, aligned memory, since the description copy-constructs in place. What is built here must
    // end with mpDestroy, which runs the destructor without freeing; mpCreate and mpDelete further
    // down are the pair that also handles the memory.
    alignas(AnimationManager) unsigned char storage[sizeof(AnimationManager)];
    type->mpLifecycle->mpCopyConstruct(storage, manager);
    auto* copy = reinterpret_cast<AnimationManager*>(storage);
    EXPECT_EQ(AnimationManager::GetManagerCount(), managers + 1);
    EXPECT_EQ(copy->GetAgent(), mpCrab);
    EXPECT_EQ(copy->mAnimationSet.size(), 1u);
    EXPECT_EQ(copy->mAnimationSet.count(String("wade")), 1u);
    // A fatal check, because the next line dereferences begin(), which is invalid on an empty set.
    ASSERT_EQ(copy->mControllers.size(), 1u);
    // The copy refers to the same controller object rather than to a duplicate of it.
    EXPECT_EQ(*copy->mControllers.begin(), playing);
    EXPECT_TRUE(copy->mbTrace);
    // Value records stay behind: the copy knows the controllers but has nothing bound, although
    // the source has a record for "Glow".
    EXPECT_TRUE(copy->mRuntimeValues.empty());
    EXPECT_TRUE(copy->mTransientValues.empty());
    type->mpLifecycle->mpDestroy(copy);
    EXPECT_EQ(AnimationManager::GetManagerCount(), managers);

    void* made = type->mpLifecycle->mpCreate();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(AnimationManager::GetManagerCount(), managers + 1);
    EXPECT_TRUE(static_cast<AnimationManager*>(made)->mControllers.empty());
    type->mpLifecycle->mpDelete(made);
    EXPECT_EQ(AnimationManager::GetManagerCount(), managers);
}

// Two controllers drive one transient key and share a single record. The key may go only with the
// second stop; removing it with the first would cut off a controller that is still playing.
TEST_F(AnimationManagerTest, TransientKeysGoWhenTheirLastControllerStops) {
    AnimationManager* manager = AnimationManager::GetOrCreate(mpCrab->GetNode());
    Animation flash;
    AddConstant(flash, "Glow", 2.0f, eBehaviour2);
    Ptr<PlaybackController> first = Play();
    Ptr<PlaybackController> second = Play();
    manager->ApplyAnimation(first, &flash, eApplyAll, HandleBase());
    manager->ApplyAnimation(second, &flash, eApplyAll, HandleBase());
    ASSERT_EQ(manager->mTransientValues.size(), 1u);
    manager->Update(eUpdateFrame);
    PropertySet& transient = mpCrab->GetTransientProperties();
    // Fatal, since the next line dereferences the result. The value 2 also differs from the 0 in
    // the scene properties, so it must come from the animation.
    ASSERT_NE(transient.GetKeyValue<float>(Symbol("Glow"), false), nullptr);
    EXPECT_FLOAT_EQ(*transient.GetKeyValue<float>(Symbol("Glow"), false), 2.0f);
    first->Stop();
    EXPECT_EQ(manager->mTransientValues.size(), 1u);  // the second still plays
    EXPECT_TRUE(transient.HasKey(Symbol("Glow"), false));
    second->Stop();
    EXPECT_TRUE(manager->mTransientValues.empty());
    EXPECT_FALSE(transient.HasKey(Symbol("Glow"), false));
}

TEST_F(AnimationManagerTest, TeardownLeavesNoCallbackOnItsControllers) {
    // Made by hand instead of through GetOrCreate, so the test can delete it itself. It is on no
    // node and therefore needs its agent set explicitly.
    auto* manager = new AnimationManager();
    manager->SetAgent(Ptr<Agent>(mpCrab));
    // Counted after the manager was made, so deleting it must bring the count to one less.
    const int32_t managers = AnimationManager::GetManagerCount();
    Animation glow;
    AddConstant(glow, "Glow", 1.0f);
    Ptr<PlaybackController> playing = Play();
    Ptr<PlaybackController> stopped = Play();
    manager->ApplyAnimation(playing, &glow, eApplyAll, HandleBase());
    manager->ApplyAnimation(stopped, &glow, eApplyAll, HandleBase());
    // The callbacks must be cleared before the stop. The manager then still lists a controller
    // that has already stopped, and its destructor has to cope with that as well as with one still
    // playing.
    stopped->mStopCallbacks.Clear();  // its stop will never reach the manager
    stopped->Stop();
    delete manager;
    EXPECT_EQ(AnimationManager::GetManagerCount(), managers - 1);
    EXPECT_TRUE(playing->IsStopped());
    EXPECT_EQ(playing->mStopCallbacks.GetCount(), 0);
    EXPECT_EQ(stopped->mStopCallbacks.GetCount(), 0);
    playing->Stop();  // nothing bound to the freed manager is called
    // Walks all managers, so it would touch freed memory if the deleted one were still in the
    // list.
    AnimationManager::UpdateAll(eUpdateFrame);
}

// A finish callback that notes whether its controller was still active when it ran.
class AnimManagerTestFinishProbe : public FunctionBase {
public:
    explicit AnimManagerTestFinishProbe(int* activeFinishes) : mpActiveFinishes(activeFinishes) {}
    // Equal by identity alone, so two probes sharing a counter still count as different callbacks.
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    // The argument is cast without a check: this callback fits only callback lists that pass their
    // PlaybackController, as mFinishCallbacks does.
    void Call(void* argument, MetaClassDescription*) override {
        if (static_cast<PlaybackController*>(argument)->IsActive())
            ++*mpActiveFinishes;
    }
    // Points at a counter owned by the test, which must still exist when the callback runs.
    int* mpActiveFinishes;
};

// Teardown halts each controller (its time stops, it contributes nothing) before finishing it.
TEST_F(AnimationManagerTest, TeardownHaltsEachControllerBeforeItsFinish) {
    auto* manager = new AnimationManager();
    manager->SetAgent(Ptr<Agent>(mpCrab));
    Animation glow;
    AddConstant(glow, "Glow", 1.0f);
    int activeFinishes = 0;
    // Two controllers, so that the order is checked for each of them and not just for the first
    // one taken down.
    for (int i = 0; i < 2; ++i) {
        Ptr<PlaybackController> controller = Play();
        controller->mFinishCallbacks.AddCallback(new AnimManagerTestFinishProbe(&activeFinishes));
        manager->ApplyAnimation(controller, &glow, eApplyAll, HandleBase());
    }
    delete manager;
    EXPECT_EQ(activeFinishes, 0);
    // The fixture's references keep the controllers alive here, after the manager that played them
    // is gone.
    for (const Ptr<PlaybackController>& controller : mControllers) {
        EXPECT_TRUE(controller->IsStopped());
        EXPECT_FLOAT_EQ(GetActiveContribution(*controller), 0.0f);
    }
}

class AnimManagerTestClockOwner : public PlaybackClockOwner {
public:
    // The interface demands a factor, but the test compares only the owner's address, so the value
    // has no influence on it.
    float GetPlaybackTimeFactor() const override { return 1.0f; }
};

// Values applied under a controller nobody owns run on the agent's scene time; an owner the
// controller's tree has already is kept.
TEST_F(AnimationManagerTest, ControllersWithoutAnOwnerTakeTheAgentsScene) {
    AnimationManager* manager = AnimationManager::GetOrCreate(mpCrab->GetNode());
    Animation glow;
    AddConstant(glow, "Glow", 1.0f);
    Ptr<PlaybackController> unowned = Play();
    manager->ApplyAnimation(unowned, &glow, eApplyAll, HandleBase());
    EXPECT_EQ(unowned->GetRootOwnerObject(), mpCrab->GetScene());
    AnimManagerTestClockOwner other;
    Ptr<PlaybackController> parent = Play();
    parent->SetRootOwnerObject(&other);
    Ptr<PlaybackController> child = Play();
    child->SetParent(parent);
    // The owner is set on the parent, yet applying to the child must find it. Looking at the child
    // alone would wrongly put the whole tree on the scene's clock.
    manager->ApplyAnimation(child, &glow, eApplyAll, HandleBase());
    EXPECT_EQ(child->GetRootOwnerObject(), &other);
    EXPECT_EQ(parent->GetRootOwnerObject(), &other);
    for (PlaybackController* controller : {unowned.Get(), child.Get(), parent.Get()})
        controller->Stop();  // before the animation goes
}

// Goes through the meta operation rather than a mixer class, so a type whose description lacks the
// operation fails here under its own name, given by SCOPED_TRACE.
TEST_F(AnimationManagerTest, MixersAreMadeForEveryTypeChoresKey) {
    for (MetaClassDescription* type : {GetTypeDescription<float>(), GetTypeDescription<Polar>(),
                                       GetTypeDescription<LocationInfo>(), GetTypeDescription<AnimOrChore>(),
                                       GetTypeDescription<Transform>(), GetTypeDescription<Symbol>()}) {
        SCOPED_TRACE(type->mpTypeInfoName);
        MakeAnimatedValueData make;
        ASSERT_EQ(Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, type, nullptr, &make), eMetaOp_Succeed);
        ASSERT_NE(make.mpResult, nullptr);
        EXPECT_NE(make.mpResult->QueryMixer(), nullptr);
        // The mixer reports the type of the key it drives, not a type of its own.
        EXPECT_EQ(make.mpResult->GetValueDescription(), type);
        // The operation hands its result over to the caller, who has to delete it.
        delete make.mpResult;
    }
}

// A location key: a whole contribution takes the animated location as it is, attachment and
// all; a partial one blends the current location towards it (here both hang on no agent, so
// the translations blend).
TEST_F(AnimationManagerTest, WholeContributionsTakeTheValueAndPartialOnesBlendIt) {
    const Symbol key("Spot");
    mpCrab->GetRuntimeProperties()->SetKeyValue(key, LocationInfo{});
    struct Case {
        float mContribution;
        const char* mAttachment;
        float mExpectedX;
    };
    for (const Case& c : {Case{1.0f, "lobster", 4.0f}, Case{0.5f, "", 2.0f}}) {
        SCOPED_TRACE(c.mContribution);
        // Reset in each round. Otherwise the second case would start from the first one's x of 4
        // and its attachment, and blending 4 towards 4 would hide the half weight; from 0 it gives
        // 0 + 0.5 * (4 - 0) = 2.
        mpCrab->GetRuntimeProperties()->SetKeyValue(key, LocationInfo{});
        LocationInfo to;
        to.mAttachmentAgent = c.mAttachment;
        to.mInitialLocalTransform.mTrans = Vector3(4.0f, 0.0f, 0.0f);
        auto* constant = new SingleValue<LocationInfo>(to);
        constant->mName = key;
        constant->SetType(eValueKind_Property);
        Animation place;
        place.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(constant));
        AnimationManager* manager = AnimationManager::GetOrCreate(mpCrab->GetNode());
        Ptr<PlaybackController> controller = Play(c.mContribution);
        manager->ApplyAnimation(controller, &place, 0xFFFFFFFDu, HandleBase());
        manager->Update(eUpdateProperties);
        const LocationInfo* placed = mpCrab->GetRuntimeProperties()->GetKeyValue<LocationInfo>(key);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->mAttachmentAgent, String(c.mAttachment));
        EXPECT_NEAR(placed->mInitialLocalTransform.mTrans.x, c.mExpectedX, 1e-5f);
        // The animation is local to the round, so its values must be unbound before it is
        // destroyed.
        controller->Stop();
    }
}

// A handle key driven by two controllers: the higher priority's handle is written whatever
// its weight; a controller of no weight leaves the key as it is.
TEST_F(AnimationManagerTest, HandleKeysTakeTheHigherLayersHandle) {
    Animation_RegisterTypeOperations();  // the start-up registration gives handles their mixers
    const Symbol key("Linked Set");
    const Handle<PropertySet> low = SetHandle("low props"), high = SetHandle("high props");
    mpCrab->GetAgentProperties()->SetKeyValue(key, Handle<PropertySet>());
    struct Layer {
        int32_t mPriority;
        float mContribution;
        const Handle<PropertySet>* mpHandle;
    };
    struct Case {
        const char* mpName;
        std::vector<Layer> mLayers;
        const Handle<PropertySet>* mpExpected;  // null: the key stays empty
    };
    // In the first case the lower layer has the larger weight, 1.0 against 0.3, but priority 10
    // beats 5. A choice by weight would write the low handle. The last case shows that priority
    // without weight writes nothing.
    const Case cases[] = {
        {"0.3 above 1.0", {{10, 0.3f, &high}, {5, 1.0f, &low}}, &high},
        {"0.3 alone", {{10, 0.3f, &high}}, &high},
        {"no weight", {{10, 0.0f, &high}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        // Emptied for each case, or the handle written by the case before would still be there
        // when the weightless one expects none.
        mpCrab->GetRuntimeProperties()->SetKeyValue(key, Handle<PropertySet>());
        AnimationManager* manager = AnimationManager::GetOrCreate(mpCrab->GetNode());
        std::vector<Ptr<PlaybackController>> playing;
        // The manager is given plain pointers to these animations. Holding them by unique_ptr
        // keeps their addresses fixed while the vector grows.
        std::vector<std::unique_ptr<Animation>> animations;
        for (const Layer& layer : c.mLayers) {
            auto* constant = new SingleValue<Handle<PropertySet>>(*layer.mpHandle);
            constant->mName = key;
            constant->SetType(eValueKind_Property);
            animations.push_back(std::make_unique<Animation>());
            animations.back()->mValues.AddElement(Ptr<AnimationValueInterfaceBase>(constant));
            playing.push_back(Play(layer.mContribution));
            playing.back()->SetPriority(layer.mPriority);
            manager->ApplyAnimation(playing.back(), animations.back().get(), eApplyProperties, HandleBase());
        }
        manager->Update(eUpdateProperties);
        const Handle<PropertySet>* written = mpCrab->GetRuntimeProperties()->GetKeyValue<Handle<PropertySet>>(key);
        ASSERT_NE(written, nullptr);
        if (c.mpExpected != nullptr)
            EXPECT_EQ(*written, *c.mpExpected);
        else
            EXPECT_EQ(written->GetHandleObjectInfo(), nullptr);
        for (Ptr<PlaybackController>& controller : playing)
            controller->Stop();
    }
}

// A value whose evaluation destroys an agent once (as a script callback run by a key write may).
class AnimManagerTestDestroyingValue : public SingleValue<float> {
public:
    AnimManagerTestDestroyingValue() : SingleValue<float>(1.0f) {}
    // The agent is destroyed before the value is computed, so the list of managers changes in the
    // middle of an update. Once mpVictim is null, later evaluations act like a plain constant.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override {
        if (mpVictim != nullptr)
            Agent::DestroyNow(mpVictim);
        SingleValue<float>::ComputeValue(pOut, controller, time, contribution);
    }
    Ptr<Agent> mpVictim;
};

// The crab's update destroys the lobster, whose manager comes later in the walk: the walk
// skips it, and the crab's key is still written.
TEST_F(AnimationManagerTest, TheWalkSurvivesUpdatesThatDestroyAgents) {
    // The crab's manager is made first so that the walk reaches it before the lobster's; the other
    // way round, the lobster would already have been updated when it is destroyed.
    AnimationManager* crab = AnimationManager::GetOrCreate(mpCrab->GetNode());
    Ptr<Agent> lobster(Find("lobster"));
    ASSERT_NE(lobster, nullptr);
    AnimationManager* second = AnimationManager::GetOrCreate(lobster->GetNode());
    ASSERT_NE(second, nullptr);
    Animation deadly;
    auto* value = new AnimManagerTestDestroyingValue();
    value->mName = Symbol("Glow");
    value->SetType(eValueKind_Property);
    value->mpVictim = lobster;
    deadly.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    Animation glow;
    AddConstant(glow, "Glow", 1.0f);
    Ptr<PlaybackController> controller = Play();
    crab->ApplyAnimation(controller, &deadly, eApplyAll, HandleBase());
    second->ApplyAnimation(Play(), &glow, eApplyAll, HandleBase());  // stopped as the lobster goes
    // Both managers are counted here; after the walk the lobster's must be gone, and only that
    // one.
    const int32_t managers = AnimationManager::GetManagerCount();
    AnimationManager::UpdateAll(eUpdateFrame);
    EXPECT_EQ(value->mpVictim, nullptr);
    EXPECT_EQ(AnimationManager::GetManagerCount(), managers - 1);
    EXPECT_FLOAT_EQ(Runtime("Glow"), 1.0f);
    // A second walk over the shortened list, now with nothing left to destroy, shows that the list
    // was left intact.
    AnimationManager::UpdateAll(eUpdateFrame);
    controller->Stop();
}

// Mesh values (kinds 16 to 31) go to the agent's mesh, which mixes them per texture and
// publishes them each update; their controller's stop takes its contributions away.
TEST_F(AnimationManagerTest, MeshValuesReachTheMeshAndGoWithTheirController) {
    // The hooks are static to RenderObject_Mesh and outlast the test, so the last line of this
    // test puts empty ones back.
    Animation_InstallMeshTextureAnimationHooks();
    auto* mesh = new RenderObject_Mesh(mpCrab->GetScene());
    mpCrab->GetNode()->AddObjData(mesh, Symbol());
    mesh->SetAgent(Ptr<Agent>(mpCrab));
    // Lives on the stack while the mesh's material points at it, so that pointer is cleared before
    // the materials are.
    K3MaterialData data;
    K3MaterialTexture texture;
    texture.mName = Symbol("water");
    texture.mTextureName = Symbol("water_tex");
    *data.mCompiledData[0].mTextures.AddElement() = texture;
    mesh->mbPreparedToDraw = true;  // the hand-made material stays
    mesh->mMaterials.push_back(std::make_unique<K3MaterialInstance>());
    mesh->mMaterials[0]->mpMaterialData = &data;
    mesh->mMaterials[0]->mVariant = 0;

    Animation scroll;
    const struct {
        int mKind;
        const char* mpTexture;
    } values[] = {{17, "water_tex"}, {18, "sail_tex"}, {40, "water_tex"}};  // "Move U"; no such texture; no mesh kind
    for (const auto& v : values) {
        auto* value = new SingleValue<float>(0.25f);
        value->mName = Symbol(v.mpTexture);
        value->SetType(v.mKind);
        scroll.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    }
    AnimationManager* manager = AnimationManager::GetOrCreate(mpCrab->GetNode());
    Ptr<PlaybackController> half = Play(0.5f);
    manager->ApplyAnimation(half, &scroll, eApplyAll, HandleBase());
    // One entry from three values: 18 names a texture the mesh lacks, and 40 lies outside the mesh
    // kinds 16 to 31.
    ASSERT_EQ(mesh->mLegacyTextureAnimatedValues.GetSize(), 1);
    auto* mixer = static_cast<AnimationMixerBase*>(mesh->mLegacyTextureAnimatedValues[0].mpScalarMixers[0]);
    ASSERT_NE(mixer, nullptr);
    // Kind 17 fills slot 0 alone; the other twelve scalar slots must stay empty.
    for (int32_t channel = 1; channel < 13; ++channel)
        EXPECT_EQ(mesh->mLegacyTextureAnimatedValues[0].mpScalarMixers[channel], nullptr) << channel;
    for (float expected : {0.125f, 0.1875f}) {
        // The same half steps as for a property: 0 + 0.5 * 0.25 = 0.125, then 0.125 + 0.5 * 0.125
        // = 0.1875. The key is built from the texture's mName, "water", whereas the animated value
        // found the texture by its mTextureName, "water_tex".
        AnimationManager::UpdateAll(eUpdateFrame);
        EXPECT_FLOAT_EQ(Runtime("water - Move U"), expected);
    }
    // A mixer keeps an entry in either its active or its inactive list, so either will do here;
    // after the stop both must be empty.
    EXPECT_TRUE(mixer->mActiveValues.mpHead != nullptr || mixer->mInactiveValues.mpHead != nullptr);
    half->Stop();
    EXPECT_EQ(mixer->mActiveValues.mpHead, nullptr);
    EXPECT_EQ(mixer->mInactiveValues.mpHead, nullptr);
    AnimationManager::UpdateAll(eUpdateFrame);
    EXPECT_FLOAT_EQ(Runtime("water - Move U"), 0.1875f);  // no contribution: the last value stays
    mesh->ReleaseTextureAnimation();
    // Detaches the stack data before the material instance is destroyed, so its destruction cannot
    // reach through the pointer.
    mesh->mMaterials[0]->mpMaterialData = nullptr;
    mesh->mMaterials.clear();
    RenderObject_Mesh::SetTextureAnimationHooks(RenderObject_Mesh::TextureAnimationHooks());
}

// A property value whose key the agent's set gains only once its mesh has set up its materials
// (the mesh's property set joins the agent's scene set then): the manager has the mesh prepare,
// finds the key and binds the value; a key the mesh does not bring either stays unbound.
TEST_F(AnimationManagerTest, AKeyTheMeshBringsIsBoundOnceTheMeshIsPrepared) {
    auto* mesh = new RenderObject_Mesh(mpCrab->GetScene());
    mpCrab->GetNode()->AddObjData(mesh, Symbol());
    mesh->SetAgent(Ptr<Agent>(mpCrab));
    CachedSet("shell props").SetKeyValue(Symbol("Shell Tint"), 0.0f);
    auto* shell = new D3DMesh;
    shell->mName = "shell.d3dmesh";
    shell->mMeshData.mPropertyKeyBase = Symbol("shell.d3dmesh");
    shell->mMeshData.mLODs.AddElement();
    shell->mhMeshProperties = SetHandle("shell props");
    const Handle<D3DMesh> shellHandle(
        HandleObjectCache::Get()->AddGeneratedObject(shell, GetTypeDescription<D3DMesh>(), Symbol(shell->mName), false));
    mpCrab->GetAgentProperties()->SetKeyValue(Symbol("D3D Mesh"), shellHandle);
    // Delivers the pending key-change callbacks before the checks below, so that whatever setting
    // "D3D Mesh" triggers has already happened and cannot be mistaken for the work of
    // ApplyAnimation.
    PropertySet::FlushPendingCallbacks();
    ASSERT_FALSE(mesh->mbPreparedToDraw);
    // Together with the line above this fixes the starting point: the mesh is not set up and the
    // key is absent, so both changes seen later come from ApplyAnimation.
    ASSERT_FALSE(mpCrab->GetAgentProperties()->HasKey(Symbol("Shell Tint"), true));

    Animation tint;
    AddConstant(tint, "Shell Tint", 1.0f);
    AddConstant(tint, "Unknown Key", 1.0f);
    AnimationManager* manager = AnimationManager::GetOrCreate(mpCrab->GetNode());
    Ptr<PlaybackController> playing = Play();
    manager->ApplyAnimation(playing, &tint, eApplyAll, HandleBase());
    EXPECT_TRUE(mesh->mbPreparedToDraw);
    EXPECT_TRUE(mpCrab->GetAgentProperties()->HasKey(Symbol("Shell Tint"), true));
    ASSERT_EQ(manager->mRuntimeValues.size(), 1u);
    // "Unknown Key" was absent at first too, but preparing the mesh does not bring it, so the
    // single record has to be the tint's.
    EXPECT_EQ(manager->mRuntimeValues.begin()->first, Symbol("Shell Tint"));
    manager->Update(eUpdateProperties);
    // At full contribution one update goes the whole way, from the mesh set's 0 to 1.
    EXPECT_FLOAT_EQ(Runtime("Shell Tint"), 1.0f);
    playing->Stop();
    EXPECT_TRUE(manager->mRuntimeValues.empty());
    shell->ReleaseData();
}

}  // namespace animation_manager_test
