#include "render/cursors/GameCursor.h"

#include <memory>
#include <vector>

#include "app/prefs/PrefsSave.h"
#include "app/window/GameWindow.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/cursors/Rollover.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"

#include <lua.hpp>

namespace {

const Symbol kCursorSizeKey("Cursor Size");
const Symbol kCursorOffsetXKey("Cursor Offset X");
const Symbol kCursorOffsetYKey("Cursor Offset Y");
const Symbol kCursorColorKey("Cursor Color");
const Symbol kCursorTextureKey("Cursor Texture");

struct CursorList {
    std::vector<std::unique_ptr<GameCursor>> mCursors;
    bool mbMultiple = false;
};

CursorList& Cursors() {
    static CursorList* spList = new CursorList();  // lives to the end of the process
    return *spList;
}

NativePoint LetterboxOffset() {
    int32_t x = 0, y = 0;
    RenderDevice::GetGameViewOffset(&x, &y);
    return NativePoint{x, y};
}

// Calls the script function `name` with the agent, when there is such a function.
void CallWithAgent(const String& name, Agent* agent) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr || !ScriptManager::IsGlobalFunction(name))
        return;
    const int top = lua_gettop(L);
    int function = 0;
    if (ScriptManager::PushGlobalFunction(L, name, &function)) {
        agent->PushScriptObject(L);
        ScriptManager::CallFunctionProtected(L, function);
    }
    lua_settop(L, top);
}

}  // namespace

void GameCursor::BuildModuleDefaults(PropertySet& set) {
    set.SetKeyValue(kCursorSizeKey, 32.0f);
    set.SetKeyValue(kCursorOffsetXKey, 0.0f);
    set.SetKeyValue(kCursorOffsetYKey, 0.0f);
    set.SetKeyValue(kCursorColorKey, Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(kCursorTextureKey, Handle<K3Texture>());
}

void GameCursor::WriteModuleDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    BuildModuleDefaults(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void GameCursor::CreateDefault() {
    if (Cursors().mCursors.empty())
        Add();
}

void GameCursor::DestroyAll() {
    Cursors().mCursors.clear();
}

void GameCursor::EnableMultipleCursors(bool enable, int32_t count) {
    Cursors().mbMultiple = enable;
    while (GetCount() < count)
        Add();
}

bool GameCursor::AreMultipleCursorsEnabled() {
    return Cursors().mbMultiple;
}

int32_t GameCursor::GetCount() {
    return static_cast<int32_t>(Cursors().mCursors.size());
}

GameCursor* GameCursor::Get(int32_t index) {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return Cursors().mCursors[size_t(index)].get();
}

GameCursor* GameCursor::Add() {
    auto& list = Cursors().mCursors;
    list.push_back(std::unique_ptr<GameCursor>(new GameCursor(GetCount())));
    return list.back().get();
}

void GameCursor::ResetAll() {
    for (auto& cursor : Cursors().mCursors) {
        cursor->mhBaseProps = Handle<PropertySet>();
        cursor->mhCurrentProps = Handle<PropertySet>();
        cursor->mhTexture = Handle<K3Texture>();
    }
}

void GameCursor::ClearRolloverCallbacks() {
    for (auto& cursor : Cursors().mCursors) {
        cursor->mRolledOnCallback = String();
        cursor->mRolledOffCallback = String();
    }
}

void GameCursor::ResetRolloverStatus() {
    for (auto& cursor : Cursors().mCursors)
        cursor->mRolledOverAgent = nullptr;
}

void GameCursor::UpdateFromDevices() {
    GameWindow* window = GameWindow::Get();
    if (window == nullptr)
        return;
    const NativePoint offset = LetterboxOffset();
    for (int32_t i = 0; i < window->GetCursorDeviceCount(); ++i) {
        GameCursor* cursor = Get(window->GetCursorDeviceId(i));
        if (cursor == nullptr || !cursor->mbEnabled)
            continue;
        const NativePoint at = window->GetCursorPos(i);
        cursor->mX = at.x + offset.x;
        cursor->mY = at.y + offset.y;
    }
}

Vector2 GameCursor::GetGameViewPosition(int32_t index) {
    const GameCursor* cursor = Get(index);
    if (cursor == nullptr)
        return Vector2(0.0f, 0.0f);
    const NativePoint offset = LetterboxOffset();
    return Vector2(float(cursor->mX - offset.x), float(cursor->mY - offset.y));
}

Vector2 GameCursor::GetNormalizedPosition(int32_t index) {
    if (GameWindow::Get() == nullptr || Get(index) == nullptr)
        return Vector2(0.0f, 0.0f);
    const Vector2 at = GetGameViewPosition(index);
    return GameWindow::PixelToNormalized(at.x, at.y);
}

void GameCursor::SetGameViewPosition(int32_t index, int32_t x, int32_t y) {
    GameCursor* cursor = Get(index);
    if (cursor == nullptr)
        return;
    const Vector2 now = GetGameViewPosition(index);
    if (int32_t(now.x) == x && int32_t(now.y) == y)
        return;
    const NativePoint offset = LetterboxOffset();
    cursor->mX = x + offset.x;
    cursor->mY = y + offset.y;
    if (GameWindow* window = GameWindow::Get())
        window->SetCursorPos(index, x, y);
}

void GameCursor::SetPropertySet(const Handle<PropertySet>& set) {
    mhBaseProps = set;
    mhCurrentProps = set;
    ApplyAppearance();
}

void GameCursor::ApplyAppearance() {
    PropertySet* set = mhCurrentProps.GetObject();
    if (set == nullptr)
        return;
    if (const float* size = set->GetKeyValue<float>(kCursorSizeKey, true))
        mSize = *size;
    if (const float* x = set->GetKeyValue<float>(kCursorOffsetXKey, true))
        mOffsetX = *x;
    if (const float* y = set->GetKeyValue<float>(kCursorOffsetYKey, true))
        mOffsetY = *y;
    if (const Color* color = set->GetKeyValue<Color>(kCursorColorKey, true))
        mColor = *color;
    const Handle<K3Texture>* texture = set->GetKeyValue<Handle<K3Texture>>(kCursorTextureKey, true);
    mhTexture = texture != nullptr ? *texture : Handle<K3Texture>();
}

K3Texture* GameCursor::GetTextureObject() const {
    return mhTexture.GetObject();
}

void GameCursor::RollOn(Agent* agent) {
    const Rollover* rollover = agent != nullptr ? agent->GetNode()->GetObjData<Rollover>(Symbol()) : nullptr;
    if (rollover == nullptr)
        return;
    mRolledOverAgent = agent;
    if (!mRolledOnCallback.empty()) {
        CallWithAgent(mRolledOnCallback, agent);
        return;
    }
    mhCurrentProps = rollover->GetCursorProps();
    if (mhCurrentProps.GetObject() != nullptr)
        ApplyAppearance();
    else
        mhCurrentProps = mhBaseProps;
}

void GameCursor::RollOff() {
    auto* agent = dynamic_cast<Agent*>(mRolledOverAgent.Get());
    if (agent == nullptr)
        return;
    if (!mRolledOffCallback.empty()) {
        CallWithAgent(mRolledOffCallback, agent);
    } else {
        mhCurrentProps = mhBaseProps;
        ApplyAppearance();
    }
    mRolledOverAgent = nullptr;
}

void GameCursor::SetAgentUnder(WeakPointerID* agent) {
    if (mRolledOverAgent.Get() == agent)
        return;
    RollOff();
    mRolledOverAgent = nullptr;
    if (auto* under = dynamic_cast<Agent*>(agent))
        RollOn(under);
}
