/*
 * Keeps the list of cursors and decides, for each one, where it is and how it looks. Position has
 * two sources: the window's devices, polled by UpdateFromDevices, and SetGameViewPosition, which
 * starts a hold that FollowsDevice consults before a later device report may move the cursor.
 * Appearance flows from a property set through ApplyAppearance into plain fields, with rollovers
 * swapping the current set while the base set is kept for the way back. Stored positions include
 * the letterbox offset, while devices and scripts use positions without it, so every crossing adds
 * or subtracts it.
 */
#include "render/cursors/GameCursor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/prefs/PrefsSave.h"
#include "app/window/DisplaySettings.h"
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
    // Held by pointer so that a GameCursor obtained from Get or Add stays valid when the vector
    // grows.
    std::vector<std::unique_ptr<GameCursor>> mCursors;
    bool mbMultiple = false;
};

CursorList& Cursors() {
    static CursorList* spList = new CursorList();  // lives to the end of the process
    return *spList;
}

// The game view's size in pixels: the renderer's (letterboxed) view, or the window's client
// area while there is none.
Vector2 GameViewPixels() {
    Vector2 size = DisplaySettings::GetGameViewSize();
    // Written as a negated comparison so that a NaN size also falls back to the window's client
    // area.
    if (!(size.x >= 1.0f) || !(size.y >= 1.0f)) {
        if (GameWindow* window = GameWindow::Get()) {
            const NativeRect rect = window->GetClientRect();
            size = Vector2(float(rect.Width()), float(rect.Height()));
        }
    }
    return size;
}

// How far apart in back-buffer pixels two device reports of one place may be: a window smaller
// than the back buffer moves its pointer in steps of more than one back-buffer pixel.
int32_t DeviceStep(GameWindow* window) {
    const Vector2 buffer = DisplaySettings::GetBackBufferSize();
    const NativeRect client = window->GetClientRect();
    if (buffer.x < 1.0f || buffer.y < 1.0f || client.Width() < 1 || client.Height() < 1)
        return 1;
    // The coarser axis decides. A 1920 x 1080 buffer in a 1280 x 720 window gives 1.5, rounded up
    // to a tolerance of 2 pixels; a window at least as large as the buffer gives 1.
    const float ratio = std::max(buffer.x / float(client.Width()), buffer.y / float(client.Height()));
    return std::max(1, int32_t(std::ceil(ratio)));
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
    // Puts the stack back to its height on entry, whatever the push and the call left on it.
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

// The flag does not gate the adding: a call with false and a count of 3 still brings the list up
// to three cursors.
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
    // GetCount is read before the push, so the index equals the place the record is about to take.
    // Plain new is needed because the constructor is private and make_unique could not reach it.
    list.push_back(std::unique_ptr<GameCursor>(new GameCursor(GetCount())));
    return list.back().get();
}

// Size, offset and colour keep their last values; only the handles are dropped.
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
    const int32_t step = DeviceStep(window);
    for (int32_t i = 0; i < window->GetCursorDeviceCount(); ++i) {
        // The device's id serves as the cursor index, so an id with no record is skipped. A
        // disabled cursor is skipped before FollowsDevice, which leaves its last-seen device place
        // as it was.
        GameCursor* cursor = Get(window->GetCursorDeviceId(i));
        if (cursor == nullptr || !cursor->mbEnabled)
            continue;
        const NativePoint at = window->GetCursorPos(i);
        if (!cursor->FollowsDevice(at, step))
            continue;
        cursor->mX = at.x + offset.x;
        cursor->mY = at.y + offset.y;
    }
}

// Example: the device rests at (100, 100) and scripts move the cursor to (400, 300), then (500,
// 300). Reports of (100, 100) and (400, 300) are ignored as late, (500, 300) ends the hold without
// moving the cursor, and (250, 200) ends it and is followed.
bool GameCursor::FollowsDevice(const NativePoint& at, int32_t step) {
    const auto near = [step](const NativePoint& a, const NativePoint& b) {
        return std::abs(a.x - b.x) <= step && std::abs(a.y - b.y) <= step;
    };
    if (mbHeld) {
        // The starting place is compared exactly, the targets within the step. The loop leaves out
        // the last target, because reaching that one ends the hold instead of merely being
        // ignored.
        bool stale = at == mHeldFrom;
        for (int32_t i = 0; i < mHeldTargetCount - 1 && !stale; ++i)
            stale = near(at, mHeldTargets[i]);  // an earlier move arriving late
        if (near(at, mHeldTargets[mHeldTargetCount - 1])) {
            mbHeld = false;  // arrived: the set position stays (the device's may be rounded)
            stale = true;
        }
        if (stale) {
            // Recording the ignored report matters once the hold has ended: the same place
            // reported again then counts as unchanged and cannot overwrite the set position.
            mLastDevice = at;
            mbDeviceSeen = true;
            return false;
        }
        mbHeld = false;  // the pointer itself moved
    } else if (mbDeviceSeen && at == mLastDevice) {
        return false;
    }
    mLastDevice = at;
    mbDeviceSeen = true;
    return true;
}

