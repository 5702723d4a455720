#include <gtest/gtest.h>

#include <vector>

#include "core/callbacks/MethodImpl.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "script/runtime/PlaybackController.h"

namespace {

// Records what its controller announces.
struct RecordingListener : PlaybackControllerListener {
    std::vector<float> mContributions;
    std::vector<int32_t> mPriorities;
    void ContributionChanged(float, float newValue) override { mContributions.push_back(newValue); }
    void PriorityChanged(int32_t, int32_t newValue) override { mPriorities.push_back(newValue); }
};

// Counts the calls of a controller's callback lists.
struct Counter {
    int mCalls = 0;
    PlaybackController* mpLast = nullptr;
    void On(PlaybackController* controller) {
        ++mCalls;
        mpLast = controller;
    }
};

FunctionBase* CountInto(Counter& counter) {
    return new MethodOptimizedImpl<Counter, void (*)(PlaybackController*)>(&counter, &Counter::On);
}

struct FrozenScene : PlaybackClockOwner {
    float mFactor = 0.0f;
    float GetPlaybackTimeFactor() const override { return mFactor; }
};

class PlaybackControllerTest : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
    void TearDown() override {
        PlaybackController::StopAll();
        EXPECT_EQ(PlaybackController::GetLiveCount(), 0);
    }
    // A playing controller past its pending start.
    static Ptr<PlaybackController> Started(float length, bool looping = false) {
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetLength(length);
        controller->SetLooping(looping);
        controller->Play();
        PlaybackController::UpdateAll(0.01f, 0.01f);  // clears the pending start only
        EXPECT_EQ(controller->GetTime(), 0.0f);
        return controller;
    }
};

}  // namespace

TEST_F(PlaybackControllerTest, AdvancesLoopsAndEnds) {
    { // Looping: length 2 at time 1.9 advanced by 4.3 gives 0.2 and three more loops.
      Ptr<PlaybackController> loop = Started(2.0f, true);
      loop->SetTime(1.9f);
      PlaybackController::UpdateAll(4.3f, 4.3f);
      EXPECT_NEAR(loop->GetTime(), 0.2f, 1e-4f);
      EXPECT_EQ(loop->GetLoops(), 3); }
    { // Not looping: held at the end, finished and stopped by the next pass.
      Ptr<PlaybackController> once = Started(1.0f);
      Counter finished, stopped;
      once->mFinishCallbacks.AddCallback(CountInto(finished));
      once->mStopCallbacks.AddCallback(CountInto(stopped));
      PlaybackController::UpdateAll(1.5f, 1.5f);
      EXPECT_EQ(once->GetTime(), 1.0f);
      EXPECT_EQ(finished.mCalls, 0);
      PlaybackController::UpdateAll(0.1f, 0.1f);
      EXPECT_EQ(finished.mCalls, 1);
      EXPECT_EQ(finished.mpLast, once.Get());
      EXPECT_EQ(stopped.mCalls, 1);
      EXPECT_TRUE(once->IsStopped());
      EXPECT_FALSE(once->IsActive()); }
    { // End pause: paused at the end and marked stopped, without stop callbacks.
      Ptr<PlaybackController> held = Started(1.0f);
      held->mFlags.Set(ePlaybackEndPause);
      Counter stopped;
      held->mStopCallbacks.AddCallback(CountInto(stopped));
      PlaybackController::UpdateAll(2.0f, 2.0f);
      PlaybackController::UpdateAll(0.1f, 0.1f);
      EXPECT_TRUE(held->IsPaused());
      EXPECT_TRUE(held->IsStopped());
      EXPECT_EQ(stopped.mCalls, 0); }
    { // The first time set on a zero-length controller defines its length.
      Ptr<PlaybackController> fresh(new PlaybackController());
      fresh->SetTime(2.5f);
      EXPECT_EQ(fresh->GetLength(), 2.5f); }
    { // Pausing holds the time; an inactive owner freezes the whole tree.
      Ptr<PlaybackController> paused = Started(10.0f);
      paused->PlayPaused();
      PlaybackController::UpdateAll(0.5f, 0.5f);
      PlaybackController::UpdateAll(0.5f, 0.5f);
      EXPECT_EQ(paused->GetTime(), 0.0f);
      FrozenScene scene;
      Ptr<PlaybackController> frozen = Started(10.0f);
      frozen->SetRootOwnerObject(&scene);
      PlaybackController::UpdateAll(1.0f, 1.0f);
      EXPECT_EQ(frozen->GetTime(), 0.0f);
      scene.mFactor = 2.0f;
      PlaybackController::UpdateAll(1.0f, 1.0f);
      EXPECT_EQ(frozen->GetTime(), 2.0f);
      EXPECT_EQ(frozen->GetEffectiveTimeScale(), 2.0f); }
}

