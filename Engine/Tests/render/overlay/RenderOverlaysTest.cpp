#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <chrono>
#include <iterator>
#include <thread>

#include "core/time/FrameTimer.h"
#include "render/device/BackBufferCapture.h"
#include "render/overlay/K3OverlayInstance.h"
#include "render/overlay/OverlayPreferences.h"
#include "render/overlay/RenderOverlays.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "scene/world/SaveLoadManager.h"

namespace render_overlays_test {

namespace {

class RenderOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        ASSERT_TRUE(RenderOverlays::Create());
        mpOverlays = RenderOverlays::Get();
    }
    void TearDown() override {
        RenderOverlays::Destroy();
        HandleObjectCache::Destroy();
    }

    // An overlay in the cache; with a background it is a loading screen.
    Handle<K3OverlayData> Overlay(const char* name, bool background, float fadeTime = 0.5f) {
        auto* data = new K3OverlayData;
        data->mParams.mFadeTime = fadeTime;
        if (background) {
            const String texture = String(name) + ".d3dtx";
            data->mParams.mhBackgroundTexture = Handle<K3Texture>(HandleObjectCache::Get()->AddGeneratedObject(
                new K3Texture, GetTypeDescription<K3Texture>(), Symbol(texture), false));
        }
        return Handle<K3OverlayData>(
            HandleObjectCache::Get()->AddGeneratedObject(data, GetTypeDescription<K3OverlayData>(), Symbol(name), false));
    }

    int32_t Pass(float dt, float sinceDraw = 0.0f) { return mpOverlays->RunPass({}, dt, sinceDraw); }

    RenderOverlays* mpOverlays = nullptr;
};

}  // namespace

TEST(RenderOverlays, WithoutAManagerNothingIsShown) {
    ASSERT_EQ(RenderOverlays::Get(), nullptr);
    RenderOverlays::Show(Handle<K3OverlayData>(), RenderOverlays::eShow);
    EXPECT_FALSE(RenderOverlays::IsShowing(Handle<K3OverlayData>()));
    RenderOverlays::MainThreadUpdate(true);
}

// A loading screen shown while idle fades to black at 1 / fade time, then in with the overlay;
// hidden, it fades to black and back to the game. Each row: the state and value after a pass;
// a command takes effect in the pass it arrives in, before the fade steps. Shown in the very
// first pass (nothing drawn yet, the screen is black), the fade starts with the overlay.
TEST_F(RenderOverlaysTest, ALoadingScreenFadesThroughBlack) {
    struct Row {
        float mDt;
        int32_t mState;
        float mValue;
        float mBlackAlpha;  // -1: no black quad
    };
    const Row afterAFrame[] = {
        {0.125f, RenderOverlays::eFade_ToBlackForOverlay, 0.75f, 0.25f},
        {0.125f, RenderOverlays::eFade_ToBlackForOverlay, 0.5f, 0.5f},
        {0.25f, RenderOverlays::eFade_InWithOverlay, 0.0f, 1.0f},
        {0.25f, RenderOverlays::eFade_InWithOverlay, 0.5f, -1.0f},
        {0.5f, RenderOverlays::eFade_Idle, 1.0f, -1.0f},
    };
    const Row firstFrame[] = {
        {0.125f, RenderOverlays::eFade_InWithOverlay, 0.25f, -1.0f},
        {0.5f, RenderOverlays::eFade_Idle, 1.0f, -1.0f},
    };
    const auto expectRows = [&](const Row* rows, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(Pass(rows[i].mDt), 2);
            EXPECT_EQ(mpOverlays->GetFadeState(), rows[i].mState) << rows[i].mValue;
            EXPECT_FLOAT_EQ(mpOverlays->GetFadeValue(), rows[i].mValue);
            EXPECT_FLOAT_EQ(mpOverlays->GetLastFadeAlpha(), rows[i].mBlackAlpha) << rows[i].mValue;
        }
        EXPECT_EQ(mpOverlays->GetFadeSpeed(), 2.0f);
        EXPECT_EQ(mpOverlays->GetExclusive(), Symbol("loading.overlay"));
    };
    RenderOverlays::Show(Overlay("loading.overlay", true, 0.5f), RenderOverlays::eShowExclusive);
    expectRows(firstFrame, std::size(firstFrame));

    TearDown();
    SetUp();
    EXPECT_EQ(Pass(0.125f), 1) << "nothing shown";
    const Handle<K3OverlayData> loading = Overlay("loading.overlay", true, 0.5f);
    RenderOverlays::Show(loading, RenderOverlays::eShowExclusive);
    EXPECT_TRUE(RenderOverlays::IsShowing(loading));
    expectRows(afterAFrame, std::size(afterAFrame));

    RenderOverlays::Show(loading, RenderOverlays::eHide);
    const struct {
        float mDt;
        int32_t mState;
        float mValue;
    } hiding[] = {
        {0.25f, RenderOverlays::eFade_ToBlackFromOverlay, 0.5f},
        {0.25f, RenderOverlays::eFade_BackToGame, 0.0f},
        {0.25f, RenderOverlays::eFade_BackToGame, 0.5f},
        {0.25f, RenderOverlays::eFade_Idle, 1.0f},
    };
    for (const auto& row : hiding) {
        Pass(row.mDt);
        EXPECT_EQ(mpOverlays->GetFadeState(), row.mState) << row.mValue;
        EXPECT_FLOAT_EQ(mpOverlays->GetFadeValue(), row.mValue);
    }
    EXPECT_TRUE(mpOverlays->GetExclusive().IsEmpty());
    EXPECT_EQ(Pass(0.1f), 1);
    RenderOverlays::MainThreadUpdate(true);
    EXPECT_FALSE(RenderOverlays::IsShowing(loading)) << "finished, taken back and inactive";
}

