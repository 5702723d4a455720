/*
 * Keeps Lua values alive in one registry table, indexed by slot numbers that are handed out and
 * counted on the C++ side. FromValue takes a slot, stamps it with the current generation and
 * stores the value; copies raise the count, and the last release returns the slot to the free list
 * and clears its table entry. InitTable must run before values can be stored. The counts are
 * separate from the table, so they survive a change of Lua state until ResetCounts makes older
 * references inert.
 */
#include "script/runtime/LuaReference.h"

#include <lua.hpp>

#include <vector>

#include "script/runtime/ScriptManager.h"

namespace {

// The process-wide slot state (main thread only).
struct LuaReferenceSlots {
    std::vector<int32_t> mCounts;  // entry 0: minus the first free slot; see the header
    bool mbInitialised = false;
    int mTableRef = -1;            // registry reference of the slot table, -1 when none
    uint32_t mGeneration = 1;      // advanced by ResetCounts
};

LuaReferenceSlots& Slots() {
    static LuaReferenceSlots sSlots;
    return sSlots;
}

// Whether `slot` names an entry of the counts that holds a count.
bool IsCountedSlot(int32_t slot) {
    const std::vector<int32_t>& counts = Slots().mCounts;
    // Slot 0 is refused because its entry is the free-list head. Free slots hold zero or a
    // negative link, so a positive entry means the slot is in use.
    return slot > 0 && static_cast<size_t>(slot) < counts.size() && counts[static_cast<size_t>(slot)] > 0;
}

}  // namespace

void LuaReference::InitTable(lua_State* L) {
    LuaReferenceSlots& slots = Slots();
    // The counts are kept when a new state starts: existing references keep their slots, but those
    // slots read nil in the new table until something is stored.
    if (!slots.mbInitialised) {
        slots.mCounts.assign(1, 0);
        slots.mbInitialised = true;
    }
    lua_createtable(L, static_cast<int>(slots.mCounts.size()), 0);
    slots.mTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaReference::ShutdownTable(lua_State* L) {
    LuaReferenceSlots& slots = Slots();
    if (L != nullptr && slots.mTableRef != -1)
        luaL_unref(L, LUA_REGISTRYINDEX, slots.mTableRef);
    slots.mTableRef = -1;
}

void LuaReference::ResetCounts() {
    LuaReferenceSlots& slots = Slots();
    slots.mCounts.clear();
    slots.mbInitialised = false;
    ++slots.mGeneration;
}

int32_t LuaReference::AllocateSlot() {
    std::vector<int32_t>& counts = Slots().mCounts;
    if (counts.empty())
        counts.assign(1, 0);
    // With counts {-3, 1, 0, -2} slot 3 is handed out and the head becomes -2. The next call hands
    // out slot 2 and the head becomes 0, the empty list.
    if (counts[0] != 0) {
        const int32_t slot = -counts[0];
        counts[0] = counts[static_cast<size_t>(slot)];
        counts[static_cast<size_t>(slot)] = 1;
        return slot;
    }
    // Entry 0 already exists, so the first slot ever appended is 1 and 0 stays free to mean empty.
    counts.push_back(1);
    return static_cast<int32_t>(counts.size() - 1);
}

void LuaReference::StoreValue(lua_State* L, int32_t slot, int index) {
    // Made absolute before the table is pushed: a relative -1 would otherwise name the table
    // itself.
    index = lua_absindex(L, index);
    if (Slots().mTableRef == -1 || !lua_checkstack(L, 2))
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, Slots().mTableRef);
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, slot);
    lua_pop(L, 1);
}

LuaReference LuaReference::FromValue(lua_State* L, int index) {
    if (L == nullptr || lua_isnoneornil(L, index))
        return LuaReference();
    LuaReference reference(AllocateSlot());
    // The private constructor leaves the generation at 0 while the counts start at 1, so without
    // this stamp AddRef and Release would ignore the reference.
    reference.mGeneration = Slots().mGeneration;
    StoreValue(L, reference.mSlot, index);
    return reference;
}

