// The rollover module on agents of an open scene (its cursor set held with one lock) and the
// cursors rolling on and off those agents: the module's cursor appearance or a script
// function, nothing for agents without the module or destroyed ones. On the Vulkan device
// (lavapipe) the play mode's cursors over a letterboxed game view, one swapped by the crab's
// rollover, compared with the reference cursor-over-agent (256x144).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow.h"
#include "core/math/colour/Color.h"
#include "core/time/EngineFrameCounters.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/cursors/GameWindowCursorSource.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/RenderTargetPool.h"
#include "scene/modules/Selectable.h"
#include "scene/world/Camera.h"
#include "script/shell/GameWindow_PlayMode.h"
#include "support/images/CheckerTextureSupport.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/cursors/GameCursor.h"
#include "render/cursors/Rollover.h"
#include "render/screen/ScreenDraw.h"
#include "render/mesh/data/D3DMesh.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/SceneTestGame.h"

namespace {

class RolloverTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Rollover::Register();
        Rollover::BuildModuleProps(CachedSet(Rollover::kModuleFile));
        PropertySet& crabCursor = CachedSet("crab_cursor.prop");
        crabCursor.SetKeyValue(Symbol("Cursor Size"), 48.0f);
        crabCursor.SetKeyValue(Symbol("Cursor Color"), Color(1.0f, 0.0f, 0.0f, 1.0f));
        CachedSet("other_cursor.prop").SetKeyValue(Symbol("Cursor Size"), 16.0f);
        CachedSet("base_cursor.prop").SetKeyValue(Symbol("Cursor Size"), 20.0f);
        Scene beach;
        beach.mName = "beach";
        AddRecord(beach, "crab", {Rollover::kModuleFile})
            ->mAgentSceneProps.SetKeyValue(Symbol("Rollover Cursor Props"), SetHandle("crab_cursor.prop"));
        AddRecord(beach, "rock", {});
        WriteScene(beach, "beach.scene");
        Scene::RequestOpen(ResourceAddress(String("beach.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        GameCursor::CreateDefault();
    }
    void TearDown() override {
        GameCursor::DestroyAll();
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(Rollover::kModuleFile, 0, nullptr);
    }
    static Rollover* RolloverOf(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<Rollover>(Symbol()) : nullptr;
    }
    static int32_t Locks(const char* set) {
        HandleObjectInfo* info = SetHandle(set).GetHandleObjectInfo();
        return info != nullptr ? info->GetLockCount() : -1;
    }
    static void SetCursorProps(const char* agent, const char* set) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol("Rollover Cursor Props"), SetHandle(set));
        PropertySet::FlushPendingCallbacks();
    }
    static std::string Global(const char* name) {
        const DCArray<String> results = ScriptManager::RunString(String("return tostring(") + name + ")");
        return results.GetSize() > 0 ? results[0].c_str() : "";
    }
};