// A loading screen hidden inside its minimum display time stays whole until only its fade
// time is left, then fades to black and back to the game, and is gone with the fade: the
// pass that ends the fade to black draws it at that fade's end (nothing), not whole, and a
// bump during the fade does not leave it showing over the game afterwards. Each row: the
// state, value and overlay alpha after a pass of 0.25 s.
TEST_F(RenderOverlaysTest, AHiddenLoadingScreenKeepsItsMinimumTimeAndLeavesWithTheFade) {
    auto* data = new K3OverlayData;
    data->mParams.mFadeTime = 0.5f;
    data->mParams.mMinDisplayTime = 2.0f;
    data->mParams.mhBackgroundTexture = Handle<K3Texture>(HandleObjectCache::Get()->AddGeneratedObject(
        new K3Texture, GetTypeDescription<K3Texture>(), Symbol("title.d3dtx"), false));
    const Handle<K3OverlayData> title(
        HandleObjectCache::Get()->AddGeneratedObject(data, GetTypeDescription<K3OverlayData>(), Symbol("title.overlay"), false));
    struct Row {
        int32_t mState;
        float mValue;
        float mAlpha;  // -1: not drawn
    };
    const auto expectRows = [&](std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            Pass(0.25f);
            EXPECT_EQ(mpOverlays->GetFadeState(), row.mState) << row.mValue;
            EXPECT_FLOAT_EQ(mpOverlays->GetFadeValue(), row.mValue);
            EXPECT_FLOAT_EQ(mpOverlays->GetLastExclusiveAlpha(), row.mAlpha) << row.mValue;
        }
    };
    RenderOverlays::Show(title, RenderOverlays::eShowExclusive);
    expectRows({{RenderOverlays::eFade_InWithOverlay, 0.5f, 0.5f},
                {RenderOverlays::eFade_Idle, 1.0f, 1.0f},
                {RenderOverlays::eFade_Idle, 1.0f, 1.0f},
                {RenderOverlays::eFade_Idle, 1.0f, 1.0f}});
    EXPECT_EQ(mpOverlays->GetFadePhase(), RenderOverlays::ePhase_In);
    EXPECT_EQ(mpOverlays->GetFadePhasePasses(), 4);
    // Hidden at 1 s: one more whole pass, then the fade from 1.5 s, when 0.5 s are left.
    RenderOverlays::Show(title, RenderOverlays::eHide);
    expectRows({{RenderOverlays::eFade_Idle, 1.0f, 1.0f},
                {RenderOverlays::eFade_ToBlackFromOverlay, 0.5f, 0.5f},
                {RenderOverlays::eFade_BackToGame, 0.0f, 0.0f}});
    EXPECT_EQ(mpOverlays->GetFadePhase(), RenderOverlays::ePhase_Out);
    EXPECT_EQ(mpOverlays->GetFadePhasePasses(), 2);
    RenderOverlays::Bump(title, 5.0f);
    RenderOverlays::MainThreadUpdate(false);
    expectRows({{RenderOverlays::eFade_BackToGame, 0.5f, 0.0f},
                {RenderOverlays::eFade_Idle, 1.0f, 0.0f},
                {RenderOverlays::eFade_Idle, 1.0f, -1.0f}});
    EXPECT_TRUE(mpOverlays->GetExclusive().IsEmpty());
    RenderOverlays::MainThreadUpdate(true);
    EXPECT_FALSE(RenderOverlays::IsShowing(title)) << "gone with the fade";
}

