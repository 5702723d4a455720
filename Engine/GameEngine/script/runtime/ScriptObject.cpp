#include "script/runtime/ScriptObject.h"

#include <unordered_map>

#include <lua.hpp>

#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptManagerData.h"

namespace {

LinkedList<ScriptObject>& AllObjects() {
    static LinkedList<ScriptObject> sObjects;
    return sObjects;
}

std::unordered_map<const void*, ScriptObject*>& Bindings() {
    static std::unordered_map<const void*, ScriptObject*> sBindings;
    return sBindings;
}

// The table's userdata holds the binding pointer; clearing it makes the table stop reaching
// the binding.
void ClearTableUserdata(lua_State* L, int table) {
    ScriptManager::PushScriptObjectKey(L);
    lua_rawget(L, table);
    if (void* data = lua_touserdata(L, -1))
        *static_cast<ScriptObject**>(data) = nullptr;
    lua_pop(L, 1);
}

int IgnoreCollection(lua_State*) {
    return 0;
}

// Pushes the metatable of an anchored table's cell: a collection handler that does nothing.
// A cell with a handler from birth is on Lua's list of objects to finalise from the start
// (finding a new object there is immediate), so a later switch to the deleting handler
// (MakeWeak) costs nothing; set on an old object, Lua would search all its objects for it.
void PushQuietCellMetatable(lua_State* L) {
    static const char sKey = 0;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &sKey);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &IgnoreCollection);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &sKey);
}

}  // namespace

ScriptObject::ScriptObject(void* pObject, MetaClassDescription* pType) : mpObject(nullptr), mpType(nullptr) {
    AllObjects().Append(this);
    SetObject(pObject, pType);
}

ScriptObject::~ScriptObject() {
    SetObject(nullptr, nullptr);
    CutCollectedCell();  // else the pending finaliser would delete this object again
    ReleaseTable(true);  // SetObject has taken it out of the index
    AllObjects().Remove(this);
}

void ScriptObject::ReleaseTable(bool clear) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr || !HasTable())
        return;
    if (clear) {
        luaL_checkstack(L, 4, nullptr);
        PushAnchoredTable(L);
        if (lua_istable(L, -1)) {
            const int table = lua_gettop(L);
            // The cell first: a weak cell's collection handler then finds nothing to delete.
            ClearTableUserdata(L, table);
            ScriptManager::PushScriptObjectKey(L);
            lua_pushnil(L);
            lua_rawset(L, table);
        }
        lua_pop(L, 1);
    }
    if (mTableRef >= 0)
        luaL_unref(L, LUA_REGISTRYINDEX, mTableRef);
    ScriptManager::ReleaseWeakReference(L, mWeakSlot);
    mTableRef = -1;
    mWeakSlot = -1;
    mppLuaCell = nullptr;
}

void ScriptObject::DropAgentProps() {
    // The agent's table keeps its properties' table under "mProps" once read; a table that
    // outlives its agent must not lead to them.
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr || !HasTable())
        return;
    luaL_checkstack(L, 3, nullptr);
    PushAnchoredTable(L);
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "mProps");
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

bool ScriptObject::TableCollected(lua_State* L) {
    if (L == nullptr || mTableRef >= 0 || mWeakSlot < 0)
        return false;
    luaL_checkstack(L, 2, nullptr);
    ScriptManager::PushWeakReference(L, mWeakSlot);
    const bool collected = lua_isnil(L, -1);
    lua_pop(L, 1);
    return collected;
}

void ScriptObject::CutCollectedCell() {
    // Until its finaliser has run (and deleted this object), the cell's memory is still Lua's.
    if (mppLuaCell != nullptr && TableCollected(ScriptManager::GetState()))
        *mppLuaCell = nullptr;
}

void ScriptObject::SetObject(void* pObject, MetaClassDescription* pType) {
    if (mpObject != nullptr) {
        void* pOld = mpObject;
        MetaClassDescription* pOldType = mpType;
        if (ScriptObjectAccess::MetatableFor(pOld, pOldType) == ScriptManager::eMeta_Agent)
            DropAgentProps();
        ClearObject();
        if (pOldType != nullptr && pOldType->FindOperation(eMetaOperation_DetachScript) != nullptr)
            Meta_RunOperation(eMetaOperation_DetachScript, pOld, pOldType, nullptr, nullptr);
    }
    mpObject = pObject;
    mpType = pType;
    if (pType != nullptr && pType->HasFlag(kMetaClass_WeakScriptObject))
        mbWeak = true;
    if (pObject == nullptr)
        return;
    Bindings()[pObject] = this;
    // Types that track their wrapper (containers, controllers, handle records, which the
    // script object keeps alive) learn that they have one.
    if (pType != nullptr && pType->FindOperation(eMetaOperation_AttachScript) != nullptr)
        Meta_RunOperation(eMetaOperation_AttachScript, pObject, pType, nullptr, nullptr);
}

