#pragma once
// The ordered registry of the program's start-up globals: the objects that exist from before
// the engine starts until after it has shut down (the engine heap, the pools, constant tables,
// process-wide singletons of each area). Each area registers its own globals with an order
// number; ConstructAll builds them by ascending order (registration order within one number),
// DestroyAll destroys exactly the built ones in the reverse order of building. So the engine
// heap and the pools, built first, go last, and every later global may free into them.
//
//     StartupGlobals::Register(StartupGlobals::eOrder_Core, "ReverbPresets", &Build, &Destroy);
//     StartupGlobals::ConstructAll();   // before the engine starts
//     ...
//     StartupGlobals::DestroyAll();     // after the entry point's work is done
//
// A global registered after ConstructAll is built at once, like a static on first use, and
// is destroyed before every global built earlier. Main thread only; the registry itself is a
// fixed table in static storage, so it needs no heap.
#include <cstdint>

class StartupGlobals {
public:
    using BuildFunction = void (*)();
    using DestroyFunction = void (*)();

    // Order numbers: the engine heap, the pools, then each area in link order. An area may use
    // any number inside its range to order its own globals.
    enum Order : int32_t {
        eOrder_EngineHeap = 0,
        eOrder_Pools = 10,
        eOrder_Core = 100,
        eOrder_Containers = 200,
        eOrder_Meta = 300,
        eOrder_Resource = 400,
        eOrder_App = 500,
        eOrder_Script = 600,
        eOrder_Scene = 700,
        eOrder_Render = 800,
        eOrder_Animation = 900,
        eOrder_Acting = 1000,
        eOrder_Dialog = 1100,
        eOrder_Voice = 1200,
        eOrder_Sound = 1300,
        eOrder_Particles = 1400,
        eOrder_Online = 1500,
        eOrder_ScriptApi = 1600,
    };
    static constexpr int32_t kCapacity = 256;

    // Registers the global `name` (kept by pointer: a literal). `build` may be null for an
    // object that needs no building (a zero-built holder that only needs its destroy);
    // `destroy` may be null for one that needs none. A name registered before is ignored
    // (false), as is a registration beyond kCapacity (false, with a console message).
    static bool Register(int32_t order, const char* name, BuildFunction build, DestroyFunction destroy);
    // Builds every registered global not built yet, in order.
    static void ConstructAll();
    // Destroys every built global, last built first, and forgets all registrations.
    static void DestroyAll();

    // Whether `name` is registered, and whether it is built.
    static bool IsRegistered(const char* name);
    static bool IsBuilt(const char* name);
    // Registered globals.
    static int32_t GetCount();
};