// The preference overlays through the save-and-load manager's hooks: the save overlay plain
// while a save is busy, hidden four built frames after it; the loading screen exclusive.
TEST_F(RenderOverlaysTest, TheSaveAndLoadingOverlaysOfThePreferences) {
    const Handle<K3OverlayData> saving = Overlay("saving.overlay", false);
    const Handle<K3OverlayData> loading = Overlay("loading.overlay", true);
    RenderOverlays::InstallSaveLoadHooks(true);
    SaveLoadManager::PreSave();
    SaveLoadManager::PostSave();
    EXPECT_EQ(mpOverlays->GetEntryCount(), 0) << "the preferences name no overlay";

    OverlayPreferences::GetObject(0)->Set(loading);
    OverlayPreferences::GetObject(1)->Set(saving);
    SaveLoadManager::PreSave();
    SaveLoadManager::PreSave();
    EXPECT_TRUE(RenderOverlays::IsShowing(saving));
    EXPECT_FALSE(RenderOverlays::IsShowing(loading));
    SaveLoadManager::PostSave();
    SaveLoadManager::PostSave();
    for (int32_t frame = 1; frame <= 5; ++frame) {
        EXPECT_EQ(Pass(0.1f), 1) << "not exclusive";
        RenderOverlays::MainThreadUpdate(true);
        EXPECT_EQ(RenderOverlays::IsShowing(saving), frame < 5) << frame;
    }
    RenderOverlays::ShowLoadingScreen();
    EXPECT_EQ(Pass(0.1f), 2);
    EXPECT_EQ(mpOverlays->GetExclusive(), Symbol("loading.overlay"));

    RenderOverlays::InstallSaveLoadHooks(false);
    OverlayPreferences::GetObject(0)->Set(Handle<K3OverlayData>());
    OverlayPreferences::GetObject(1)->Set(Handle<K3OverlayData>());
}

TEST_F(RenderOverlaysTest, HidingAnOverlayNeverShownCreatesNothing) {
    RenderOverlays::Show(Overlay("never.overlay", false), RenderOverlays::eHide);
    EXPECT_EQ(mpOverlays->GetEntryCount(), 0);
    RenderOverlays::Show(Handle<K3OverlayData>(), RenderOverlays::eShow);
    Handle<K3OverlayData> missing;
    missing.SetObject(Symbol("missing.overlay"));
    RenderOverlays::Show(missing, RenderOverlays::eShow);
    EXPECT_EQ(mpOverlays->GetEntryCount(), 0) << "no handle, or an overlay that does not load";
}

// Shown and never kept alive, an overlay stays; kept alive, it hides 4 built frames later.
TEST_F(RenderOverlaysTest, KeepAliveCountsDownBuiltFrames) {
    const Handle<K3OverlayData> plain = Overlay("plain.overlay", false);
    const Handle<K3OverlayData> kept = Overlay("kept.overlay", false);
    RenderOverlays::Show(plain, RenderOverlays::eShow);
    RenderOverlays::Show(kept, RenderOverlays::eShow);
    RenderOverlays::KeepAlive(kept);
    for (int32_t frame = 1; frame <= 6; ++frame) {
        EXPECT_EQ(Pass(0.1f), 1);
        RenderOverlays::MainThreadUpdate(frame != 2);  // frame 2 built nothing: no count
        EXPECT_TRUE(RenderOverlays::IsShowing(plain)) << frame;
        EXPECT_EQ(RenderOverlays::IsShowing(kept), frame < 6) << frame;
    }
}