void ScriptObject::ClearObject() {
    if (mpObject == nullptr)
        return;
    auto& bindings = Bindings();
    auto it = bindings.find(mpObject);
    if (it != bindings.end() && it->second == this)
        bindings.erase(it);
    mpObject = nullptr;
    mpType = nullptr;
}

void ScriptObject::ReleaseObject() {
    SetObject(nullptr, nullptr);
    MarkDead();
    if (lua_State* L = ScriptManager::GetState())
        MakeWeak(L);
}

void ScriptObject::MakeWeak(lua_State* L) {
    if (mbWeak || mTableRef < 0 || L == nullptr) {
        mbWeak = true;
        return;
    }
    luaL_checkstack(L, 3, nullptr);
    lua_rawgeti(L, LUA_REGISTRYINDEX, mTableRef);
    // The cell gets the collection handler, so the script object goes with the table.
    ScriptManager::PushScriptObjectKey(L);
    lua_rawget(L, -2);
    if (lua_isuserdata(L, -1)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX,
                    ScriptManager::GetEngineMetatableReference(ScriptManager::eMeta_GarbageCollectedScriptObject));
        lua_setmetatable(L, -2);
    }
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, mTableRef);
    mTableRef = -1;
    mWeakSlot = ScriptManager::AddWeakReference(L);  // pops the table
    mbWeak = true;
}

String ScriptObject::GetTypeName() const {
    if (mpType == nullptr)
        return String();
    if (mpType == GetTypeDescription<HandleObjectInfo>()) {
        const HandleObjectInfo* info = static_cast<const HandleObjectInfo*>(mpObject);
        const MetaClassDescription* handled = info != nullptr ? info->mpDescription : nullptr;
        return String("Handle<") + (handled != nullptr ? handled->GetCleanTypeName() : String()) + String(">");
    }
    return mpType->GetCleanTypeName();
}

void ScriptObject::PushAnchoredTable(lua_State* L) {
    if (mTableRef >= 0)
        lua_rawgeti(L, LUA_REGISTRYINDEX, mTableRef);
    else
        ScriptManager::PushWeakReference(L, mWeakSlot);
}

void ScriptObject::PushTable(lua_State* L) {
    luaL_checkstack(L, 6, nullptr);
    if (mbDead) {
        lua_pushnil(L);
        return;
    }
    if (mTableRef >= 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, mTableRef);
        return;
    }
    if (mWeakSlot >= 0) {
        ScriptManager::PushWeakReference(L, mWeakSlot);
        if (!lua_isnil(L, -1))
            return;
        lua_pop(L, 1);
        CutCollectedCell();
        ReleaseTable(false);  // Lua collected it: only the slot is left
    }
    lua_newtable(L);
    const int table = lua_gettop(L);
    ScriptManager::PushScriptObjectKey(L);
    mppLuaCell = static_cast<ScriptObject**>(lua_newuserdata(L, sizeof(ScriptObject*)));
    *mppLuaCell = this;
    if (mbWeak)
        lua_rawgeti(L, LUA_REGISTRYINDEX,
                    ScriptManager::GetEngineMetatableReference(ScriptManager::eMeta_GarbageCollectedScriptObject));
    else
        PushQuietCellMetatable(L);
    lua_setmetatable(L, -2);
    lua_rawset(L, table);
    const ScriptManager::EngineMetatable metatable = ScriptObjectAccess::MetatableFor(mpObject, mpType);
    if (metatable == ScriptManager::eMeta_Agent && !ScriptObjectAccess::UseAgentMetatables()) {
        // Without the agent metatable the agent's keys are reached through its table's "mProps".
        ScriptObjectAccess::StoreAgentProps(L, table, mpObject);
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ScriptManager::GetEngineMetatableReference(metatable));
        lua_setmetatable(L, table);
    }
    lua_pushvalue(L, table);
    if (mbWeak)
        mWeakSlot = ScriptManager::AddWeakReference(L);
    else
        mTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

void ScriptObject::MarkCollected() {
    mWeakSlot = -1;
    mTableRef = -1;
    mbDead = true;
}

ScriptObject* ScriptObject::Find(const void* pObject) {
    auto& bindings = Bindings();
    auto it = bindings.find(pObject);
    if (it == bindings.end())
        return nullptr;
    ScriptObject* object = it->second;
    if (object->mbWeak && object->TableCollected(ScriptManager::GetState())) {
        delete object;  // no script holds it any more
        return nullptr;
    }
    return object;
}

void ScriptObject::DestroyAll() {
    // Each deletion may delete others: start again from the current head every time.
    while (ScriptObject* object = AllObjects().GetFirst())
        delete object;
}

void ScriptObject::DestroyAllOfKind(bool weak) {
    for (;;) {
        ScriptObject* doomed = AllObjects().GetFirst();
        while (doomed != nullptr && doomed->mbWeak != weak)
            doomed = doomed->mpNext;
        if (doomed == nullptr)
            return;
        delete doomed;  // may delete others: search again from the head
    }
}

int32_t ScriptObject::GetCount() {
    return AllObjects().GetCount();
}
