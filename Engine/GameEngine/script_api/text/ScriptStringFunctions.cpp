#include "script_api/text/ScriptStringFunctions.h"

#include <lua.hpp>
#include <string>

#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "script/runtime/ScriptManager.h"

/// Small helpers for texts and symbols: the folder and file parts of a path, symbol comparison, and
/// UTF-8 texts counted and cut by characters rather than bytes. Symbols are the engine's hashed
/// names; two names give the same symbol when they differ only in the case of A to Z.
KV_SCRIPT_LIBRARY(gScriptLibrary_Strings, nullptr);

size_t ScriptStringFunctions::CharacterBytes(unsigned char lead) {
    if ((lead & 0xE0u) == 0xC0u)
        return 2;
    if ((lead & 0xF0u) == 0xE0u)
        return 3;
    if ((lead & 0xF8u) == 0xF0u)
        return 4;
    return 1;  // ASCII, a stray continuation byte or 11111xxx
}

int64_t ScriptStringFunctions::CountCharacters(std::string_view text) {
    int64_t count = 0;
    for (size_t at = 0; at < text.size(); at += CharacterBytes(static_cast<unsigned char>(text[at])))
        ++count;
    return count;
}

std::string_view ScriptStringFunctions::Truncate(std::string_view text, int64_t count) {
    if (count >= CountCharacters(text))
        return text;
    if (count < 1)
        return {};
    size_t at = 0;
    for (int64_t stepped = 0; stepped < count; ++stepped)
        at += CharacterBytes(static_cast<unsigned char>(text[at]));
    return text.substr(0, at);  // count < the character count: never past the end
}

namespace {

// Argument `index` as text: strings and numbers as Lua converts them, anything else empty.
std::string_view scriptStrText(lua_State* L, int index) {
    if (lua_gettop(L) < index || !lua_isstring(L, index))
        return {};
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text != nullptr ? std::string_view(text, length) : std::string_view();
}

Symbol scriptStrSymbol(lua_State* L, int index) {
    if (lua_gettop(L) < index) {
        ScriptManager::Report("ScriptError", "Symbol expected, got no value\n");
        return Symbol();
    }
    return ScriptManager::ToSymbol(L, index);
}

void scriptStrPush(lua_State* L, const String& text) {
    lua_pushlstring(L, text.c_str(), text.length());
}

// StringPath(path) -> up to and including the last '\' (else the last '/'); "" without either.
int luaStringPath(lua_State* L) {
    const std::string_view path = scriptStrText(L, 1);
    const String result = String(path.data(), path.size()).GetPath();
    lua_settop(L, 0);
    scriptStrPush(L, result);
    return 1;
}

// StringFilename(path) -> the text after the last '!', else '\', else '/', else the whole.
int luaStringFilename(lua_State* L) {
    const std::string_view path = scriptStrText(L, 1);
    const String result = String(path.data(), path.size()).StripPath();
    lua_settop(L, 0);
    scriptStrPush(L, result);
    return 1;
}

// SymbolStringCompare(symbol, text) -> whether the Symbol of the text equals the first.
int luaSymbolStringCompare(lua_State* L) {
    const Symbol symbol = scriptStrSymbol(L, 1);
    const std::string_view text = scriptStrText(L, 2);  // a Symbol value reads as ""
    const Symbol other(String(text.data(), text.size()).c_str());
    lua_settop(L, 0);
    lua_pushboolean(L, symbol == other);
    return 1;
}

// SymbolCompare(a, b) -> whether both give the same Symbol (letter case ignored).
int luaSymbolCompare(lua_State* L) {
    const Symbol a = scriptStrSymbol(L, 1);
    const Symbol b = scriptStrSymbol(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, a == b);
    return 1;
}

// UTF8Length(text) -> its number of characters.
int luaUTF8Length(lua_State* L) {
    const int64_t count = ScriptStringFunctions::CountCharacters(scriptStrText(L, 1));
    lua_settop(L, 0);
    lua_pushinteger(L, static_cast<lua_Integer>(count));
    return 1;
}

// UTF8Truncate(text, count) -> the text cut after its first count characters.
int luaUTF8Truncate(lua_State* L) {
    const std::string_view text = scriptStrText(L, 1);
    const int64_t count = lua_gettop(L) >= 2 && lua_isnumber(L, 2) ? ScriptManager::ToInt32(L, 2) : 0;
    const std::string_view result = ScriptStringFunctions::Truncate(text, count);
    const std::string copy(result);  // the stack is cleared before the push
    lua_settop(L, 0);
    lua_pushlstring(L, copy.data(), copy.size());
    return 1;
}

}  // namespace

/// StringPath(path: string) -> string
/// The folder part of `path`, up to and including its last "\", or, when it has none, its last "/";
/// "" when it has neither ("ui/menu.prop" gives "ui/").
/// Bad: a value that is not a string or number gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Strings, "StringPath", luaStringPath);
/// StringFilename(path: string) -> string
/// The part of `path` after its last "!" (an archive's member), else after its last "\", else after
/// its last "/"; the whole text when it has none of them.
/// Bad: a value that is not a string or number gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Strings, "StringFilename", luaStringFilename);
/// SymbolStringCompare(symbol: symbol, text: string) -> bool
/// Whether `text` gives the symbol `symbol` (a symbol, or a name), ignoring the case of A to Z.
/// Bad: a missing first argument reports "Symbol expected, got no value" and one of another type
/// "Symbol expected, got <type>"; either compares as the empty symbol. A second argument that is
/// not a string or number (a symbol included) compares as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Strings, "SymbolStringCompare", luaSymbolStringCompare);
/// SymbolCompare(a: symbol, b: symbol) -> bool
/// Whether `a` and `b` (symbols, or names) are the same symbol, ignoring the case of A to Z.
/// Bad: a missing argument reports "Symbol expected, got no value" and one of another type "Symbol
/// expected, got <type>"; either compares as the empty symbol.
KV_SCRIPT_FUNCTION(gScriptLibrary_Strings, "SymbolCompare", luaSymbolCompare);
/// UTF8Length(text: string) -> integer
/// How many characters the UTF-8 text holds (not bytes); a stray byte counts as one character.
/// Bad: a value that is not a string or number gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Strings, "UTF8Length", luaUTF8Length);
/// UTF8Truncate(text: string, count: integer) -> string
/// The first `count` characters of the UTF-8 text (the whole text when it has no more), never
/// cutting a character in two.
/// Bad: a `count` below 1, missing or not a number gives ""; a `text` that is not a string or
/// number gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Strings, "UTF8Truncate", luaUTF8Truncate);
