/*
 * Links script functions into their libraries, and libraries into one chain, during static
 * initialisation, and later enters a library's functions into a Lua state. Both kinds of link are
 * made by pushing at the head, so no memory is allocated and the chains run in reverse order of
 * initialisation.
 */
#include "script/base/ScriptFunctionLibrary.h"

#include <lua.hpp>

#include "core/console/ErrorMacros.h"

namespace {
// Constant-initialised, so libraries linked before this unit's initialisers see null.
constinit ScriptFunctionLibrary* gpLibraryChain = nullptr;
}  // namespace

ScriptFunctionNode* ScriptFunctionNode::Init(ScriptFunctionNode* node, ScriptFunctionLibrary* library,
                                             lua_CFunction function, const char* name) {
    // Only the pointer is kept, so the name must live as long as the node; a string literal does.
    node->mpName = name;
    node->mFunction = function;
    node->mpNext = library->mpFirst;
    library->mpFirst = node;
    return node;
}

ScriptFunctionLibrary::ChainLink::ChainLink(ScriptFunctionLibrary* library) {
    library->mpNextLibrary = gpLibraryChain;
    gpLibraryChain = library;
}

ScriptFunctionLibrary* ScriptFunctionLibrary::GetLibraryChain() {
    return gpLibraryChain;
}

void ScriptFunctionLibrary::Register(lua_State* L) const {
    if (mpName == nullptr) {
        for (const ScriptFunctionNode* node = mpFirst; node != nullptr; node = node->mpNext) {
            lua_pushcclosure(L, node->mFunction, 0);
            lua_setglobal(L, node->mpName);
        }
        return;
    }
    // Each round leaves the Lua stack as it found it: the looked-up value is popped before a
    // failure is reported, or after luaL_setfuncs, which leaves the table in place.
    for (const ScriptFunctionNode* node = mpFirst; node != nullptr; node = node->mpNext) {
        lua_getglobal(L, mpName);
        // Setting a field of a non-table outside a protected call would end the process.
        const bool isTable = lua_istable(L, -1);
        if (!isTable)
            lua_pop(L, 1);
        KV_FAIL_COND_MSG(!isTable, "Script library '%s' is not a table; its functions are not registered", mpName);
        const luaL_Reg entry[] = {{node->mpName, node->mFunction}, {nullptr, nullptr}};
        luaL_setfuncs(L, entry, 0);
        lua_pop(L, 1);
    }
}
