/*
 * Adapts Lua functions to the engine's callback interface. A callback takes its function from a
 * stack value or a global name, holds it by a registry reference and links itself into a
 * process-wide list, which ReleaseAll walks to drop the references. A call fetches the function
 * from the registry, pushes the arguments, runs it through ScriptManager and restores the stack
 * height. The property-key variant passes the key with its present value, and its release makes
 * the property set delete it, so it must not be touched afterwards.
 */
#include "script/runtime/LUAFunction.h"

#include <lua.hpp>

#include "core/callbacks/Callbacks.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"

namespace {

// Built on first use, so a callback constructed during static initialisation still finds the list.
LinkedList<LUAFunction>& AllFunctions() {
    static LinkedList<LUAFunction> sFunctions;
    return sFunctions;
}

// A Lua callback needs a state and a function: the description makes none and copies none,
// and frees one through its virtual destructor.
void* CreateNoFunction() { return nullptr; }
void ConstructNoFunction(void*) {}
void CopyNoFunction(void*, const void*) {}
void DeleteFunction(void* pObj) { delete static_cast<LUAFunction*>(pObj); }
// Runs the destructor in place and leaves the storage to the caller, unlike DeleteFunction.
void DestroyFunction(void* pObj) { static_cast<LUAFunction*>(pObj)->~LUAFunction(); }

constexpr MetaLifecycleTable kFunctionLifecycle{&CreateNoFunction, &DeleteFunction,  &ConstructNoFunction,
                                                &CopyNoFunction,   &DestroyFunction, nullptr};

void DescribeLUAFunction(MetaClassDescription* desc) {
    desc->mpLifecycle = &kFunctionLifecycle;
}

}  // namespace

// ---- LUAFunction -------------------------------------------------------------------------------

LUAFunction::LUAFunction() {
    AllFunctions().Append(this);
}

// The delegated constructor has already listed the object with mLuaRef at -1, so the release
// inside SetFromName finds nothing to free.
LUAFunction::LUAFunction(const String& name) : LUAFunction() {
    SetFromName(name);
}

LUAFunction::LUAFunction(lua_State* L, int index) : LUAFunction() {
    SetFromStack(L, index);
}

LUAFunction::~LUAFunction() {
    // Any derived part is already destroyed here. Only the registry reference goes; the key
    // callback's own Release, which has the set delete it, must not run again.
    LUAFunction::Release();
    AllFunctions().Remove(this);
}

bool LUAFunction::Equals(const FunctionBase& other) const {
    const LUAFunction* function = dynamic_cast<const LUAFunction*>(&other);
    if (function == nullptr)
        return false;
    // Two callbacks that both hold -1, and so have no function, count as equal here.
    if (function->mLuaRef == mLuaRef)
        return true;
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return false;
    // Registering one function twice gives two different references, so the functions themselves
    // are compared. Each push leaves one value, nil included, which keeps the pop of two balanced.
    PushFunction(L);
    function->PushFunction(L);
    const bool equal = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return equal;
}

MetaClassDescription* LUAFunction::GetArgumentMetaClassDescription() const {
    return GetTypeDescription<LUAFunction>();
}

bool LUAFunction::PushFunction(lua_State* L) const {
    if (L == nullptr)
        return false;
    if (mLuaRef <= 0) {
        lua_pushnil(L);
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, mLuaRef);
    return true;
}

void LUAFunction::Call(void* argument, MetaClassDescription* type) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr || mLuaRef <= 0)
        return;
    // With 3 values on the stack the function lands at 4, the index given to CallFunction. Setting
    // the top back to 3 drops whatever the call left.
    const int top = lua_gettop(L);
    PushFunction(L);
    // The argument's script object (when it made one) is released at once: the script keeps
    // its table.
    ScriptManager::PushValue(L, argument, type);
    ScriptManager::CallFunction(L, top + 1);
    lua_settop(L, top);
}

void LUAFunction::SetFromStack(lua_State* L, int index) {
    // The reference held before would otherwise stay in the registry for good.
    LUAFunction::Release();
    if (L == nullptr)
        return;
    // luaL_ref pops the value it registers, so a copy is pushed and the caller's stack stays as it
    // was.
    lua_pushvalue(L, index);
    mLuaRef = luaL_ref(L, LUA_REGISTRYINDEX);  // nil gives LUA_REFNIL: no function
}

