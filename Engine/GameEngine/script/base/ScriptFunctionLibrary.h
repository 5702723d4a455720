#pragma once
// The script interface's registration records. Each binding unit defines one library object
// and one node per script function at namespace scope:
//
//     KV_SCRIPT_LIBRARY(gScriptLibrary_Cameras, nullptr);
//     static int luaCameraGetFOV(lua_State* L);
//     KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetFOV", luaCameraGetFOV);
//
// Static initialisation links the nodes into their library without allocating; every new
// Lua state then registers the libraries one at a time in the fixed order of
// ScriptLibraryOrder. A library's chain runs from its last-declared node to its first, so a
// name declared first in its unit is registered last.
struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

struct ScriptFunctionLibrary;

struct ScriptFunctionNode {
    const char* mpName = nullptr;
    lua_CFunction mFunction = nullptr;
    // The node declared just before this one in the same library; null for the first.
    ScriptFunctionNode* mpNext = nullptr;

    // Fills `node` and makes it the head of `library`'s chain; returns the node.
    static ScriptFunctionNode* Init(ScriptFunctionNode* node, ScriptFunctionLibrary* library,
                                    lua_CFunction function, const char* name);
};

struct ScriptFunctionLibrary {
    // Null: the functions become globals. Otherwise the global table that receives them.
    const char* mpName = nullptr;
    // The node declared last; null until the first node is initialised. A library is
    // constant-initialised (KV_SCRIPT_LIBRARY), so it is whole before any dynamic initialiser
    // runs: the functions of a file initialised before the library's own file (a library
    // spread over files) link into a library that is already there.
    ScriptFunctionNode* mpFirst = nullptr;
    // The library initialised before this one. Kept for completeness; registration follows
    // the fixed order instead.
    ScriptFunctionLibrary* mpNextLibrary = nullptr;

    explicit constexpr ScriptFunctionLibrary(const char* name) : mpName(name) {}

    // The dynamic part of a library's definition: links the library into the global chain.
    struct ChainLink {
        explicit ChainLink(ScriptFunctionLibrary* library);
    };

    // Enters every function of the chain into `L`, head first: a nameless library assigns
    // globals; a named one sets fields of the global table of that name, looked up again for
    // each function. A later assignment of the same name wins silently. When the named global
    // is not a table, prints a console message and registers nothing.
    void Register(lua_State* L) const;

    // Head of the chain of every library initialised so far.
    static ScriptFunctionLibrary* GetLibraryChain();
};

#define KV_SCRIPT_LIBRARY(variable, name)          \
    constinit ScriptFunctionLibrary variable(name); \
    static const ScriptFunctionLibrary::ChainLink variable##ChainLink(&variable)

#define KV_SCRIPT_CONCAT_INNER(a, b) a##b
#define KV_SCRIPT_CONCAT(a, b) KV_SCRIPT_CONCAT_INNER(a, b)
// Numbered by __COUNTER__, not the line, so that binding files compiled as one unit never
// number two records alike.
#define KV_SCRIPT_FUNCTION(library, scriptName, function) \
    KV_SCRIPT_FUNCTION_NUMBERED(__COUNTER__, library, scriptName, function)
// Each node gets an entry function of its own that calls the bound one, so that two names
// bound to one routine are still two different functions to a script (Lua compares C functions
// by address).
#define KV_SCRIPT_FUNCTION_NUMBERED(id, library, scriptName, function)                                   \
    static ScriptFunctionNode KV_SCRIPT_CONCAT(sScriptNode_, id);                                         \
    [[maybe_unused]] static ScriptFunctionNode* KV_SCRIPT_CONCAT(spScriptNode_, id) =                      \
        ScriptFunctionNode::Init(&KV_SCRIPT_CONCAT(sScriptNode_, id), &(library),                         \
                                 +[](lua_State* L) -> int { return (function)(L); }, (scriptName))
