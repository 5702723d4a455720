// The chore binding of overlays: an overlay's chore animates its objects' properties through
// the control animation of the agent named like each object.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/chores/ChoreSerialize.h"
#include "animation/chores/OverlayChoreBinding.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"
#include "render/overlay/K3OverlayInstance.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"

namespace overlay_chore_binding_test {

namespace {

// An object that records what it is asked to draw.
class DrawRecorder final : public K3OverlayObject {
public:
    // The vector is borrowed, not owned, and has to outlive the object. Both recorders of an
    // instance share one vector, so its order is the order of drawing.
    DrawRecorder(const char* name, std::vector<K3OverlayDrawArgs>* draws)
        : K3OverlayObject(eOverlayObject_Sprite, Symbol(name)), mpDraws(draws) {}
    void Acquire() override {}
    void Release() override {}
    // Stores a copy of the arguments, so they can be examined after the draw call has returned.
    void Draw(RenderPass*, const K3OverlayDrawArgs& args) override { mpDraws->push_back(args); }
    std::vector<K3OverlayDrawArgs>* mpDraws;
};

class OverlayChoreBinding : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        Chore_RegisterTypes();
        // The two curve types MakeChore uses: float for the alpha, Vector3 for the position.
        GetTypeDescription<KeyframedValue<float>>();
        GetTypeDescription<KeyframedValue<Vector3>>();
        Chore_InstallOverlayBinding();
    }
    void TearDown() override {
        // The binding is static and would outlast the fixture, so an empty one is put back for
        // whatever runs next.
        K3OverlayInstance::SetChoreBinding({});
        // The chore is emptied while the cache that was given it still exists; the fixture itself
        // keeps just a raw pointer. The pointer is null in a test that never called MakeChore.
        if (mpChore != nullptr)
            mpChore->Clear();
        HandleObjectCache::Destroy();
    }

    // "title.chore", 2 s long: the agent "title" fades its object's alpha from 1 to 0 over
    // 2 s and moves it from (0, 0) to (0.5, 1) (property values, kind 5); a float keyed
    // "Overlay - Position" and a Vector3 one of another kind before them are passed over.
    void MakeChore() {
        mpChore = new Chore();
        mpChore->mName = "title.chore";
        mpChore->mLength = 2.0f;
        // The resource comes first because the agent refers to it by index. Both are called
        // "title", the name the overlay object must have to be matched.
        const int resource = mpChore->AddResource(Symbol("title"), nullptr, eAddResource_AgentResource);
        const int agent = mpChore->AddAgent("title");
        mpChore->GetAgent(agent)->AddResourceIndex(resource);
        ChoreResource& own = *mpChore->GetResource(resource);
        // A decoy with the right name and kind but the wrong value type: a lookup that ignored the
        // type would take this float curve for the position.
        own.AddControlValue(GetOverlayValueKey(eOverlayValue_Position), eValueKind_Property)
            ->AddSample(0.0f, 7.0f, eTangentKnot);
        KeyframedValue<float>* alpha = own.AddControlValue(GetOverlayValueKey(eOverlayValue_Alpha), eValueKind_Property);
        alpha->AddSample(0.0f, 1.0f, eTangentKnot);
        alpha->AddSample(2.0f, 0.0f, eTangentKnot);
        // The second decoy has the right name and value type, but its kind is never set to
        // property. If it were bound, the object would be drawn at (9, 9).
        auto* otherKind = new KeyframedValue<Vector3>();
        otherKind->mName = GetOverlayValueKey(eOverlayValue_Position);
        otherKind->AddSample(0.0f, Vector3(9.0f, 9.0f, 0.0f), eTangentKnot);
        own.GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(otherKind));
        // The real curve is added last, so a search that stops at the first matching name meets
        // both decoys before it.
        auto* position = new KeyframedValue<Vector3>();
        position->mName = GetOverlayValueKey(eOverlayValue_Position);
        position->SetType(eValueKind_Property);
        position->AddSample(0.0f, Vector3(0.0f, 0.0f, 0.0f), eTangentKnot);
        position->AddSample(2.0f, Vector3(0.5f, 1.0f, 0.0f), eTangentKnot);
        own.GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(position));
        // Cached under the address the overlay's handle uses, so the handle finds this chore
        // without a file.
        HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("title.chore")), mpChore,
                                                  GetTypeDescription<Chore>());
    }

    // Builds an overlay that refers to "title.chore" whether or not that chore exists, which is
    // what lets one helper serve both tests. The result may be null, so callers check it, and they
    // take ownership of it.
    K3OverlayInstance* Instance(std::vector<K3OverlayDrawArgs>* draws) {
        auto* data = new K3OverlayData;
        data->mParams.mhChore.SetObject(ResourceAddress(Symbol("title.chore")), GetTypeDescription<Chore>());
        K3OverlayInstance* instance = K3OverlayInstance::Create(Handle<K3OverlayData>(
            HandleObjectCache::Get()->AddGeneratedObject(data, GetTypeDescription<K3OverlayData>(),
                                                         Symbol("chored.overlay"), false)));
        if (instance != nullptr) {
            // The order of appending is relied on later: "title" is the first object and draws[0],
            // "other" is its mpNext and draws[1].
            instance->AppendObject(new DrawRecorder("title", draws));
            instance->AppendObject(new DrawRecorder("other", draws));  // no agent of its name
        }
        return instance;
    }

    Chore* mpChore = nullptr;
};

}  // namespace