TEST_F(RolloverTest, TheModuleHoldsItsCursorSetWithOneLock) {
    PropertySet defaults;
    Rollover::BuildModuleProps(defaults);
    EXPECT_EQ(defaults.GetKeyValue<Handle<PropertySet>>(Symbol("Rollover Cursor Props"))->GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(defaults.GetKeyValue<Handle<D3DMesh>>(Symbol("Rollover Mesh"))->GetHandleObjectInfo(), nullptr);
    EXPECT_TRUE(defaults.GetKeyValue<String>(Symbol("Rollover Text"))->empty());
    EXPECT_EQ(*defaults.GetKeyValue<Color>(Symbol("Rollover Text Color")), Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(*defaults.GetKeyValue<Color>(Symbol("Rollover Text Background Color")), Color(0.0f, 0.0f, 0.0f, 1.0f));

    EXPECT_EQ(RolloverOf("rock"), nullptr);
    ASSERT_NE(RolloverOf("crab"), nullptr);
    EXPECT_EQ(RolloverOf("crab")->GetAgent(), Find("crab"));
    EXPECT_EQ(Locks("crab_cursor.prop"), 1);
    SetCursorProps("crab", "crab_cursor.prop");  // the same set again
    EXPECT_EQ(Locks("crab_cursor.prop"), 1);
    SetCursorProps("crab", "other_cursor.prop");  // the lock moves
    EXPECT_EQ(Locks("crab_cursor.prop"), 0);
    EXPECT_EQ(Locks("other_cursor.prop"), 1);
    Scene::RemoveAll();  // the agent goes: its lock with it
    EXPECT_EQ(Locks("other_cursor.prop"), 0);
}

TEST_F(RolloverTest, CursorsRollOnAndOff) {
    GameCursor* cursor = GameCursor::GetFirst();
    cursor->SetPropertySet(SetHandle("base_cursor.prop"));
    ASSERT_EQ(cursor->GetSize(), 20.0f);

    cursor->RollOn(Find("rock"));  // no module: nothing
    EXPECT_EQ(cursor->GetRolledOverAgent(), nullptr);
    EXPECT_EQ(cursor->GetSize(), 20.0f);
    cursor->SetAgentUnder(Find("crab"));
    EXPECT_EQ(cursor->GetRolledOverAgent(), Find("crab"));
    EXPECT_EQ(cursor->GetSize(), 48.0f);
    EXPECT_EQ(cursor->GetColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    cursor->SetAgentUnder(Find("crab"));  // still over it: nothing changes
    cursor->SetAgentUnder(nullptr);
    EXPECT_EQ(cursor->GetRolledOverAgent(), nullptr);
    EXPECT_EQ(cursor->GetSize(), 20.0f);

    // Callbacks instead of the appearance.
    ScriptManager::RunString("function OnCrab(agent) onCalls = (onCalls or 0) + 1 end "
                             "function OffCrab(agent) offCalls = (offCalls or 0) + 1 end");
    cursor->SetRolledOnCallback("OnCrab");
    cursor->SetRolledOffCallback("OffCrab");
    cursor->RollOn(Find("crab"));
    EXPECT_EQ(Global("onCalls"), "1");
    EXPECT_EQ(cursor->GetSize(), 20.0f);
    cursor->RollOff();
    EXPECT_EQ(Global("offCalls"), "1");
    EXPECT_EQ(cursor->GetRolledOverAgent(), nullptr);

    // Rolling off an agent that has been destroyed calls nothing.
    cursor->RollOn(Find("crab"));
    EXPECT_EQ(Global("onCalls"), "2");
    Scene::RemoveAll();
    cursor->RollOff();
    EXPECT_EQ(Global("offCalls"), "1");
}

std::unique_ptr<GpuDevice> MakeRolloverVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// A game window with two pointers at client pixels the test moves.
class TwoPointerWindow final : public GameWindow {
public:
    bool IsActive() override { return true; }
    int32_t GetCursorDeviceCount() override { return 2; }
    int32_t GetCursorDeviceId(int32_t index) override { return index; }
    NativePoint GetCursorPos(int32_t index) override { return mAt[index == 0 ? 0 : 1]; }
    NativePoint mAt[2] = {{96, 72}, {30, 30}};
};

// A 16 x 16 sprite: `inside` texels white with a black edge, clear around them.
template <class Inside>
bool MakeSprite(K3Texture* texture, LinearHeap& scratch, Inside inside) {
    return checkertexture::MakeFilled(texture, scratch, 16, 16, [&inside](int32_t x, int32_t y, uint8_t* texel) {
        const bool in = inside(x, y);
        const bool edge = in && !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1));
        const uint8_t value = edge ? 0 : 255;
        const uint8_t rgba[4] = {value, value, value, uint8_t(in ? 255 : 0)};
        std::memcpy(texel, rgba, 4);
    });
}

// The rollover scene drawn: a camera at the origin looking along +Z and the crab, selectable
// and with its rollover, 10 units ahead, over a letterboxed 4:3 game view (192 x 144 with an
// offset of (32, 0)) in a 256 x 144 window.
class CursorOverAgentFrames : public RolloverTest {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&MakeRolloverVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 256, 144));
        RenderDevice::SetLetterboxEnabled(true);
        RenderDevice::SetForcedAspectRatio(4.0f / 3.0f);
        RenderDevice::UpdateGameView(256, 144);
        DisplaySettings::SetGameViewSource([](Vector2* pOffset, Vector2* pSize) {
            int32_t x = 0, y = 0, w = 0, h = 0;
            RenderDevice::GetGameViewOffset(&x, &y);
            RenderDevice::GetGameViewSize(&w, &h);
            *pOffset = Vector2(float(x), float(y));
            *pSize = Vector2(float(w), float(h));
        });
        RolloverTest::SetUp();
        mpServices = std::make_unique<drawtest::DrawServices>(false);
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, &Selectable::CreateForAgent);
        Selectable::InstallAgentQueries();
        Selectable::CreateModuleProps(CachedSet(Selectable::kModuleFile));
        PropertySet& cameraModule = CachedSet("module_camera.prop");
        cameraModule.SetKeyValue(Symbol("Field of View"), 60.0f);
        cameraModule.SetKeyValue(Symbol("Clip Plane - Near"), 0.1f);
        cameraModule.SetKeyValue(Symbol("Clip Plane - Far"), 1000.0f);
        CachedSet("module_scene.prop");
        const auto arrow = [](int x, int y) { return x >= 0 && y >= 0 && x <= y && x + y <= 22 && y < 16; };
        const auto ring = [](int x, int y) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            return x >= 0 && y >= 0 && x < 16 && y < 16 && dx * dx + dy * dy <= 225 && dx * dx + dy * dy >= 64;
        };
        mpArrow = std::make_unique<K3Texture>();
        mpRing = std::make_unique<K3Texture>();
        ASSERT_TRUE(MakeSprite(mpArrow.get(), mScratch, arrow));
        ASSERT_TRUE(MakeSprite(mpRing.get(), mScratch, ring));
        mArrowHandle = HandleObjectCache::Get()->AddGeneratedObject(mpArrow.get(), GetTypeDescription<K3Texture>(),
                                                                    Symbol("rollover_arrow.d3dtx"), true);
        mRingHandle = HandleObjectCache::Get()->AddGeneratedObject(mpRing.get(), GetTypeDescription<K3Texture>(),
                                                                   Symbol("rollover_ring.d3dtx"), true);
        // Keys a set lacks keep the cursor's field: the base set gives each one the crab's changes.
        PropertySet& baseCursor = CachedSet("base_cursor.prop");
        baseCursor.SetKeyValue(Symbol("Cursor Texture"), Handle<K3Texture>(mArrowHandle));
        baseCursor.SetKeyValue(Symbol("Cursor Color"), Color(1.0f, 1.0f, 1.0f, 1.0f));
        baseCursor.SetKeyValue(Symbol("Cursor Offset X"), 1.0f);
        baseCursor.SetKeyValue(Symbol("Cursor Offset Y"), 1.0f);
        PropertySet& crabCursor = CachedSet("crab_cursor.prop");
        crabCursor.SetKeyValue(Symbol("Cursor Texture"), Handle<K3Texture>(mRingHandle));
        crabCursor.SetKeyValue(Symbol("Cursor Color"), Color(1.0f, 0.7f, 0.1f, 1.0f));
        crabCursor.SetKeyValue(Symbol("Cursor Size"), 24.0f);
        crabCursor.SetKeyValue(Symbol("Cursor Offset X"), -12.0f);  // centred on the pointer
        crabCursor.SetKeyValue(Symbol("Cursor Offset Y"), 12.0f);

        Scene::RemoveAll();
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "harbour", {"module_scene.prop"});
        AddRecord(harbour, "cam", {"module_camera.prop"});
        AddRecord(harbour, "crab", {Rollover::kModuleFile, Selectable::kModuleFile})
            ->mAgentSceneProps.SetKeyValue(Symbol("Rollover Cursor Props"), SetHandle("crab_cursor.prop"));
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        Find("cam")->GetNode()->GetObjData<Camera>(Symbol())->Activate();
        Find("crab")->GetNode()->SetWorldPosition(Vector3(0.0f, 0.0f, 10.0f), true);
        EngineFrameCounters::AdvanceFrame();

        GameWindowModes_Register();
        GameWindowCursorSource::Install();
        GameCursor::EnableMultipleCursors(true, 2);
        for (int32_t i = 0; i < 2; ++i)
            GameCursor::Get(i)->SetPropertySet(SetHandle("base_cursor.prop"));
    }

    void TearDown() override {
        GameCursor::EnableMultipleCursors(false);
        GameWindowCursorSource::Uninstall();
        GameWindow_GameMode::SetSubModeFactory(nullptr);
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        Scene::RemoveAll();
        GameCursor::DestroyAll();
        HandleObjectCache::Get()->UnloadHandle(mArrowHandle);
        HandleObjectCache::Get()->UnloadHandle(mRingHandle);
        mArrowHandle.Clear();
        mRingHandle.Clear();
        mpArrow.reset();  // their GPU textures go before the device
        mpRing.reset();
        mpServices.reset();
        RolloverTest::TearDown();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, nullptr);
        DisplaySettings::SetGameViewSource(nullptr);
        DisplaySettings::Reset();
        RenderTargetPool::DestroyAll();
        RenderDevice::SetLetterboxEnabled(false);
        RenderDevice::SetForcedAspectRatio(RenderDevice::GetForcedAspectRatioDefault());
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // One play-mode frame over a dim backdrop: the cursors' sprites, oldest first.
    std::vector<K3RenderInst*> DrawCursorFrame(drawtest::DrawFrame& frame) {
        ScreenDrawParams rect;
        rect.mTargetWidth = 256;
        rect.mTargetHeight = 144;
        rect.mSortKey = 0;
        rect.mColor = Color(0.25f, 0.3f, 0.25f, 1.0f);
        DrawScreenRect(frame.mpPass, rect, false, false);
        GameCursor::UpdateFromDevices();  // the frame's input step
        DrawGameWindowMode(frame.mpView);
        std::vector<K3RenderInst*> items = frame.Items();
        items.erase(items.begin());
        return items;
    }

    // The texture a cursor's sprite binds.
    static const void* TextureOf(const K3RenderInst* item) {
        return drawtest::DrawFrame::Object(item->mpParameters->FindGroup(40), 40);
    }

    LinearHeap mScratch{64 * 1024};
    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3Texture> mpArrow, mpRing;
    HandleBase mArrowHandle, mRingHandle;
};

