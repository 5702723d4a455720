#pragma once
// The game's own mouse cursors: a list of records, cursor 0 always there from start-up to
// shutdown, more added by the scripts once multiple cursors are enabled (the index of a record
// is its place in the list). Each cursor has a stored position in window pixels (the game
// view's position plus the letterbox offset), hidden and enabled flags, and an appearance
// (texture, size, colour, hot-spot offset) read from a property set. A new cursor is shown,
// enabled, size 24, white, hot-spot offset (1, 1); "module_cursor.prop" holds the defaults a
// cursor set inherits (size 32, offset 0, white, no texture).
//
// The game window's pointing devices drive the cursors whose index they report
// (UpdateFromDevices, once per frame by the input step, whether a scene is drawn or not); the
// screen drawing reads them through GameWindowCursorSource. Main thread only.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector2.h"
#include "core/text/String.h"
#include "window/NativeWindow.h"
#include "resource/handles/Handle.h"

class Agent;
class K3Texture;
class PropertySet;
class ResourceConcreteLocation;

class GameCursor {
public:
    static constexpr const char* kModuleFile = "module_cursor.prop";

    // The module defaults, and writing them (only what a stored file lacks).
    static void BuildModuleDefaults(PropertySet& set);
    static void WriteModuleDefaults(Ptr<ResourceConcreteLocation>& location);

    // Start-up: cursor 0 when the list is empty. Shutdown: every cursor goes.
    static void CreateDefault();
    static void DestroyAll();
    // Stores the flag and adds cursors until there are at least `count` (none is removed).
    static void EnableMultipleCursors(bool enable, int32_t count = 1);
    static bool AreMultipleCursorsEnabled();
    static int32_t GetCount();
    static GameCursor* GetFirst() { return Get(0); }
    // Null for a negative index or one past the end.
    static GameCursor* Get(int32_t index);
    // A new cursor with the next index, appended.
    static GameCursor* Add();
    // Every cursor forgets its property sets and texture.
    static void ResetAll();
    // Every cursor forgets its rollover callback names (the script world is going).
    static void ClearRolloverCallbacks();
    // Every cursor forgets the agent under it without calling anything.
    static void ResetRolloverStatus();
    // Each pointing device of the game window moves its cursor, when enabled, to the device's
    // position plus the letterbox offset: when the device reports a position other than its
    // last one and no position set by a script holds the cursor.
    static void UpdateFromDevices();
    // The stored position minus the letterbox offset, in pixels; (0, 0) without that cursor.
    static Vector2 GetGameViewPosition(int32_t index);
    // The game-view position in fractions of the game view (what logical screen positions and
    // picking use, letterboxed or not); (0, 0) without a game window or cursor.
    static Vector2 GetNormalizedPosition(int32_t index);
    // Fractions of the game view in game-view pixels, truncated; (0, 0) without a game window.
    static NativePoint NormalizedToGameView(float x, float y);
    // Moves a cursor to a game-view position (and the window's device with it); the position
    // it already has changes nothing. The cursor then keeps that position, whatever the
    // device reports, until the device reports where it was moved or a place that is neither
    // that nor where it was before (the pointer itself moved): a window's pointer may report
    // its old place for a frame or more after being moved, or may not move at all.
    static void SetGameViewPosition(int32_t index, int32_t x, int32_t y);

    int32_t GetIndex() const { return mIndex; }
    int32_t GetX() const { return mX; }
    int32_t GetY() const { return mY; }
    void SetHidden(bool hidden) { mbHidden = hidden; }
    bool IsHidden() const { return mbHidden; }
    void SetEnabled(bool enabled) { mbEnabled = enabled; }
    bool IsEnabled() const { return mbEnabled; }

    // The base and current set become `set`, then the appearance is read from it.
    void SetPropertySet(const Handle<PropertySet>& set);
    const Handle<PropertySet>& GetPropertySet() const { return mhBaseProps; }
    // Reads the appearance from the current set (and its parents): size, offset, a Color
    // colour; keys missing or of another type keep their field, except the texture, which a
    // missing key clears. A set that cannot be loaded applies nothing.
    void ApplyAppearance();

    void SetTexture(const Handle<K3Texture>& texture) { mhTexture = texture; }
    const Handle<K3Texture>& GetTexture() const { return mhTexture; }
    // The texture's object when it loads, else null.
    K3Texture* GetTextureObject() const;
    void SetSize(float size) { mSize = size; }
    float GetSize() const { return mSize; }
    void SetOffset(float x, float y) {
        mOffsetX = x;
        mOffsetY = y;
    }
    float GetOffsetX() const { return mOffsetX; }
    float GetOffsetY() const { return mOffsetY; }
    void SetColor(const Color& color) { mColor = color; }
    const Color& GetColor() const { return mColor; }
    void SetRolledOnCallback(const String& name) { mRolledOnCallback = name; }
    void SetRolledOffCallback(const String& name) { mRolledOffCallback = name; }
    const String& GetRolledOnCallback() const { return mRolledOnCallback; }
    const String& GetRolledOffCallback() const { return mRolledOffCallback; }

    // The agent last rolled onto (weakly), or null.
    WeakPointerID* GetRolledOverAgent() const { return mRolledOverAgent.Get(); }
    // Rolling onto an agent with a Rollover module: the rolled-on script function is called
    // with the agent, or, without one, the cursor takes its appearance from the module's
    // cursor set (back to the base set when that does not load). Nothing for other agents.
    void RollOn(Agent* agent);
    // Leaving the rolled-over agent, when it is still alive: the rolled-off function is called
    // with it, or the base set's appearance comes back. The agent is forgotten either way.
    void RollOff();
    // The agent under the cursor changed (null: none): rolls off the old one, onto the new.
    void SetAgentUnder(WeakPointerID* agent);

private:
    explicit GameCursor(int32_t index) : mIndex(index) {}
    // Whether the device's report `at` moves the cursor: when it changed since the last one,
    // except while a set position holds (see SetGameViewPosition); reports within `step`
    // pixels of a place the device was moved to count as that place.
    bool FollowsDevice(const NativePoint& at, int32_t step);
    void HoldAt(const NativePoint& device, const NativePoint& target);

    // Where a script set position holds the cursor: the device's place when the hold began and
    // the places the device was asked to move to since (the latest last).
    static constexpr int32_t kHeldTargets = 8;
    bool mbHeld = false;
    bool mbDeviceSeen = false;
    NativePoint mLastDevice{};
    NativePoint mHeldFrom{};
    NativePoint mHeldTargets[kHeldTargets] = {};
    int32_t mHeldTargetCount = 0;

    int32_t mIndex;
    int32_t mX = 0, mY = 0;
    bool mbHidden = false;
    bool mbEnabled = true;
    Handle<PropertySet> mhBaseProps;
    Handle<PropertySet> mhCurrentProps;
    Handle<K3Texture> mhTexture;
    WeakPtr<WeakPointerID> mRolledOverAgent;
    String mRolledOnCallback;
    String mRolledOffCallback;
    float mSize = 24.0f;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mOffsetX = 1.0f, mOffsetY = 1.0f;
};
