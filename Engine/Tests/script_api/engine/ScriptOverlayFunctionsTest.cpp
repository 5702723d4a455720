// The overlay library from Lua: names take the "overlay" extension, hiding an overlay never
// shown makes nothing, and the queries follow the overlay manager.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "render/overlay/K3OverlayInstance.h"
#include "render/overlay/OverlayPreferences.h"
#include "render/overlay/RenderOverlays.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

class ScriptOverlayFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        auto* title = new K3OverlayData;
        title->mParams.mMinDisplayTime = 5.0f;
        mTitle = Handle<K3OverlayData>(HandleObjectCache::Get()->AddGeneratedObject(
            title, GetTypeDescription<K3OverlayData>(), Symbol("title.overlay"), false));
        mSeven = Handle<K3OverlayData>(HandleObjectCache::Get()->AddGeneratedObject(
            new K3OverlayData, GetTypeDescription<K3OverlayData>(), Symbol("7.overlay"), false));
    }
    void TearDown() override {
        RenderOverlays::Destroy();
        OverlayPreferences::GetObject(0)->Set(Handle<K3OverlayData>());
        mTitle = Handle<K3OverlayData>();
        mSeven = Handle<K3OverlayData>();
        SceneTestGame::TearDown();
    }
    Handle<K3OverlayData> mTitle;
    Handle<K3OverlayData> mSeven;
};

}  // namespace

TEST_F(ScriptOverlayFunctions, ShowHideAndQuery) {
    // Without the overlay manager nothing happens and the queries answer false.
    EXPECT_EQ(RunChunk("OverlayShow('title', true) return tostring(OverlayIsShowing('title'))"), "false");
    ASSERT_TRUE(RenderOverlays::Create());
    RenderOverlays* overlays = RenderOverlays::Get();
    EXPECT_EQ(RunChunk("OverlayShow('title', false) return tostring(OverlayIsShowing('title'))"), "false");
    EXPECT_EQ(overlays->GetEntryCount(), 0) << "hiding an overlay never shown makes nothing";
    EXPECT_EQ(RunChunk("OverlayShow('title', true) return tostring(OverlayIsShowing('title.overlay'))"), "true");
    EXPECT_EQ(RunChunk("return tostring(OverlayIsShowing('missing'))"), "false");
    EXPECT_EQ(RunChunk("OverlayShow('title.ovl', true) return tostring(OverlayIsShowing('title.ovl'))"), "false")
        << "a given extension is kept: no such resource";
    {
        // A number is read as its text: 7 names "7.overlay"; a boolean names nothing.
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("OverlayShow(7, true) return tostring(OverlayIsShowing('7'))"), "true");
        EXPECT_EQ(RunChunk("return tostring(OverlayIsShowing(true))"), "false");
        EXPECT_EQ(console.CountContaining("an overlay is named by text, a symbol or a handle"), 1);
    }

    // A bump of 2 on a minimum display time of 5 keeps it up 5 s.
    RunChunk("OverlayBump('title', 2)");
    overlays->RunPass({}, 0.0f, 0.0f);
    EXPECT_EQ(overlays->FindInstance(Symbol("title.overlay"))->GetRemaining(), 5.0f);

    // The loading screen of the preferences: hidden four rendered frames after the request.
    OverlayPreferences::GetObject(0)->Set(mTitle);
    EXPECT_EQ(RunChunk("return tostring(OverlayIsLoadingScreenShowing())"), "true");
    RunChunk("OverlayShowLoadingScreen(false)");
    for (int32_t frame = 0; frame < 3; ++frame)
        RenderOverlays::MainThreadUpdate(true);
    RunChunk("OverlayShowLoadingScreen(true)");  // shown again in between: stays up
    RenderOverlays::MainThreadUpdate(true);
    overlays->RunPass({}, 0.1f, 0.0f);
    EXPECT_TRUE(overlays->FindInstance(Symbol("title.overlay"))->IsHeld());
}