void LUAFunction::SetFromName(const String& name) {
    // Named explicitly to bypass virtual dispatch: on a key callback the virtual Release would
    // detach it from its set and delete it in the middle of being set up.
    LUAFunction::Release();
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr || name.empty())
        return;
    // A missing global pushes nil, which luaL_ref turns into LUA_REFNIL. That is not positive, so
    // HasFunction answers false.
    lua_getglobal(L, name.c_str());
    mLuaRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

void LUAFunction::Release() {
    // Without a state there is no registry to free from and the number is just forgotten. The
    // reset to -1 makes a second release harmless.
    if (mLuaRef > 0) {
        if (lua_State* L = ScriptManager::GetState())
            luaL_unref(L, LUA_REGISTRYINDEX, mLuaRef);
    }
    mLuaRef = -1;
}

LUAFunction* LUAFunction::GetFirstLive() {
    return AllFunctions().GetFirst();
}

void LUAFunction::ReleaseAll() {
    // A key callback's release deletes it: the successor is taken first.
    for (LUAFunction* function = AllFunctions().GetFirst(); function != nullptr;) {
        LUAFunction* next = function->mpNext;
        function->Release();
        function = next;
    }
}

int32_t LUAFunction::GetCount() {
    return AllFunctions().GetCount();
}

// ---- LUAPropertyKeyCallback --------------------------------------------------------------------

LUAPropertyKeyCallback::LUAPropertyKeyCallback(PropertySet* pSet, const Symbol& key, lua_State* L, int index)
    : mKey(key), mpPropertySet(pSet) {
    // The type is tested directly because lua_isstring would also accept numbers; a number is held
    // as a plain value instead.
    if (L != nullptr && lua_type(L, index) == LUA_TSTRING)
        SetFromName(String(lua_tostring(L, index)));
    else
        SetFromStack(L, index);
    if (pSet != nullptr)
        mpValueType = pSet->GetKeyValueType(key);
}

bool LUAPropertyKeyCallback::Add() {
    // The callback must come from new, and after a false result from this branch the caller's
    // pointer is dead.
    if (mpPropertySet == nullptr || mpPropertySet->HasKeyCallback(mKey, this)) {
        delete this;
        return false;
    }
    mpPropertySet->mPropertyFlags.Set(eHasScriptKeyCallbacks);
    return mpPropertySet->AddKeyCallback(mKey, this);
}

bool LUAPropertyKeyCallback::Equals(const FunctionBase& other) const {
    const LUAPropertyKeyCallback* callback = dynamic_cast<const LUAPropertyKeyCallback*>(&other);
    return callback != nullptr && callback->mKey == mKey && callback->mpPropertySet == mpPropertySet &&
           LUAFunction::Equals(other);
}

void LUAPropertyKeyCallback::Call(void*, MetaClassDescription*) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr || !HasFunction() || mpPropertySet == nullptr)
        return;
    const int top = lua_gettop(L);
    PushFunction(L);
    ScriptManager::PushSymbol(L, mKey);
    // The value the key has now, not the one that triggered the notification.
    ScriptManager::PushPropertyValue(L, mpPropertySet, mKey, false);
    ScriptManager::CallFunction(L, top + 1);
    lua_settop(L, top);
}

void LUAPropertyKeyCallback::Release() {
    LUAFunction::Release();
    // The set pointer is cleared first, so a nested Release would not ask for the removal again.
    // The registry reference is already gone by now, since no member can be reached after the
    // removal.
    PropertySet* set = mpPropertySet;
    mpPropertySet = nullptr;
    if (set != nullptr) {
        const LUAPropertyKeyCallback& probe = *this;
        set->RemoveKeyCallback(mKey, &probe);  // deletes this callback
    }
}

// ---- Callbacks' script callbacks ------------------------------------------------------------

bool Callbacks::AddLuaCallback(const String& name) {
    return AddCallback(new LUAFunction(name));
}

bool Callbacks::AddLuaCallback(int index) {
    return AddLuaCallback(ScriptManager::GetState(), index);
}

bool Callbacks::AddLuaCallback(lua_State* L, int index) {
    return AddCallback(new LUAFunction(L, index));
}

MetaClassDescription* MetaTypeDescriptor<LUAFunction>::Get() {
    return MetaBuildDescription<LUAFunction>(&DescribeLUAFunction);
}
