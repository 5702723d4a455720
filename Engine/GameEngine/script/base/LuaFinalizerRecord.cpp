#include "script/base/LuaFinalizerRecord.h"

#include <lua.hpp>

// The collector's lists are Lua's own; no call of its interface reads them.
extern "C" {
#include "lstate.h"
#include "ltable.h"
#include "ltm.h"
}

namespace {

Table* MetatableOf(GCObject* object) {
    switch (gch(object)->tt) {
    case LUA_TUSERDATA: return gco2u(object)->metatable;
    case LUA_TTABLE: return gco2t(object)->metatable;
    default: return nullptr;
    }
}

// The metatable's "__gc" as one identity: the collectable object or the light C function.
const void* FinalizerOf(lua_State* L, Table* metatable) {
    if (metatable == nullptr)
        return nullptr;
    const TValue* gc = luaH_getstr(metatable, G(L)->tmname[TM_GC]);
    if (ttislcf(gc))
        return reinterpret_cast<const void*>(fvalue(gc));
    return iscollectable(gc) ? static_cast<const void*>(gcvalue(gc)) : nullptr;
}

}  // namespace

LuaFinalizerRecord LuaFinalizerRecord::Of(lua_State* L) {
    LuaFinalizerRecord record;
    int32_t count = 0;
    for (GCObject* object = G(L)->finobj; object != nullptr; object = gch(object)->next) {
        if (count == kMostObjects)
            return LuaFinalizerRecord();
        Table* metatable = MetatableOf(object);
        record.mpObjects[count] = object;
        record.mpMetatables[count] = metatable;
        record.mpFinalizers[count] = FinalizerOf(L, metatable);
        ++count;
    }
    record.mCount = count;
    return record;
}

bool LuaFinalizerRecord::Matches(lua_State* L) const {
    if (mCount < 0 || G(L)->tobefnz != nullptr)
        return false;
    const LuaFinalizerRecord now = Of(L);
    if (now.mCount != mCount)
        return false;
    for (int32_t i = 0; i < mCount; ++i) {
        // The list keeps its order: new objects go to its front.
        if (now.mpObjects[i] != mpObjects[i] || now.mpMetatables[i] != mpMetatables[i] ||
            now.mpFinalizers[i] != mpFinalizers[i])
            return false;
        GCObject* object = static_cast<GCObject*>(const_cast<void*>(mpObjects[i]));
        // The loaded C libraries' table unloads them as it goes.
        if (gch(object)->tt == LUA_TTABLE && luaH_getn(gco2t(object)) != 0)
            return false;
    }
    return true;
}