void GameCursor::HoldAt(const NativePoint& device, const NativePoint& target) {
    // The starting place is taken only when a hold begins; further moves during it just add
    // targets. This also guarantees at least one target while mbHeld is true, which FollowsDevice
    // relies on when it indexes the last one.
    if (!mbHeld) {
        mbHeld = true;
        mHeldFrom = device;
        mHeldTargetCount = 0;
    }
    // When full, the oldest target is dropped: the eight entries shift down one, the count falls
    // to 7 and the new target lands in the last place.
    if (mHeldTargetCount == kHeldTargets) {
        for (int32_t i = 1; i < kHeldTargets; ++i)
            mHeldTargets[i - 1] = mHeldTargets[i];
        --mHeldTargetCount;
    }
    mHeldTargets[mHeldTargetCount++] = target;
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
    const Vector2 size = GameViewPixels();
    // Guards the division below; with a 1920 pixel wide view, an x of 480 becomes 0.25.
    if (!(size.x >= 1.0f) || !(size.y >= 1.0f))
        return Vector2(0.0f, 0.0f);
    return Vector2(at.x / size.x, at.y / size.y);
}

NativePoint GameCursor::NormalizedToGameView(float x, float y) {
    if (GameWindow::Get() == nullptr)
        return NativePoint{};
    const Vector2 size = GameViewPixels();
    return NativePoint{int32_t(size.x * x), int32_t(size.y * y)};
}

void GameCursor::SetGameViewPosition(int32_t index, int32_t x, int32_t y) {
    GameCursor* cursor = Get(index);
    if (cursor == nullptr)
        return;
    const Vector2 now = GetGameViewPosition(index);
    // Returning here also avoids starting a hold and moving the device for a position the cursor
    // already has.
    if (int32_t(now.x) == x && int32_t(now.y) == y)
        return;
    const NativePoint offset = LetterboxOffset();
    cursor->mX = x + offset.x;
    cursor->mY = y + offset.y;
    GameWindow* window = GameWindow::Get();
    if (window == nullptr)
        return;
    // Read before SetCursorPos, since the hold needs the place the device is leaving. It stays (0,
    // 0) when no device reports this index.
    NativePoint device{};
    for (int32_t i = 0; i < window->GetCursorDeviceCount(); ++i)
        if (window->GetCursorDeviceId(i) == index)
            device = window->GetCursorPos(i);
    // The target is passed without the letterbox offset, the same space in which the device
    // reports its position.
    cursor->HoldAt(device, NativePoint{x, y});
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
    // Unlike the fields above, the texture is always assigned, so a set without the key does not
    // keep showing the previous set's texture.
    mhTexture = texture != nullptr ? *texture : Handle<K3Texture>();
}

K3Texture* GameCursor::GetTextureObject() const {
    return mhTexture.GetObject();
}

void GameCursor::RollOn(Agent* agent) {
    const Rollover* rollover = agent != nullptr ? agent->GetNode()->GetObjData<Rollover>(Symbol()) : nullptr;
    if (rollover == nullptr)
        return;
    // Set before the callback runs, so a script that asks for the rolled-over agent already gets
    // this one.
    mRolledOverAgent = agent;
    if (!mRolledOnCallback.empty()) {
        CallWithAgent(mRolledOnCallback, agent);
        return;
    }
    // ApplyAppearance reads the current set, so it has to be assigned first. If it does not load,
    // only the handle goes back to the base set; the appearance fields were not touched.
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
    // Cleared last, so the agent is still recorded while the rolled-off function runs.
    mRolledOverAgent = nullptr;
}

void GameCursor::SetAgentUnder(WeakPointerID* agent) {
    // Repeated calls with the same agent stop here, so its callbacks run once per visit. An agent
    // without a Rollover is never recorded and is simply looked at again on each call.
    if (mRolledOverAgent.Get() == agent)
        return;
    RollOff();
    // RollOff returns before clearing when the pointer does not lead to a live Agent, so it is
    // cleared here for that case.
    mRolledOverAgent = nullptr;
    if (auto* under = dynamic_cast<Agent*>(agent))
        RollOn(under);
}
