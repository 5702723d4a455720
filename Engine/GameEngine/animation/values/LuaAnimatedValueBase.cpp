#include "animation/values/LuaAnimatedValueBase.h"

#include <lua.hpp>

#include "containers/ComputedValue.h"
#include "containers/ValueInterpolation.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/threads/Thread.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "animation/Animation.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"

namespace {

// A text field; a number reads as its text, as Lua writes it.
String LuaValueFieldText(lua_State* L, int table, const char* field) {
    lua_getfield(L, table, field);
    const char* text = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
    String value = text != nullptr ? String(text) : String();
    lua_pop(L, 1);
    return value;
}

int32_t LuaValueFieldInteger(lua_State* L, int table, const char* field) {
    lua_getfield(L, table, field);
    const int32_t value = lua_isnumber(L, -1) ? ScriptManager::ToInt32(L, -1) : 0;
    lua_pop(L, 1);
    return value;
}

// One evaluation for the value type T: the script's result at the given weight.
template <class T>
void LuaValueCompute(LuaAnimatedValueBase& value, void* pOut, PlaybackController* controller, float time,
                     float weight) {
    auto& out = *static_cast<ComputedValue<T>*>(pOut);
    out.mContribution = 0.0f;
    if (!value.ComputeScriptValue(&out, controller, time))
        return;
    const T result = out.mValue;
    SetComputedValue(out, (value.mFlags & eAdditive) != 0, result, weight);
}

// Run in protected mode with the entry's table (1), its controller (2, a light userdata) and the
// time (3): the table's "ComputeValue"(table, controller, time) and its results; nothing when the
// table has no such function. Reading the field may run a metamethod, which may raise.
int LuaValueRunEntry(lua_State* L) {
    auto* controller = static_cast<PlaybackController*>(lua_touserdata(L, 2));
    lua_settop(L, 3);
    lua_getfield(L, 1, "ComputeValue");
    if (!lua_isfunction(L, -1))
        return 0;
    lua_insert(L, 1);  // function, table, light userdata, time
    // The controller's script object in the light userdata's place (the pushed object's
    // reference is let go before the call, which may raise).
    ScriptManager::PushValue(L, controller, controller != nullptr ? GetTypeDescription<PlaybackController>() : nullptr);
    lua_replace(L, 3);
    lua_call(L, 3, LUA_MULTRET);
    return lua_gettop(L);
}

}  // namespace

void LuaAnimatedValueBase::ComputeValue(void* pOut, PlaybackController* controller, float time,
                                        const float* contribution) {
    if (pOut == nullptr || mpValueType == nullptr || !Thread::IsMainThread())
        return;
    const float weight = contribution != nullptr ? *contribution : 1.0f;
    MetaClassDescription* type = mpValueType;
    if (type == GetTypeDescription<float>())
        LuaValueCompute<float>(*this, pOut, controller, time, weight);
    else if (type == GetTypeDescription<int32_t>())
        LuaValueCompute<int32_t>(*this, pOut, controller, time, weight);
    else if (type == GetTypeDescription<bool>())
        LuaValueCompute<bool>(*this, pOut, controller, time, weight);
    else if (type == GetTypeDescription<Vector2>())
        LuaValueCompute<Vector2>(*this, pOut, controller, time, weight);
    else if (type == GetTypeDescription<Vector3>())
        LuaValueCompute<Vector3>(*this, pOut, controller, time, weight);
    else if (type == GetTypeDescription<Quaternion>())
        LuaValueCompute<Quaternion>(*this, pOut, controller, time, weight);
    else if (type == GetTypeDescription<Color>())
        LuaValueCompute<Color>(*this, pOut, controller, time, weight);
    else if (type == GetTypeDescription<String>())
        LuaValueCompute<String>(*this, pOut, controller, time, weight);
    else if (type == GetTypeDescription<Symbol>())
        LuaValueCompute<Symbol>(*this, pOut, controller, time, weight);
}

LuaAnimatedValueBase::~LuaAnimatedValueBase() = default;  // the table's reference goes with mTable

void LuaAnimatedValueBase::InitFromTable(lua_State* L, int index) {
    const int table = lua_absindex(L, index);
    if (!lua_istable(L, table))
        return;
    // Kept in the main state's reference table, which every thread of the state shares: the
    // entry may be made in a script thread (a coroutine) and is evaluated on the main thread.
    mTable = LuaReference::FromValue(L, table);
    mNameText = LuaValueFieldText(L, table, "name");
    mName = Symbol(mNameText.c_str());
    mpValueType = MetaClassDescription::FindBySymbol(Symbol(LuaValueFieldText(L, table, "data_type").c_str()));
    SetType(LuaValueFieldInteger(L, table, "type"));
    const int32_t behaviour = LuaValueFieldInteger(L, table, "behaviour");
    if (behaviour == 1)
        mFlags |= eBehaviour1;
    else if (behaviour == 2)
        mFlags |= eBehaviour2;
}

bool LuaAnimatedValueBase::ComputeScriptValue(void* pOut, PlaybackController* controller, float time) {
    lua_State* L = ScriptManager::GetState();
    if (pOut == nullptr || !mTable.IsSet() || L == nullptr)
        return false;
    // The record's value comes first (ComputedValue<T>::mValue).
    void* value = pOut;
    if (mpValueType == GetTypeDescription<float>())
        *static_cast<float*>(value) = 0.5f;
    const int top = lua_gettop(L);
    if (!lua_checkstack(L, 4))
        return false;
    lua_pushcfunction(L, LuaValueRunEntry);
    mTable.Push(L);
    if (!lua_istable(L, -1)) {
        // The state that held the table has been closed since (the game that made the entry
        // ended) or the table is gone: the entry can compute nothing any more. Like a failing
        // call, this is not reported.
        lua_settop(L, top);
        mTable.ReleaseAndClear();
        return false;
    }
    lua_pushlightuserdata(L, controller);
    lua_pushnumber(L, time);
    // A failing call is dropped without a word, as every evaluation of the entry is: its
    // error object is popped with the rest, and the output keeps what was written first.
    const bool called = lua_pcall(L, 3, LUA_MULTRET, 0) == LUA_OK;
    bool converted = false;
    if (called && lua_gettop(L) > top && mpValueType != nullptr)
        converted = ScriptManager::ToValue(L, top + 1, value, mpValueType);
    lua_settop(L, top);
    return converted;
}

bool LuaAnimatedValueBase::HoldsScriptTable() const {
    return mTable.IsSet() && !mTable.IsNil();
}

bool LuaAnimatedValueBase::RemakeEntryWithoutTable(Animation& animation, lua_State* L, int index) {
    const int table = lua_absindex(L, index);
    const Symbol name(LuaValueFieldText(L, table, "name").c_str());
    MetaClassDescription* type =
        MetaClassDescription::FindBySymbol(Symbol(LuaValueFieldText(L, table, "data_type").c_str()));
    for (int32_t i = 0; i < animation.mValues.GetSize(); ++i) {
        auto* entry = dynamic_cast<LuaAnimatedValueBase*>(animation.mValues[i].Get());
        // Same name and type: a mixer the entry is bound to still fits it.
        if (entry == nullptr || entry->HoldsScriptTable() || entry->mName != name || entry->mpValueType != type)
            continue;
        entry->mFlags &= ~(eBehaviour1 | eBehaviour2);
        entry->InitFromTable(L, table);
        return true;
    }
    return false;
}
