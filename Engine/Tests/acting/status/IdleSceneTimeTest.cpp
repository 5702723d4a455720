// Idles started by the acting and walking code run on their scene's time: a scene at time
// scale 0.5 plays them at half speed, and an inactive one holds them still, whether the idle is
// an animation applied through the agent's animation manager or a chore.
#include <gtest/gtest.h>

#include <functional>

#include "acting/status/PlayIdleOnAgent.h"
#include "acting/styleidles/Style.h"
#include "acting/styleidles/StyleIdleManager.h"
#include "animation/Animation.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/walking/WalkAnimator.h"
#include "scene/base/Node.h"

namespace idle_scene_time_test {

constexpr float kFrame = 0.1f;

class IdleSceneTimeTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        auto* animation = new Animation();
        animation->mLength = 8.0f;
        Cache("idle.anm", animation, GetTypeDescription<Animation>());
        auto* chore = new Chore();
        chore->mName = "idle.chore";
        chore->mLength = 8.0f;
        Cache("idle.chore", chore, GetTypeDescription<Chore>());
        OpenBeach([](Scene& beach) { AddRecord(beach, "crab", {}); });
        mpCrab = Find("crab");
        ASSERT_NE(mpCrab, nullptr);
        mpBeach = mpCrab->GetScene();
        ASSERT_NE(mpBeach, nullptr);
    }
    void TearDown() override {
        mpBeach->mTimeScale = 1.0f;
        mpBeach->mbActive = true;
        mpPlaying = nullptr;
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    static void Cache(const char* name, void* object, MetaClassDescription* type) {
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), object, type);
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
    }
    static AnimOrChore Idle(const char* name) {
        AnimOrChore idle;
        idle.SetFromText(String(name));
        return idle;
    }
    // How far the controller's time moves over `frames` frames.
    float Advance(int frames) const {
        const float before = mpPlaying->GetTime();
        for (int i = 0; i < frames; ++i)
            PlaybackController::UpdateAll(kFrame, kFrame);
        return mpPlaying->GetTime() - before;
    }

    Agent* mpCrab = nullptr;
    Scene* mpBeach = nullptr;
    Ptr<PlaybackController> mpPlaying;
};

struct IdleCase {
    const char* mpCaller;
    // Starts the idle on the crab; answers its controller.
    std::function<Ptr<PlaybackController>(Agent& crab)> mStart;
};

TEST_F(IdleSceneTimeTest, IdlesFollowTheirScenesTimeScaleAndStopWithIt) {
    StyleIdleManager manager;
    Style style;
    const auto baseIdle = [&style](Agent& crab, const char* name) {
        crab.GetAgentProperties()->SetKeyValue(Symbol("Style Base Idle"), Idle(name));
        style.mpAgent = Ptr<Agent>(&crab);
        style.StartBaseIdle();
        return Ptr<PlaybackController>(style.GetBaseIdleController());
    };
    const IdleCase cases[] = {
        {"style idle",
         [&](Agent& crab) {
             manager.SetAgent(&crab);
             return manager.PlayIdle(Idle("idle.anm"), 0, 0.0f, false, Handle<TransitionMap>(),
                                     StyleIdleManager::GuideKey(1), false, nullptr);
         }},
        {"base idle animation", [&](Agent& crab) { return baseIdle(crab, "idle.anm"); }},
        {"base idle chore", [&](Agent& crab) { return baseIdle(crab, "idle.chore"); }},
        {"idle on an agent",
         [](Agent& crab) { return PlayIdleOnAgent(Idle("idle.anm"), 0, Ptr<Agent>(&crab), HandleBase(), 0.0f, false); }},
        {"walk animator idle slot",
         [](Agent& crab) {
             auto* walker = new WalkAnimator();
             crab.GetNode()->AddObjData(walker, Symbol());
             walker->SetAgent(Ptr<Agent>(&crab));
             walker->SetIdleAnimation(Idle("idle.anm"));
             return AnimationManager::Find(crab.GetNode())->FindController(Symbol("idle.anm"));
         }},
    };
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(c.mpCaller);
        mpBeach->mTimeScale = 1.0f;
        mpBeach->mbActive = true;
        mpPlaying = c.mStart(*mpCrab);
        ASSERT_TRUE(mpPlaying);
        Advance(2);  // the pending start clears
        EXPECT_NEAR(Advance(4), 0.4f, 1e-4f);
        mpBeach->mTimeScale = 0.5f;
        EXPECT_NEAR(Advance(4), 0.2f, 1e-4f);
        mpBeach->mbActive = false;
        EXPECT_NEAR(Advance(4), 0.0f, 1e-4f);
        mpPlaying->Stop();
        style.StopBaseIdle();
        mpCrab->GetNode()->RemoveObjData<WalkAnimator>(Symbol());
        mpPlaying = nullptr;
    }
}

}  // namespace idle_scene_time_test
