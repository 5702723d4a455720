#pragma once
// The text of a script argument as the online script functions read names and values:
// strings and numbers as their text, anything else (or nothing) as the empty text. A number
// is converted on a copy, so that the keys of a table walk stay as they are.
#include <lua.hpp>

#include "core/text/String.h"

inline String ScriptOnline_ArgText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return String();
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    String result(text, length);
    lua_pop(L, 1);
    return result;
}
