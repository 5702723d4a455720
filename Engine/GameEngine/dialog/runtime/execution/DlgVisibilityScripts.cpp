/*
 * Runs the Lua visibility scripts through a cache of compiled functions keyed by their text. Run
 * finds the entry and moves it to the front, or compiles a new one, then calls the function and
 * checks its results. The list holds the order of use while the map holds iterators into it, so
 * additions and removals must touch both. A script that fails to compile or run leaves the object
 * visible. Run brings the Lua stack back to its starting height before it returns.
 */
#include "dialog/runtime/execution/DlgVisibilityScripts.h"

#include <lua.hpp>
#include <list>
#include <string>
#include <unordered_map>

#include "core/console/ConsoleBase.h"
#include "script/runtime/LuaReference.h"
#include "script/runtime/ScriptManager.h"

namespace {

struct DlgVisibilityScriptEntry {
    std::string mText;
    LuaReference mFunction;  // empty for a text that failed to compile
    bool mbFailed = false;
};

// Most recently used first; the map finds an entry by its text.
struct DlgVisibilityScriptCache {
    std::list<DlgVisibilityScriptEntry> mEntries;
    std::unordered_map<std::string, std::list<DlgVisibilityScriptEntry>::iterator> mByText;
    int32_t mCompileCount = 0;

    void Drop(std::list<DlgVisibilityScriptEntry>::iterator it) {
        // The map entry goes first, because its key is read from the list entry that is freed
        // last.
        mByText.erase(it->mText);
        it->mFunction.ReleaseAndClear();
        mEntries.erase(it);
    }
};

// Never destroyed: references may be released after the script runtime's statics are gone.
DlgVisibilityScriptCache& DlgVisibilityScriptTable() {
    static DlgVisibilityScriptCache* sCache = new DlgVisibilityScriptCache();
    return *sCache;
}

bool DlgVisibilityResultHides(lua_State* L, int index) {
    if (lua_isnil(L, index))
        return true;
    if (lua_isboolean(L, index))
        return !lua_toboolean(L, index);
    // Other types never hide: the number 0 or an empty table leaves the object visible.
    if (lua_type(L, index) != LUA_TSTRING)
        return false;
    const String text(lua_tostring(L, index));
    return text.EqualsNoCase("false") || text.EqualsNoCase("nil");
}

// The text for a console line: line breaks as blanks, none at the end.
std::string DlgVisibilityOneLine(std::string text) {
    // As an example, "return a\nand b\n" is printed as "return a and b".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Compiles `text` into a new entry at the front; a failure is reported once and kept.
DlgVisibilityScriptEntry& DlgVisibilityCompile(lua_State* L, DlgVisibilityScriptCache& cache,
                                               const std::string& text) {
    // Room is made before the insert: with 512 entries the last one is dropped, and the new entry
    // brings the count back to 512.
    while (static_cast<int32_t>(cache.mEntries.size()) >= DlgVisibilityScripts::kMaxScripts)
        cache.Drop(std::prev(cache.mEntries.end()));
    cache.mEntries.push_front(DlgVisibilityScriptEntry{text, LuaReference(), false});
    DlgVisibilityScriptEntry& entry = cache.mEntries.front();
    cache.mByText[text] = cache.mEntries.begin();
    ++cache.mCompileCount;
    // The leading "=" makes Lua show the rest of the name as it is in error messages.
    if (luaL_loadbufferx(L, text.c_str(), text.size(), "=dialog visibility script", "t") != LUA_OK) {
        ConsolePrintf("%s: %s\n", lua_tostring(L, -1), DlgVisibilityOneLine(text).c_str());
        lua_pop(L, 1);
        entry.mbFailed = true;
        return entry;
    }
    entry.mFunction = LuaReference::FromValue(L, -1);
    lua_pop(L, 1);
    return entry;
}

}  // namespace

bool DlgVisibilityScripts::Run(const String& script) {
    lua_State* L = ScriptManager::GetCurrentState();
    if (L == nullptr || script.empty())
        return true;
    DlgVisibilityScriptCache& cache = DlgVisibilityScriptTable();
    const std::string text(script.c_str(), script.length());
    const int top = lua_gettop(L);
    DlgVisibilityScriptEntry* entry = nullptr;
    auto found = cache.mByText.find(text);
    if (found != cache.mByText.end()) {
        // splice relinks the entry without moving it in memory, so the iterator held in the map
        // stays valid.
        cache.mEntries.splice(cache.mEntries.begin(), cache.mEntries, found->second);
        entry = &cache.mEntries.front();
        if (!entry->mbFailed) {
            entry->mFunction.Push(L);
            if (!lua_isfunction(L, -1)) {
                // The script state was reset since: compile the text for the new one.
                lua_settop(L, top);
                cache.Drop(cache.mEntries.begin());
                entry = nullptr;
            } else {
                lua_pop(L, 1);
            }
        }
    }
    if (entry == nullptr)
        entry = &DlgVisibilityCompile(L, cache, text);
    if (entry->mbFailed)
        return true;
    entry->mFunction.Push(L);
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        ConsolePrintf("%s: %s\n", lua_tostring(L, -1), DlgVisibilityOneLine(text).c_str());
        lua_settop(L, top);
        return true;
    }
    bool visible = true;
    // Each result counts: "return true, nil" hides the object, while a script that returns nothing
    // leaves it visible.
    for (int index = top + 1; index <= lua_gettop(L); ++index)
        if (DlgVisibilityResultHides(L, index))
            visible = false;
    lua_settop(L, top);
    return visible;
}

int32_t DlgVisibilityScripts::GetCompileCount() { return DlgVisibilityScriptTable().mCompileCount; }

int32_t DlgVisibilityScripts::GetCachedCount() {
    // Texts that failed to compile take a place in the list too, so they are part of this count.
    return static_cast<int32_t>(DlgVisibilityScriptTable().mEntries.size());
}

void DlgVisibilityScripts::Clear() {
    DlgVisibilityScriptCache& cache = DlgVisibilityScriptTable();
    // Goes through Drop so that each function's Lua reference is released as well; mCompileCount
    // is kept.
    while (!cache.mEntries.empty())
        cache.Drop(cache.mEntries.begin());
}
