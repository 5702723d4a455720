#pragma once
// The fixed order in which every new Lua state registers the script libraries: library 1
// (the additions to `table`) first, then the 59 global libraries. The order is this list,
// never the order of static initialisation. Binding units join the list as they are built;
// naming a library here also keeps its unit in the link.
#include <span>

struct ScriptFunctionLibrary;

namespace ScriptLibraryOrder {

// The libraries in registration order.
std::span<const ScriptFunctionLibrary* const> Get();

// Replaces the list that Get answers until the next call (tests); an empty span restores
// the built-in list. The libraries must outlive their use.
void Override(std::span<const ScriptFunctionLibrary* const> libraries);

}  // namespace ScriptLibraryOrder
