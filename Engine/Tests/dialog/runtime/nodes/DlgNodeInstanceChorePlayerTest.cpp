/*
 * Checks how a chore player reads a crossfade time out of a chore and what it does once playback
 * reaches it. AddMark builds marked agents by hand. Two tests call the static name and mark
 * readers directly; the last gives a live player a controller of its own and moves that
 * controller's time, so the crossfade is tested without Update ever starting a chore.
 */
#include <gtest/gtest.h>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreResource.h"
#include "animation/values/KeyframedValue.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/runtime/nodes/DlgNodeInstanceChorePlayer.h"

namespace dlg_chore_player_test {

using namespace dlgtest;

// Plays a chore handed in by the test.
class TestPlayer : public DlgNodeInstanceChorePlayer {
public:
    using DlgNodeInstanceChorePlayer::DlgNodeInstanceChorePlayer;
    // Returns the inherited state unchanged, so a state change seen in a test comes from the base
    // class.
    int32_t Update() override { return mState; }
    Handle<Chore> GetChoreHandle() override { return mhChore; }
    Handle<Chore> mhChore;
};

// A chore whose agent `agent` has a resource of the same name carrying a "Chore Crossfade"
// mark with keys at `times`.
void AddMark(Chore& chore, const char* agent, std::initializer_list<float> times) {
    chore.AddAgent(String(agent));
    const int index = chore.AddResource(Symbol(agent), nullptr, eAddResource_AgentResource);
    auto* mark = new KeyframedValue<bool>();
    mark->mName = Symbol("Chore Crossfade");
    // Samples keep the order of `times`; with ascending times the last one added is also the
    // latest.
    for (float time : times) {
        KeyframedValue<bool>::Sample sample;
        sample.mTime = time;
        sample.mValue = true;
        mark->mSamples.AddElement(sample);
    }
    chore.GetResource(index)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(mark));
}

TEST(DlgChorePlayer, SceneAgentsAreMatchedByExactSuffix) {
    // A bare ".scene" still matches, while a longer suffix, other letter case or a missing dot
    // does not.
    struct Case {
        const char* mpName;
        bool mScene;
    } cases[] = {{"harbour.scene", true}, {".scene", true}, {"harbour.scene2", false},
                 {"harbour.SCENE", false}, {"scene", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(DlgNodeInstanceChorePlayer::IsSceneAgentName(String(c.mpName)), c.mScene) << c.mpName;
}

TEST(DlgChorePlayer, TheLastKeyOfTheSceneAgentsMarkCounts) {
    Chore chore;
    // -1 means no mark was found, which keeps it apart from a mark at time 0.
    EXPECT_EQ(DlgNodeInstanceChorePlayer::ReadCrossfadeTime(chore), -1.0f);
    AddMark(chore, "guide", {1.0f});  // not a scene agent
    EXPECT_EQ(DlgNodeInstanceChorePlayer::ReadCrossfadeTime(chore), -1.0f);
    AddMark(chore, "harbour.scene", {2.0f, 3.5f});
    EXPECT_EQ(DlgNodeInstanceChorePlayer::ReadCrossfadeTime(chore), 3.5f);
}

class DlgChorePlayerRun : public DlgResourceTest {};

TEST_F(DlgChorePlayerRun, PassingTheMarkCompletesTheNodeAndFadesTheRest) {
    auto* chore = new Chore();
    AddMark(*chore, "harbour.scene", {2.0f, 3.5f});
    const Handle<Chore> handle(HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(),
                                                                           Symbol("mark.chore"), false));
    Ptr<DlgContext> run(new DlgContext(Handle<Dlg>(), DlgContext::eModeLive, nullptr, nullptr));
    Ptr<TestPlayer> player(new TestPlayer(run, Handle<Dlg>(), nullptr));
    player->mhChore = handle;
    player->FindCrossfadeTime();
    EXPECT_EQ(player->mCrossfadeTime, 3.5f);
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(5.0f);
    // Reaching the mark raises this by one, to the 8 checked below.
    controller->SetPriority(7);
    controller->Play();
    player->mpController = controller;
    controller->SetTime(3.4f);
    player->UpdateCrossfade();
    EXPECT_EQ(player->GetState(), DlgNodeInstance::eNotStarted);
    // Equal to the mark counts as passed: 3.4 did nothing, 3.5 completes the node.
    controller->SetTime(3.5f);
    player->UpdateCrossfade();
    EXPECT_EQ(player->GetState(), DlgNodeInstance::eComplete);
    EXPECT_EQ(controller->GetPriority(), 8);
    EXPECT_EQ(player->mCrossfadeTime, 0.0f) << "fires once";
    player->StopPlayback();
    EXPECT_FALSE(player->mpController);
    // The local Ptr keeps the controller alive after the player has dropped its own.
    EXPECT_TRUE(controller->IsStopped());
    PlaybackController::StopAll();
}

}  // namespace dlg_chore_player_test