TEST_F(OverlayChoreBinding, TheChoreAnimatesTheObjectNamedLikeItsAgent) {
    MakeChore();
    // Declared before the instance so that it is destroyed after it; the recorders keep a pointer
    // to it.
    std::vector<K3OverlayDrawArgs> draws;
    std::unique_ptr<K3OverlayInstance> instance(Instance(&draws));
    ASSERT_NE(instance, nullptr);
    // Binding happens here: the loop period and the objects' value pointers are checked right
    // after, before any update.
    instance->Acquire();
    EXPECT_EQ(instance->GetLoopPeriod(), 2.0f) << "the chore's length";
    const K3OverlayObject* title = instance->GetFirstObject();
    EXPECT_NE(title->mValues[eOverlayValue_Alpha], nullptr);
    EXPECT_NE(title->mValues[eOverlayValue_Position], nullptr);
    EXPECT_EQ(title->mValues[eOverlayValue_Color], nullptr) << "no such value";
    EXPECT_EQ(title->mpNext->mValues[eOverlayValue_Alpha], nullptr) << "no agent, no value";

    // Keeps the overlay running past the chore's 2 s, which the third step below depends on.
    instance->SetHold(true);
    // At time t in the loop the alpha is 1 - t/2 and the position (t/4, t/2). The steps bring the
    // elapsed time to 0.5, 1.5 and 2.5 s; the last wraps round the 2 s period to 0.5, so it
    // expects the same values as the first.
    const struct {
        float mDt;
        float mAlpha;
        float mX, mY;
    } steps[] = {{0.5f, 0.75f, 0.125f, 0.25f}, {1.0f, 0.25f, 0.375f, 0.75f}, {1.0f, 0.75f, 0.125f, 0.25f}};
    for (const auto& step : steps) {
        // Emptied for each step, so that indexes 0 and 1 are this step's two draws.
        draws.clear();
        instance->UpdateAndDraw(nullptr, step.mDt, 1.0f, 1.0f);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_NEAR(draws[0].mColor.a, step.mAlpha, 1e-5f) << "elapsed " << instance->GetElapsed();
        EXPECT_NEAR(draws[0].mPosition.x, step.mX, 1e-5f);
        EXPECT_NEAR(draws[0].mPosition.y, step.mY, 1e-5f);
        EXPECT_EQ(draws[1].mColor.a, 1.0f) << "the other object keeps its own alpha";
    }
    instance->Release();
    // The object itself still exists, as it lives as long as the instance; only its link to the
    // curve is gone.
    EXPECT_EQ(title->mValues[eOverlayValue_Alpha], nullptr) << "released with the chore";
}

TEST_F(OverlayChoreBinding, AChoreThatDoesNotLoadBindsNothing) {
    std::vector<K3OverlayDrawArgs> draws;
    // MakeChore was not called, so nothing is cached under the chore's address. The overlay must
    // still be created, acquired and released normally.
    std::unique_ptr<K3OverlayInstance> instance(Instance(&draws));
    ASSERT_NE(instance, nullptr);
    instance->Acquire();
    // With no chore to supply a length the period stays 0, against 2 in the test above.
    EXPECT_EQ(instance->GetLoopPeriod(), 0.0f);
    EXPECT_EQ(instance->GetFirstObject()->mValues[eOverlayValue_Alpha], nullptr);
    instance->Release();
}

}  // namespace overlay_chore_binding_test
