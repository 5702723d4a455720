/*
 * Turns Lua stack arguments into text or resource handles, and supplies two constant answers.
 * ToHandle chooses its route by the argument's Lua type; text passes through ToText and
 * WithTypeExtension before an address is built from it.
 */
#include "script_api/resource/ScriptResourceArguments.h"

#include <lua.hpp>

#include "core/text/SymbolTable.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "resource/locations/ResourceAddress.h"
#include "script/runtime/ScriptManager.h"

String ScriptResourceArguments::ToText(lua_State* L, int index) {
    if (lua_gettop(L) < index || !lua_isstring(L, index))
        return String();
    size_t length = 0;
    // Lua converts a number in its stack slot here, so a later type check of that slot sees a
    // string.
    const char* text = lua_tolstring(L, index, &length);
    return String(text, length);
}

String ScriptResourceArguments::WithTypeExtension(const String& name, MetaClassDescription* type) {
    // An extension already present wins, even when it differs from the type's own.
    if (type == nullptr || type->mpExt == nullptr || !name.GetExtension().empty())
        return name;
    String withExtension = name;
    withExtension.SetExtension(type->mpExt);
    return withExtension;
}

HandleBase ScriptResourceArguments::ToHandle(lua_State* L, int index, MetaClassDescription* type) {
    HandleBase handle;
    if (lua_gettop(L) < index)
        return handle;
    // Tests the exact type, so a number, which ToText would accept, does not take this branch.
    if (lua_type(L, index) == LUA_TSTRING) {
        const String name = WithTypeExtension(ToText(L, index), type);
        const String extension = name.GetExtension();
        // With a null type, "hero.prop" is typed by its extension, while "hero" stays untyped and
        // leaves the handle empty.
        if (type == nullptr && !extension.empty())
            type = MetaClassDescription::FindByExtension(extension.c_str());
        if (!name.empty() && type != nullptr) {
            // The script named it: console lines about the resource print that name.
            SymbolTable::RegisterName(name.c_str());
            handle.SetObject(ResourceAddress(name), type);
        }
    } else if (ScriptManager::IsSymbol(L, index)) {
        // No extension is looked up for a symbol, so a null type is passed on as null.
        handle.SetObject(ResourceAddress(ScriptManager::ToSymbol(L, index)), type);
    } else if (lua_type(L, index) == LUA_TTABLE) {
        handle = ScriptManager::GetHandle(L, index);
    }
    return handle;
}

int ScriptResourceArguments::ReturnNil(lua_State* L) {
    // Drops the arguments, so the nil is the only value left on the stack.
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int ScriptResourceArguments::ReturnEmptyText(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}
