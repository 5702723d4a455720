// What the renderer does when the scripts reset: the cursors forget their script callback
// names, through the hook the renderer's registration adds to the script manager's.
#include <gtest/gtest.h>

#include "render/core/RenderEngineSteps.h"
#include "render/cursors/GameCursor.h"
#include "resource/handles/HandleObjectCache.h"
#include "script/runtime/ScriptManager.h"

namespace {

TEST(RenderScriptReset, TheCursorsForgetTheirCallbackNames) {
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    ASSERT_TRUE(ownCache ? HandleObjectCache::Create() : true);
    const ScriptManager::ResetHooks saved = ScriptManager::GetResetHooks();
    RenderEngineSteps_InstallScriptResetHooks();
    EXPECT_EQ(ScriptManager::GetResetHooks().mpClearCursorScriptFunctions, &GameCursor::ClearRolloverCallbacks);
    EXPECT_EQ(ScriptManager::GetResetHooks().mpEndAllSubtitles, saved.mpEndAllSubtitles);  // the others' stay
    GameCursor::DestroyAll();
    GameCursor::CreateDefault();
    GameCursor::GetFirst()->SetRolledOnCallback("OnHover");
    GameCursor::GetFirst()->SetRolledOffCallback("OnLeave");
    ScriptManager::Initialize(false, false);
    ScriptManager::Shutdown();  // the reset's end of the old script world
    EXPECT_TRUE(GameCursor::GetFirst()->GetRolledOnCallback().empty());
    EXPECT_TRUE(GameCursor::GetFirst()->GetRolledOffCallback().empty());
    GameCursor::DestroyAll();
    ScriptManager::SetResetHooks(&saved);
    if (ownCache)
        HandleObjectCache::Destroy();
}

}  // namespace