// Cursor 0's pointer stands over the crab, cursor 1's beside it: the frame that finds the crab
// under cursor 0 already draws it with the crab's rollover set (the amber ring, centred on the
// pointer), cursor 1 with the base set's white arrow. Both sit at their pointers plus the
// letterbox offset. Moving off the crab brings the arrow back in that same frame.
TEST_F(CursorOverAgentFrames, TheRolloverSwapsTheCursorOverTheCrab) {
    TwoPointerWindow window;
    EXPECT_EQ(GameCursor::GetCount(), 2);
    {
        drawtest::DrawFrame frame(*mpServices, 256, 144, true);
        const std::vector<K3RenderInst*> sprites = DrawCursorFrame(frame);
        ASSERT_EQ(sprites.size(), 2u);
        EXPECT_EQ(TextureOf(sprites[0]), mpRing.get());
        EXPECT_EQ(TextureOf(sprites[1]), mpArrow.get());
        EXPECT_EQ(GameCursor::Get(0)->GetX(), 128);  // the pointer's 96 plus the offset
        EXPECT_EQ(GameCursor::Get(0)->GetRolledOverAgent(), Find("crab"));
        EXPECT_EQ(GameCursor::Get(1)->GetRolledOverAgent(), nullptr);
        EXPECT_EQ(GameCursor::Get(0)->GetTexture().GetHandleObjectInfo(), mRingHandle.GetHandleObjectInfo());
        EXPECT_EQ(GameCursor::Get(0)->GetColor(), Color(1.0f, 0.7f, 0.1f, 1.0f));
        drawtest::PresentAndCompare(frame, "cursor-over-agent");
    }
    window.mAt[0] = NativePoint{20, 120};  // off the crab
    drawtest::DrawFrame frame(*mpServices, 256, 144, true);
    const std::vector<K3RenderInst*> sprites = DrawCursorFrame(frame);
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(TextureOf(sprites[0]), mpArrow.get());
    EXPECT_EQ(GameCursor::Get(0)->GetRolledOverAgent(), nullptr);
    EXPECT_EQ(GameCursor::Get(0)->GetTexture().GetHandleObjectInfo(), mArrowHandle.GetHandleObjectInfo());
    EXPECT_EQ(GameCursor::Get(0)->GetColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
}

}  // namespace
