// The game's cursor list: new cursors and the module defaults, more cursors on request, the
// letterbox offset between stored and game-view positions, and the appearance read from a
// property set.
#include <gtest/gtest.h>

#include "app/input/InputMapper.h"
#include "app/window/GameWindow.h"
#include "render/core/RenderEngineSteps.h"
#include "render/cursors/GameCursor.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/propertyset/PropertySet.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/CoreValueTypes.h"

namespace {

// A game window with one pointer at (100, 50) that records where it was asked to move.
class OnePointerWindow final : public GameWindow {
public:
    int32_t GetCursorDeviceCount() override { return 1; }
    NativePoint GetCursorPos(int32_t) override { return mAt; }
    void SetCursorPos(int32_t id, int32_t x, int32_t y) override {
        mMovedId = id;
        mAt = NativePoint{x, y};
    }
    NativePoint mAt{100, 50};
    int32_t mMovedId = -1;
};

// A game window whose pointer reports what the test says, wherever it was asked to move: as a
// desktop pointer that moves a frame or more late, or not at all.
class ScriptedPointerWindow final : public GameWindow {
public:
    int32_t GetCursorDeviceCount() override { return 1; }
    NativePoint GetCursorPos(int32_t) override { return mReport; }
    void SetCursorPos(int32_t, int32_t x, int32_t y) override { mAskedTo = NativePoint{x, y}; }
    NativePoint mReport{100, 50};
    NativePoint mAskedTo{-1, -1};
};

class GameCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        mbOwnCache = HandleObjectCache::Get() == nullptr;
        if (mbOwnCache) {
            ASSERT_TRUE(HandleObjectCache::Create());
        }
        GameCursor::DestroyAll();
        GameCursor::CreateDefault();
    }
    void TearDown() override {
        GameCursor::DestroyAll();
        GameCursor::EnableMultipleCursors(false);
        mSets.clear();
        RenderDevice::SetLetterboxEnabled(false);
        RenderDevice::UpdateGameView(256, 144);
        if (mbOwnCache)
            HandleObjectCache::Destroy();
    }
    // A property set held by the cache under `name`.
    Handle<PropertySet> CachedSet(const char* name, PropertySet* set) {
        Handle<PropertySet> handle(HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol(name), ResourceAddress::eScheme_Cache), set, GetTypeDescription<PropertySet>()));
        mSets.push_back(handle);
        return handle;
    }

    bool mbOwnCache = false;
    std::vector<Handle<PropertySet>> mSets;
};

