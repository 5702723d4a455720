#pragma once
// An animated value that a script adds to an animation (AnimationAddLuaEntry) from a table:
// "name" (the value's name), "data_type" (the registered name of its value type), "type" (the
// value kind) and "behaviour" (1 sets eBehaviour1, 2 eBehaviour2, anything else neither), and
// a function "ComputeValue". The value sits in the animation's list like any keyed value, so
// the animation manager binds it by name and type, and every evaluation runs the table's
// function (ComputeScriptValue: with the table, the controller and the time, its first result
// converted into the value type). The value keeps the table by a registry reference of the
// main script state, released with the value.
//
// Lua runs only on the thread that owns its state: an evaluation on another thread (a
// skeleton's job on a worker) calls nothing and contributes nothing. The values the main
// thread evaluates (the animation manager's property update) run their function each frame.
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "core/text/String.h"

struct lua_State;

class LuaAnimatedValueBase : public AnimationValueInterfaceBase {
public:
    LuaAnimatedValueBase() = default;
    LuaAnimatedValueBase(const LuaAnimatedValueBase&) = delete;
    LuaAnimatedValueBase& operator=(const LuaAnimatedValueBase&) = delete;
    // Releases the table's reference (when the state that holds it is still open).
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
    // Runs the table's "ComputeValue"(table, controller, time) in protected mode and converts
    // its first result into `pOut` (the ComputedValue record of the value type, its value first). A float output starts
    // at 0.5 and keeps it when the call fails or gives nothing; other outputs are left as they
    // are then. The script stack is left as it was. False when nothing was converted.
    bool ComputeScriptValue(void* pOut, PlaybackController* controller, float time);

    int GetScriptReference() const { return mReference; }

private:
    String mNameText;  // "name" as given, for messages
    MetaClassDescription* mpValueType = nullptr;
    int mReference = 0;  // 0: none
    lua_State* mpState = nullptr;
};