TEST_F(RenderOverlaysTest, AHitchBumpsOverlaysWithABumpOnHitchAmount) {
    const Handle<K3OverlayData> spinner = Overlay("spinner.overlay", false);
    const Handle<K3OverlayData> other = Overlay("other.overlay", false);
    RenderOverlays::BumpOnHitch(spinner, 2.0f);
    RenderOverlays::Bump(other, 1.0f);
    Pass(0.1f, 0.4f);
    RenderOverlays::MainThreadUpdate(true);
    K3OverlayInstance* instance = mpOverlays->FindInstance(Symbol("spinner.overlay"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetRemaining(), 0.0f) << "no hitch: not bumped";
    Pass(0.1f, 0.6f);
    EXPECT_FLOAT_EQ(instance->GetRemaining(), 1.9f) << "bumped by 2, then 0.1 s drawn";
    EXPECT_FLOAT_EQ(mpOverlays->FindInstance(Symbol("other.overlay"))->GetRemaining(), 0.8f);
}

// The render thread keeps drawing (and animating) the overlays while the main thread is busy;
// commands sent meanwhile reach them.
TEST_F(RenderOverlaysTest, OverlaysAnimateWhileTheMainThreadIsBusy) {
    const Handle<K3OverlayData> loading = Overlay("busy.overlay", false);
    RenderOverlays::Show(loading, RenderOverlays::eShow);
    std::atomic<bool> stop{false};
    std::atomic<int32_t> passes{0};
    std::thread render([&] {
        while (!stop.load()) {
            mpOverlays->RunPass({}, 0.01f, 0.0f);
            passes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (passes.load() < 20)  // the main thread is "loading"
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RenderOverlays::Bump(loading, 5.0f);
    RenderOverlays::Show(loading, RenderOverlays::eHide);
    const int32_t sent = passes.load();
    while (passes.load() < sent + 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    render.join();
    RenderOverlays::MainThreadUpdate(true);
    K3OverlayInstance* instance = mpOverlays->FindInstance(Symbol("busy.overlay"));
    ASSERT_NE(instance, nullptr);
    EXPECT_GE(instance->GetElapsed(), 0.39f) << "drawn every pass";
    EXPECT_FALSE(instance->IsHeld()) << "the hide arrived";
    EXPECT_GT(instance->GetRemaining(), 4.0f) << "the bump arrived";
    EXPECT_TRUE(RenderOverlays::IsShowing(loading));
}

// While a capture is pending the overlays take one fixed step per frame handed over. Under
// load a frame is often not ready when it first comes and is drawn by a later pass (or is
// handed back and comes again): that pass and the redraws between frames step nothing, so a
// capture of fade pass 1 is taken with the frame that pass 1 drew, and pass 2 waits for the
// next frame. Each row: a render thread pass (its frame, whether a frame woke it) and the fade
// pass count after it.
TEST_F(RenderOverlaysTest, UnderFixedStepsAFrameDrawnAgainDoesNotStepTheFade) {
    const Handle<K3OverlayData> title = Overlay("title.overlay", true, 1.0f);
    BackBufferCapture::RequestOverlayPass(RenderOverlays::ePhase_In, 1, "in-1.png");
    BackBufferCapture::RequestOverlayPass(RenderOverlays::ePhase_In, 2, "in-2.png");
    ASSERT_GT(FrameTimer::Get().GetFixedStep(), 0.0f);
    RenderOverlays::Show(title, RenderOverlays::eShowExclusive);
    const float step = BackBufferCapture::kFixedStepSeconds;
    struct Row {
        uint32_t mFrame;
        bool mbWoken;
        int32_t mPasses;
    };
    const Row rows[] = {
        {5, true, 1},   // frame 5 comes: pass 1 (not ready yet)
        {5, true, 1},   // frame 5 retried and drawn: still pass 1
        {5, false, 1},  // an idle redraw
        {5, true, 1},   // woken, but no new frame
        {6, true, 2},   // frame 6: pass 2
    };
    for (const Row& row : rows) {
        RenderOverlays::PassTargets targets;
        targets.mFrameNumber = row.mFrame;
        mpOverlays->RunHandedOverPass(targets, 0.25f, row.mbWoken, 1.0f);
        EXPECT_EQ(mpOverlays->GetFadePhasePasses(), row.mPasses) << "frame " << row.mFrame;
    }
    EXPECT_FLOAT_EQ(mpOverlays->GetFadeValue(), 2.0f * step) << "fixed steps only, two of them";
    // Frame 5 holds the capture of pass 1 alone (no back buffer here: it fails, and is done).
    EXPECT_FALSE(BackBufferCapture::OnDrawn(5));
    EXPECT_EQ(BackBufferCapture::ReportUnreached(), 1) << "pass 2 waits for frame 6";
    BackBufferCapture::Clear();
    EXPECT_EQ(FrameTimer::Get().GetFixedStep(), 0.0f);
}

}  // namespace render_overlays_test
