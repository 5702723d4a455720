/*
 * Ties engine objects to Lua tables through one process-wide map from object address to binding.
 * Construction enters the object in the map, while its table is built only when PushTable first
 * needs it. That table is then held by either a strong registry reference or a weak slot, as
 * mbWeak decides. The destructor undoes all of this, and the bulk deletions work from the map, so
 * mapped bindings must be allocated with new.
 */
#include "script/ScriptObjectBinding.h"

#include <unordered_map>

#include <lua.hpp>

#include "meta/MetaClassDescription.h"
#include "meta/MetaOperation.h"
#include "resource/HandleObjectInfo.h"
#include "script/ScriptManager.h"
#include "script/ScriptManagerData.h"

namespace {

std::unordered_map<const void*, ScriptObjectBinding*>& Bindings() {
    static std::unordered_map<const void*, ScriptObjectBinding*> sBindings;
    return sBindings;
}

// The table's userdata holds the binding pointer; clearing it makes the table stop reaching
// the binding.
void ClearTableUserdata(lua_State* L, int table) {
    ScriptManager::PushScriptObjectKey(L);
    lua_rawget(L, table);
    // A table whose key no longer holds a userdata yields null here and is left as it is.
    if (void* data = lua_touserdata(L, -1))
        *static_cast<ScriptObjectBinding**>(data) = nullptr;
    lua_pop(L, 1);
}

}  // namespace

// A binding for a null object never enters the map, so Find and the bulk deletions do not reach
// it. For a known address the new binding takes over the map entry, so check with Find before
// constructing one.
ScriptObjectBinding::ScriptObjectBinding(void* pObject, MetaClassDescription* pType)
    : mpObject(pObject), mpType(pType) {
    mbWeak = pType != nullptr && pType->HasFlag(kMetaClass_WeakScriptObject);
    if (pObject != nullptr) {
        // The entry is made before the attach operation runs, so code called from there can
        // already find this binding.
        Bindings()[pObject] = this;
        // A bound handle record stays alive while scripts may reach it.
        if (pType == GetTypeDescription<HandleObjectInfo>())
            static_cast<HandleObjectInfo*>(pObject)->ModifyRefCount(1);
        // Types that track their wrapper (containers) learn that they have one.
        if (pType != nullptr && pType->FindOperation(eMetaOperation_AttachScript) != nullptr)
            Meta_RunOperation(eMetaOperation_AttachScript, pObject, pType, nullptr, nullptr);
    }
}

// The detach operation comes first, while the object pointer and the table are still in place.
// After ClearObject both it and the handle release are skipped.
ScriptObjectBinding::~ScriptObjectBinding() {
    if (mpObject != nullptr && mpType != nullptr && mpType->FindOperation(eMetaOperation_DetachScript) != nullptr)
        Meta_RunOperation(eMetaOperation_DetachScript, mpObject, mpType, nullptr, nullptr);
    lua_State* L = ScriptManager::GetState();
    if (L != nullptr && HasTable()) {
        PushTable(L);
        if (lua_istable(L, -1))
            ClearTableUserdata(L, lua_gettop(L));
        lua_pop(L, 1);
        if (mTableRef >= 0)
            luaL_unref(L, LUA_REGISTRYINDEX, mTableRef);
        ScriptManager::ReleaseWeakReference(L, mWeakSlot);
    }
    if (mpObject != nullptr && mpType == GetTypeDescription<HandleObjectInfo>()) {
        HandleObjectInfo* record = static_cast<HandleObjectInfo*>(mpObject);
        // The pointer is cleared before the count drops, so nothing run by that drop can reach the
        // record through this binding.
        mpObject = nullptr;
        record->ModifyRefCount(-1);
    }
    auto& bindings = Bindings();
    // The search goes by binding rather than by address, because mpObject may already be null
    // here, after ClearObject or the handle release above.
    for (auto it = bindings.begin(); it != bindings.end(); ++it) {
        if (it->second == this) {
            bindings.erase(it);
            break;
        }
    }
}

void ScriptObjectBinding::PushTable(lua_State* L) {
    // Four slots cover the deepest point below: the table, the key, the userdata and the
    // userdata's metatable.
    luaL_checkstack(L, 4, nullptr);
    if (mTableRef >= 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, mTableRef);
        return;
    }
    if (mWeakSlot >= 0) {
        ScriptManager::PushWeakReference(L, mWeakSlot);
        if (!lua_isnil(L, -1))
            return;
        // Nil means that Lua has collected the weak table. The slot is given up and a new table
        // built, without any fields scripts had set on the old one.
        lua_pop(L, 1);
        ScriptManager::ReleaseWeakReference(L, mWeakSlot);
        mWeakSlot = -1;
    }
    lua_newtable(L);
    const int table = lua_gettop(L);
    ScriptManager::PushScriptObjectKey(L);
    *static_cast<ScriptObjectBinding**>(lua_newuserdata(L, sizeof(ScriptObjectBinding*))) = this;
    if (mbWeak) {
        lua_rawgeti(L, LUA_REGISTRYINDEX,
                    ScriptManager::GetEngineMetatableReference(ScriptManager::eMeta_GarbageCollectedScriptObject));
        lua_setmetatable(L, -2);
    }
    lua_rawset(L, table);
    lua_rawgeti(L, LUA_REGISTRYINDEX,
                ScriptManager::GetEngineMetatableReference(ScriptObjectAccess::MetatableFor(mpObject, mpType)));
    lua_setmetatable(L, table);
    // Taking the reference pops this copy, which leaves the table itself on top for the caller.
    lua_pushvalue(L, table);
    if (mbWeak)
        mWeakSlot = ScriptManager::AddWeakReference(L);
    else
        mTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

// With both anchors at -1 HasTable is false, so the destructor skips its table work; otherwise
// PushTable would build a new table there just to clear it.
void ScriptObjectBinding::MarkCollected() {
    mWeakSlot = -1;
    mTableRef = -1;
}

ScriptObjectBinding* ScriptObjectBinding::Find(const void* pObject) {
    auto& bindings = Bindings();
    auto it = bindings.find(pObject);
    return it != bindings.end() ? it->second : nullptr;
}

void ScriptObjectBinding::DestroyAll() {
    auto& bindings = Bindings();
    // Each deletion may delete others: start again from the current head every time.
    while (!bindings.empty())
        delete bindings.begin()->second;
}

void ScriptObjectBinding::DestroyAllOfKind(bool weak) {
    auto& bindings = Bindings();
    for (;;) {
        // A deletion can invalidate the map's iterators, so the walk stops at the first match and
        // deletes only after leaving the loop.
        ScriptObjectBinding* doomed = nullptr;
        for (const auto& entry : bindings) {
            if (entry.second->mbWeak == weak) {
                doomed = entry.second;
                break;
            }
        }
        if (doomed == nullptr)
            return;
        delete doomed;  // may delete others: search again from the head
    }
}

int32_t ScriptObjectBinding::GetCount() {
    return static_cast<int32_t>(Bindings().size());
}