LuaReference LuaReference::FromFunctionOrGlobalName(lua_State* L, int index) {
    if (L == nullptr)
        return LuaReference();
    if (lua_isfunction(L, index))
        return FromValue(L, index);
    // A number on the stack is changed to a string in place by this call.
    const char* name = lua_tostring(L, index);  // numbers convert
    if (name == nullptr)
        return LuaReference();
    lua_getglobal(L, name);
    // The value is stored while the global is still on the stack; the pop has to come after.
    LuaReference reference = lua_isfunction(L, -1) ? FromValue(L, -1) : LuaReference();
    lua_pop(L, 1);
    return reference;
}

LuaReference::LuaReference(const LuaReference& other) : mSlot(other.mSlot), mGeneration(other.mGeneration) {
    AddRef();
}

LuaReference& LuaReference::operator=(const LuaReference& other) {
    // Both sides already share one count, so nothing moves. Releasing first could otherwise free
    // the slot that is about to be copied.
    if (this == &other || (mSlot == other.mSlot && mGeneration == other.mGeneration))
        return *this;
    Release();
    mSlot = other.mSlot;
    mGeneration = other.mGeneration;
    AddRef();
    return *this;
}

LuaReference::~LuaReference() {
    Release();
}

void LuaReference::AddRef() {
    // A reference from before the counts were reset owns nothing any more.
    if (mSlot != 0 && mGeneration == Slots().mGeneration && IsCountedSlot(mSlot))
        ++Slots().mCounts[static_cast<size_t>(mSlot)];
}

void LuaReference::Release() {
    // A slot released twice, or after the counts were reset, would corrupt the free list.
    if (mSlot == 0 || mGeneration != Slots().mGeneration || !IsCountedSlot(mSlot)) {
        mSlot = 0;
        return;
    }
    std::vector<int32_t>& counts = Slots().mCounts;
    int32_t& count = counts[static_cast<size_t>(mSlot)];
    if (--count == 0) {
        // The freed slot goes to the front of the free list. With head -2, freeing slot 5 stores
        // -2 in entry 5 and makes the head -5.
        count = counts[0];
        counts[0] = -mSlot;
        lua_State* L = ScriptManager::GetState();
        if (L != nullptr && Slots().mTableRef != -1 && lua_checkstack(L, 2)) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, Slots().mTableRef);
            lua_pushnil(L);
            lua_rawseti(L, -2, mSlot);
            lua_pop(L, 1);
        }
    }
    // This reference no longer holds a count: a second Release must not take another.
    mSlot = 0;
}

void LuaReference::ReleaseAndClear() {
    Release();
    mSlot = 0;
}

void LuaReference::Push(lua_State* L) const {
    if (L == nullptr || !lua_checkstack(L, 2))
        return;
    if (mSlot == 0 || Slots().mTableRef == -1) {
        lua_pushnil(L);
        return;
    }
    // The table is pushed, then the value, and then the table is removed from beneath it, so the
    // stack grows by one.
    lua_rawgeti(L, LUA_REGISTRYINDEX, Slots().mTableRef);
    lua_rawgeti(L, -1, mSlot);
    lua_remove(L, -2);
}

bool LuaReference::IsNil() const {
    if (mSlot == 0)
        return true;
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return true;
    Push(L);
    const bool isNil = lua_isnil(L, -1);
    lua_pop(L, 1);
    return isNil;
}

bool LuaReference::ReleaseIfNil() {
    // Without a main state IsNil answers true, so a set reference is released in that case as
    // well.
    if (mSlot != 0 && !IsNil())
        return false;
    ReleaseAndClear();
    return true;
}

int32_t LuaReference::GetCount(int32_t slot) {
    return IsCountedSlot(slot) ? Slots().mCounts[static_cast<size_t>(slot)] : 0;
}