TEST_F(GameCursorTest, NewCursorsAndTheModuleDefaults) {
    ASSERT_EQ(GameCursor::GetCount(), 1);
    GameCursor::CreateDefault();  // cursor 0 is there: nothing more
    ASSERT_EQ(GameCursor::GetCount(), 1);
    const GameCursor* first = GameCursor::GetFirst();
    EXPECT_EQ(first->GetIndex(), 0);
    EXPECT_FALSE(first->IsHidden());
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_EQ(first->GetSize(), 24.0f);
    EXPECT_EQ(first->GetColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(first->GetOffsetX(), 1.0f);
    EXPECT_EQ(first->GetOffsetY(), 1.0f);
    EXPECT_TRUE(first->GetRolledOnCallback().empty());

    PropertySet defaults;
    GameCursor::BuildModuleDefaults(defaults);
    ASSERT_NE(defaults.GetKeyValue<float>(Symbol("Cursor Size")), nullptr);
    EXPECT_EQ(*defaults.GetKeyValue<float>(Symbol("Cursor Size")), 32.0f);
    EXPECT_EQ(*defaults.GetKeyValue<float>(Symbol("Cursor Offset X")), 0.0f);
    EXPECT_EQ(*defaults.GetKeyValue<float>(Symbol("Cursor Offset Y")), 0.0f);
    EXPECT_EQ(*defaults.GetKeyValue<Color>(Symbol("Cursor Color")), Color(1.0f, 1.0f, 1.0f, 1.0f));
    ASSERT_NE(defaults.GetKeyValue<Handle<K3Texture>>(Symbol("Cursor Texture")), nullptr);
    EXPECT_EQ(defaults.GetKeyValue<Handle<K3Texture>>(Symbol("Cursor Texture"))->GetHandleObjectInfo(), nullptr);

    // More cursors up to the count asked for, none removed; the index is the place.
    GameCursor::EnableMultipleCursors(true, 3);
    EXPECT_TRUE(GameCursor::AreMultipleCursorsEnabled());
    ASSERT_EQ(GameCursor::GetCount(), 3);
    EXPECT_EQ(GameCursor::Get(2)->GetIndex(), 2);
    GameCursor::EnableMultipleCursors(false, 1);
    EXPECT_EQ(GameCursor::GetCount(), 3);
    EXPECT_EQ(GameCursor::Get(3), nullptr);
    EXPECT_EQ(GameCursor::Get(-1), nullptr);
    GameCursor::Get(1)->SetRolledOnCallback("OnHover");
    GameCursor::Get(1)->SetRolledOffCallback("OnLeave");
    GameCursor::ClearRolloverCallbacks();
    EXPECT_TRUE(GameCursor::Get(1)->GetRolledOnCallback().empty());
    EXPECT_TRUE(GameCursor::Get(1)->GetRolledOffCallback().empty());
}

TEST_F(GameCursorTest, PositionsCarryTheLetterboxOffset) {
    RenderDevice::SetLetterboxEnabled(true);
    RenderDevice::SetForcedAspectRatio(RenderDevice::GetForcedAspectRatioDefault());
    RenderDevice::UpdateGameView(1440, 720);  // a 1280-wide game view: offset (80, 0)
    OnePointerWindow window;
    GameCursor::UpdateFromDevices();
    const GameCursor* first = GameCursor::GetFirst();
    EXPECT_EQ(first->GetX(), 180);
    EXPECT_EQ(first->GetY(), 50);
    EXPECT_EQ(GameCursor::GetGameViewPosition(0), Vector2(100.0f, 50.0f));
    EXPECT_EQ(GameCursor::GetGameViewPosition(5), Vector2(0.0f, 0.0f));  // only one cursor
    EXPECT_EQ(GameCursor::GetNormalizedPosition(5), Vector2(0.0f, 0.0f));

    GameCursor::SetGameViewPosition(0, 100, 50);  // where it is: the device stays
    EXPECT_EQ(window.mMovedId, -1);
    GameCursor::SetGameViewPosition(0, 300, 200);
    EXPECT_EQ(window.mMovedId, 0);
    EXPECT_EQ(first->GetX(), 380);
    EXPECT_EQ(GameCursor::GetGameViewPosition(0), Vector2(300.0f, 200.0f));
    GameCursor::SetGameViewPosition(4, 1, 1);  // no such cursor: nothing
    EXPECT_EQ(GameCursor::GetCount(), 1);

    GameCursor::GetFirst()->SetEnabled(false);  // a disabled cursor does not follow its device
    window.mAt = NativePoint{10, 10};
    GameCursor::UpdateFromDevices();
    EXPECT_EQ(first->GetX(), 380);
}

// The frame's input step moves the cursors as the renderer's registration installs it, with no
// scene drawn (a screen of overlays only), input enabled or not.
TEST_F(GameCursorTest, TheInputStepMovesTheCursorsWithoutAScene) {
    RenderEngineSteps_InstallCursorUpdate();
    OnePointerWindow window;
    for (const bool enabled : {true, false}) {
        InputMapper::SetInputEnabled(enabled);
        window.mAt = NativePoint{enabled ? 30 : 40, 20};
        InputMapper::UpdateAll();
        EXPECT_EQ(GameCursor::GetGameViewPosition(0), Vector2(float(window.mAt.x), 20.0f)) << enabled;
    }
    InputMapper::SetCursorUpdate(nullptr);
}

// A position set by a script holds while the window's pointer reports where it was, or a move
// asked for earlier arriving late; the pointer arriving (within a pixel) leaves the set position
// as it is; a report anywhere else is the player's move, which the cursor follows again.
TEST_F(GameCursorTest, ASetPositionHoldsUntilThePointerItselfMoves) {
    ScriptedPointerWindow window;
    const GameCursor* cursor = GameCursor::GetFirst();
    const auto at = [cursor] { return NativePoint{cursor->GetX(), cursor->GetY()}; };
    struct Step {
        const char* mpWhat;
        bool mbSet;            // the script sets mPlace; otherwise the pointer reports mPlace
        NativePoint mPlace;
        NativePoint mCursor;   // where the cursor is after the step (and a frame's update)
    };
    const Step steps[] = {
        {"the pointer's first report", false, {100, 50}, {100, 50}},
        {"a script moves the cursor", true, {300, 200}, {300, 200}},
        {"the pointer has not moved yet", false, {100, 50}, {300, 200}},
        {"a second move before the first arrived", true, {400, 250}, {400, 250}},
        {"the first move arrives late", false, {300, 200}, {400, 250}},
        {"the second arrives, a pixel off", false, {401, 250}, {400, 250}},
        {"the same report again", false, {401, 250}, {400, 250}},
        {"the player moves the pointer", false, {50, 60}, {50, 60}},
        {"a script moves the cursor again", true, {10, 10}, {10, 10}},
        {"the player moves before the pointer arrived", false, {20, 30}, {20, 30}},
        {"a move the pointer never makes", true, {500, 300}, {500, 300}},
        {"the pointer stays", false, {20, 30}, {500, 300}},
        {"and stays", false, {20, 30}, {500, 300}},
        {"then the player moves it", false, {21, 30}, {21, 30}},
    };
    for (const Step& step : steps) {
        if (step.mbSet) {
            GameCursor::SetGameViewPosition(0, step.mPlace.x, step.mPlace.y);
            EXPECT_EQ(window.mAskedTo, step.mPlace) << step.mpWhat;
        } else {
            window.mReport = step.mPlace;
        }
        GameCursor::UpdateFromDevices();
        EXPECT_EQ(at(), step.mCursor) << step.mpWhat;
    }
}

TEST_F(GameCursorTest, AppearanceFromThePropertySet) {
    GameCursor* cursor = GameCursor::GetFirst();
    K3Texture texture;
    HandleBase lent = HandleObjectCache::Get()->AddGeneratedObject(&texture, GetTypeDescription<K3Texture>(),
                                                                   Symbol("cursor_test.d3dtx"), true);
    auto* full = new PropertySet();
    full->SetKeyValue(Symbol("Cursor Size"), 40.0f);
    full->SetKeyValue(Symbol("Cursor Offset X"), 3.0f);
    full->SetKeyValue(Symbol("Cursor Offset Y"), 5.0f);
    full->SetKeyValue(Symbol("Cursor Color"), Color(1.0f, 0.0f, 0.0f, 1.0f));
    full->SetKeyValue(Symbol("Cursor Texture"), Handle<K3Texture>(lent));
    cursor->SetPropertySet(CachedSet("full_cursor.prop", full));
    EXPECT_EQ(cursor->GetSize(), 40.0f);
    EXPECT_EQ(cursor->GetOffsetX(), 3.0f);
    EXPECT_EQ(cursor->GetOffsetY(), 5.0f);
    EXPECT_EQ(cursor->GetColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(cursor->GetTextureObject(), &texture);

    // Without a texture key the texture goes; a missing size and a colour of another type keep
    // their fields.
    auto* partial = new PropertySet();
    partial->SetKeyValue(Symbol("Cursor Color"), 0.5f);
    partial->SetKeyValue(Symbol("Cursor Offset X"), 7.0f);
    cursor->SetPropertySet(CachedSet("partial_cursor.prop", partial));
    EXPECT_EQ(cursor->GetSize(), 40.0f);
    EXPECT_EQ(cursor->GetOffsetX(), 7.0f);
    EXPECT_EQ(cursor->GetColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(cursor->GetTexture().GetHandleObjectInfo(), nullptr);

    // A set that cannot be loaded applies nothing.
    cursor->SetTexture(Handle<K3Texture>(lent));
    Handle<PropertySet> missing;
    missing.SetObject(ResourceAddress(Symbol("missing_cursor.prop"), ResourceAddress::eScheme_Cache),
                      GetTypeDescription<PropertySet>());
    cursor->SetPropertySet(missing);
    EXPECT_EQ(cursor->GetTextureObject(), &texture);
    EXPECT_EQ(cursor->GetOffsetX(), 7.0f);

    GameCursor::ResetAll();
    EXPECT_EQ(cursor->GetTexture().GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(cursor->GetPropertySet().GetHandleObjectInfo(), nullptr);
    HandleObjectCache::Get()->UnloadHandle(lent);
}

}  // namespace
