#include "animation/values/LuaAnimatedValueBase.h"

#include <lua.hpp>

#include "containers/ComputedValue.h"
#include "containers/ValueInterpolation.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/threads/Thread.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"

namespace {

String LuaValueFieldText(lua_State* L, int table, const char* field) {
    lua_getfield(L, table, field);
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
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

LuaAnimatedValueBase::~LuaAnimatedValueBase() {
    // A reference into a state that has been closed since is gone with it.
    if (mReference != 0 && mpState != nullptr && mpState == ScriptManager::GetState())
        luaL_unref(mpState, LUA_REGISTRYINDEX, mReference);
}

void LuaAnimatedValueBase::InitFromTable(lua_State* L, int index) {
    const int table = lua_absindex(L, index);
    if (!lua_istable(L, table))
        return;
    lua_pushvalue(L, table);
    mReference = luaL_ref(L, LUA_REGISTRYINDEX);
    // The reference lives in the registry every thread of the state shares; the entry may be
    // made in a script thread (a coroutine), and is evaluated on the state's main thread.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    mpState = lua_tothread(L, -1);
    lua_pop(L, 1);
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
    if (pOut == nullptr || mReference == 0 || L == nullptr || L != mpState)
        return false;
    // The record's value comes first (ComputedValue<T>::mValue).
    void* value = pOut;
    if (mpValueType == GetTypeDescription<float>())
        *static_cast<float*>(value) = 0.5f;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, mReference);
    const int table = lua_gettop(L);
    lua_getfield(L, table, "ComputeValue");
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    lua_pushvalue(L, table);
    ScriptManager::PushValue(L, controller, controller != nullptr ? GetTypeDescription<PlaybackController>() : nullptr);
    lua_pushnumber(L, time);
    const int base = table;  // results start above the table
    const bool called = lua_pcall(L, 3, LUA_MULTRET, 0) == LUA_OK;
    if (!called)
        ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "ScriptError: animated value '%s': %s\n",
                                    mNameText.c_str(), lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "error");
    bool converted = false;
    if (called && lua_gettop(L) > base && mpValueType != nullptr)
        converted = ScriptManager::ToValue(L, base + 1, value, mpValueType);
    lua_settop(L, top);
    return converted;
}