TEST_F(PlaybackControllerTest, HierarchyMultipliesAndNotifies) {
    Ptr<PlaybackController> parent(new PlaybackController());
    Ptr<PlaybackController> child(new PlaybackController());
    RecordingListener listener;
    child->AddListener(&listener);
    parent->SetContribution(0.4f);
    child->SetContribution(0.5f);
    child->SetParent(parent);
    EXPECT_FLOAT_EQ(child->GetEffectiveContribution(), 0.2f);
    EXPECT_FALSE(child->IsActive());

    // Playing the root activates the child, which publishes its effective contribution.
    parent->Play();
    EXPECT_TRUE(child->IsActive());
    ASSERT_FALSE(listener.mContributions.empty());
    EXPECT_FLOAT_EQ(listener.mContributions.back(), 0.2f);
    parent->SetContribution(0.8f);
    EXPECT_FLOAT_EQ(listener.mContributions.back(), 0.4f);
    child->SetPriority(3);
    child->SetPriority(3);
    EXPECT_EQ(listener.mPriorities, std::vector<int32_t>({3}));

    // Children following the parent's clock take its time.
    child->FollowParentTime();
    parent->SetLength(5.0f);
    parent->SetTime(1.5f);
    EXPECT_FLOAT_EQ(child->mClockTime, 1.5f);

    // Stopping the parent detaches the child, whose own values come back.
    parent->Stop();
    EXPECT_EQ(child->GetParent().Get(), nullptr);
    EXPECT_FLOAT_EQ(child->GetEffectiveContribution(), 0.5f);
    EXPECT_FALSE(child->IsActive());
    EXPECT_EQ(listener.mContributions.back(), 0.0f);
    child->RemoveListener(&listener);
    EXPECT_EQ(child->GetListenerCount(), 0);
}

// A playing tree put under a parent that does not play: its children announce only that they
// no longer contribute, not first the parent's share of their contribution.
TEST_F(PlaybackControllerTest, ATreeJoiningAParentAnnouncesEachChildOnce) {
    Ptr<PlaybackController> parent(new PlaybackController());
    parent->SetContribution(0.5f);
    Ptr<PlaybackController> tree(new PlaybackController());
    Ptr<PlaybackController> leaf(new PlaybackController());
    leaf->SetParent(tree);
    tree->Play();
    RecordingListener listener;
    leaf->AddListener(&listener);
    tree->SetParent(parent);
    EXPECT_FLOAT_EQ(leaf->GetEffectiveContribution(), 0.5f);
    EXPECT_FALSE(leaf->IsActive());
    EXPECT_EQ(listener.mContributions, std::vector<float>({0.0f}));
    leaf->RemoveListener(&listener);
}

TEST_F(PlaybackControllerTest, FadesInAndOut) {
    { // A fade-out over one second (curve 2) reaches 0 and then finishes the controller.
      Ptr<PlaybackController> fading = Started(100.0f);
      Counter finished, fadeEnd;
      fading->mFinishCallbacks.AddCallback(CountInto(finished));
      fading->mFadeEndCallbacks.AddCallback(CountInto(fadeEnd));
      fading->StopWithFadeOut(1.0f, 2);
      PlaybackController::UpdateAll(0.5f, 0.5f);
      EXPECT_GT(fading->GetEffectiveContribution(), 0.0f);
      EXPECT_LT(fading->GetEffectiveContribution(), 1.0f);
      PlaybackController::UpdateAll(0.5f, 0.5f);
      EXPECT_EQ(fading->GetEffectiveContribution(), 0.0f);
      EXPECT_EQ(fadeEnd.mCalls, 1);
      PlaybackController::UpdateAll(0.1f, 0.1f);
      EXPECT_EQ(finished.mCalls, 1);
      EXPECT_TRUE(fading->IsStopped()); }
    { // A fade-in (linear) rises to the full contribution.
      Ptr<PlaybackController> rising(new PlaybackController());
      rising->SetLength(100.0f);
      rising->PlayWithFadeIn(1.0f, 0);
      EXPECT_EQ(rising->GetEffectiveContribution(), 0.0f);
      PlaybackController::UpdateAll(0.1f, 0.1f);  // pending start
      for (int i = 0; i < 12; ++i)
          PlaybackController::UpdateAll(0.1f, 0.1f);
      EXPECT_FLOAT_EQ(rising->GetEffectiveContribution(), 1.0f);
      EXPECT_FALSE(rising->mFlags.Test(ePlaybackFading)); }
}

