#pragma once
// LuaReference: keeps a Lua value (a function, a table, any value) alive and reachable after the
// script call that handed it over has returned. A reference is a slot number (0 is empty);
// copies share the slot and count it. The values live in one table of the main state's
// registry, at their slot numbers; the counts of every slot, with the free list threaded
// through them, are process-wide. Main thread only.
//
// The free list is kept in the counts: entry 0 holds minus the first free slot (0 when none),
// each free slot's entry the same encoding of the next one; a slot in use holds its count.
#include <cstdint>

struct lua_State;

class LuaReference {
public:
    LuaReference() = default;
    LuaReference(const LuaReference& other);
    LuaReference& operator=(const LuaReference& other);
    ~LuaReference();

    // Sets up the counts when that was not done and creates the slot table in the registry
    // of `L` (its array part sized to the counts). The script runtime's start-up calls it.
    static void InitTable(lua_State* L);
    // Drops the registry reference of the slot table (the values become collectable with the
    // state). The script runtime's reset calls it before it closes the state.
    static void ShutdownTable(lua_State* L);
    // Empties the counts (engine shutdown). References released afterwards change nothing.
    static void ResetCounts();

    // A new reference to the value at `index`; the empty reference for nil (false is a value).
    static LuaReference FromValue(lua_State* L, int index);
    // A function at `index`, or the global function named by the text (or number) there; the
    // empty reference for anything else.
    static LuaReference FromFunctionOrGlobalName(lua_State* L, int index);

    void AddRef();
    // Gives up this reference's count; the slot is freed with its last count (its value set to
    // nil in the slot table when the main state exists). The reference is empty afterwards, so
    // a second release, or one after ResetCounts, does nothing to the free list.
    void Release();
    void ReleaseAndClear();
    // Pushes the value, or nil for an empty reference.
    void Push(lua_State* L) const;
    // True when empty or when the value is nil.
    bool IsNil() const;
    bool IsSet() const { return mSlot != 0; }
    // Keeps a set reference whose value is not nil (false); else releases and empties it (true).
    bool ReleaseIfNil();

    int32_t GetSlot() const { return mSlot; }
    // The count of `slot` (0 for a free or unknown slot); for tests and diagnostics.
    static int32_t GetCount(int32_t slot);

private:
    explicit LuaReference(int32_t slot) : mSlot(slot) {}
    static int32_t AllocateSlot();
    static void StoreValue(lua_State* L, int32_t slot, int index);

    int32_t mSlot = 0;
    // The counts' generation when this reference took its count: after ResetCounts a
    // reference from before no longer owns anything.
    uint32_t mGeneration = 0;
};
