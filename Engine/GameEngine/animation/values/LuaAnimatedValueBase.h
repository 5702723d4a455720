#pragma once
// An animated value that a script adds to an animation (AnimationAddLuaEntry) from a table:
// "name" (the value's name), "data_type" (the registered name of its value type), "type" (the
// value kind) and "behaviour" (1 sets eBehaviour1, 2 eBehaviour2, anything else neither), and
// a function "ComputeValue". The value sits in the animation's list like any keyed value, so
// the animation manager binds it by name and type, and every evaluation runs the table's
// function (ComputeScriptValue: with the table, the controller and the time, its first result
// converted into the value type). The value keeps the table by a LuaReference of the main
// script state, released with the value; a game reset closes that state, and the entry then
// computes nothing until the next game adds its entry again (RemakeEntryWithoutTable).
//
// Lua runs only on the thread that owns its state: an evaluation on another thread (a
// skeleton's job on a worker) calls nothing and contributes nothing. The values the main
// thread evaluates (the animation manager's property update) run their function each frame.
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "core/text/String.h"
#include "script/runtime/LuaReference.h"

class Animation;
struct lua_State;

class LuaAnimatedValueBase : public AnimationValueInterfaceBase {
public:
    LuaAnimatedValueBase() = default;
    LuaAnimatedValueBase(const LuaAnimatedValueBase&) = delete;
    LuaAnimatedValueBase& operator=(const LuaAnimatedValueBase&) = delete;
    // Releases the table's reference.
    ~LuaAnimatedValueBase() override;

    // Takes a reference to the table at `index` of `L` and reads its fields; missing texts
    // read as empty, missing numbers as 0.
    void InitFromTable(lua_State* L, int index);

    MetaClassDescription* GetValueDescription() const override { return mpValueType; }
    // Runs the table's function into `pOut` (the value type's ComputedValue record) at
    // `contribution` (full when null); a call that converts nothing, or one off the main
    // thread, leaves the record without contribution. Value types the entry cannot compute
    // (a type without a computed-value form here) leave it as it is.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;
    // Runs the table's "ComputeValue"(table, controller, time) in protected mode, the lookup of
    // the function too, and converts its first result into `pOut` (the ComputedValue record of
    // the value type, its value first). A float output starts at 0.5 and keeps it when the
    // call fails or gives nothing; other outputs are left as they are then. The script stack is left as it was. False when nothing was converted. An entry
    // whose table is gone (its state was closed) is dropped; nothing is printed either way.
    bool ComputeScriptValue(void* pOut, PlaybackController* controller, float time);

    // The slot of the table's reference (LuaReference), 0 when none.
    int32_t GetScriptReference() const { return mTable.GetSlot(); }
    // Whether the entry's table is still there: not after the state that held it was closed
    // (a new game, a load).
    bool HoldsScriptTable() const;
    // Gives the table at `index` of `L` to an entry of `animation` of the same name and type
    // whose table is gone (an earlier game added it): the next game adding its entries again
    // re-makes them instead of leaving the dead ones beside them. False when there is none.
    static bool RemakeEntryWithoutTable(Animation& animation, lua_State* L, int index);

private:
    String mNameText;  // "name" as given, for messages
    MetaClassDescription* mpValueType = nullptr;
    LuaReference mTable;
};
