#pragma once
// The fixed order in which every new Lua state registers the script libraries: library 1
// (the additions to `table`) first, then the 59 global libraries. The order is this list,
// never the order of static initialisation. Binding units join the list as they are built;
// naming a library here also keeps its unit in the link.
#include <cstdint>
#include <span>

struct ScriptFunctionLibrary;

namespace ScriptLibraryOrder {

// Libraries are numbered 1 to 60 by their place in the order.
constexpr int32_t kLibraryCount = 60;

// The libraries in registration order.
std::span<const ScriptFunctionLibrary* const> Get();

// Places `library`, the library numbered `number` in the fixed order, among the built-in
// ones: the binding areas above the script runtime add theirs at start-up, before the first
// state is made. A library added twice keeps its first place.
void Add(int32_t number, const ScriptFunctionLibrary* library);

// Puts `library` at place `number` instead of the library there (or adds it): the binding
// areas complete a library that the script runtime starts with only the functions it needs.
void Replace(int32_t number, const ScriptFunctionLibrary* library);

// Replaces the list that Get answers until the next call (tests); an empty span restores
// the built-in list. The libraries must outlive their use.
void Override(std::span<const ScriptFunctionLibrary* const> libraries);

}  // namespace ScriptLibraryOrder