TEST_F(PlaybackControllerTest, UnreferencedControllersAreReclaimedByThePass) {
    const int32_t before = PlaybackController::GetLiveCount();
    PlaybackController* raw = nullptr;
    {
        Ptr<PlaybackController> temporary(new PlaybackController());
        raw = temporary.Get();
        EXPECT_EQ(PlaybackController::GetLiveCount(), before + 1);
    }
    EXPECT_EQ(raw->GetRefCount(), 0);  // still there until the pass
    PlaybackController::ProcessPendingAll();
    EXPECT_EQ(PlaybackController::GetLiveCount(), before);

    // A finish callback that drops the last reference: the controller outlives its own
    // notification and goes in the same pass.
    struct Dropper {
        Ptr<PlaybackController> mHeld;
        void On(PlaybackController*) { mHeld = nullptr; }
    } dropper;
    dropper.mHeld = Started(0.5f);
    dropper.mHeld->mFinishCallbacks.AddCallback(
        new MethodOptimizedImpl<Dropper, void (*)(PlaybackController*)>(&dropper, &Dropper::On));
    PlaybackController::UpdateAll(1.0f, 1.0f);
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(PlaybackController::GetLiveCount(), before);
}

TEST_F(PlaybackControllerTest, TheSweepTakesWhatEachDeletionLetsGo) {
    const int32_t before = PlaybackController::GetLiveCount();
    Ptr<PlaybackController> earlier(new PlaybackController());
    Ptr<PlaybackController> holder(new PlaybackController());
    Ptr<PlaybackController> later(new PlaybackController());
    Ptr<PlaybackController> kept(new PlaybackController());
    // The holder's callbacks reference a controller before it in the list and one after it.
    holder->mStopCallbacks.AddCallback(
        PlaybackController::MakeMethodCallback(earlier.Get(), &PlaybackController::OnParentActiveChanged));
    holder->mStopCallbacks.AddCallback(
        PlaybackController::MakeMethodCallback(later.Get(), &PlaybackController::OnParentActiveChanged));
    earlier = nullptr;
    later = nullptr;
    { Ptr<PlaybackController> again(kept.Get()); }  // referenced again after a drop: it stays
    holder = nullptr;
    PlaybackController::ProcessPendingAll();
    EXPECT_EQ(PlaybackController::GetLiveCount(), before + 1);
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept = nullptr;
    PlaybackController::ProcessPendingAll();
    EXPECT_EQ(PlaybackController::GetLiveCount(), before);
}

TEST_F(PlaybackControllerTest, ScriptDetachEndsUnreachablePlayback) {
    MetaClassDescription* type = GetTypeDescription<PlaybackController>();
    Ptr<PlaybackController> looping = Started(2.0f, true);
    Meta_RunOperation(eMetaOperation_AttachScript, looping.Get(), type, nullptr, nullptr);
    EXPECT_TRUE(looping->mFlags.Test(ePlaybackScriptOwned));
    Meta_RunOperation(eMetaOperation_DetachScript, looping.Get(), type, nullptr, nullptr);
    EXPECT_TRUE(looping->IsStopped());
    EXPECT_FALSE(looping->IsActive());

    Ptr<PlaybackController> kept = Started(2.0f, true);
    kept->mFlags.Set(ePlaybackKeepWithoutScript);
    Meta_RunOperation(eMetaOperation_DetachScript, kept.Get(), type, nullptr, nullptr);
    EXPECT_FALSE(kept->IsStopped());
    String name;
    Meta_RunOperation(eMetaOperation_GetName, kept.Get(), type, nullptr, &name);
    EXPECT_STREQ(name.c_str(), "Controller");
}
