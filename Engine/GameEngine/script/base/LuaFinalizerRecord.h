#pragma once
// The objects of a Lua state that carry a finalizer ("__gc"), as its set-up left them (the
// standard libraries' streams and their table of loaded C libraries), so that the state's
// close can be known to run no other: one that finds the same objects with the same
// finalizers, no C library loaded and nothing waiting to be finalized calls only the
// libraries' own finalizers, which touch nothing outside the state, and may run on any
// thread. A finalizer a script or the engine added (an engine object's cell, a table given a
// "__gc") makes the state's close the owner's, as always.
#include <cstdint>

struct lua_State;

struct LuaFinalizerRecord {
    static constexpr int32_t kMostObjects = 8;
    const void* mpObjects[kMostObjects] = {};
    const void* mpMetatables[kMostObjects] = {};
    const void* mpFinalizers[kMostObjects] = {};  // each metatable's "__gc" value
    int32_t mCount = -1;                          // -1: nothing recorded (or too many)

    // The finalized objects of `L` as they are now.
    static LuaFinalizerRecord Of(lua_State* L);
    // True when `L` finalizes exactly the recorded objects, each through the finalizer recorded,
    // no table of them holds a loaded library and no object waits to be finalized.
    bool Matches(lua_State* L) const;
};
